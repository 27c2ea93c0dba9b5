#pragma once
// The one error record of the storage layer: a closed code, a French headline
// naming the file or folder, and optionally the path and the cause's text.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "documents/json/error.hpp"
#include "documents/json/record.hpp"
#include "documents/json/value.hpp"

namespace quorvane::storage {

enum class StorageErrorCode {
  appDataMissing,
  directoryCreationFailed,
  fileReadFailed,
  fileWriteFailed,
  jsonParseFailed,
  jsonSerializeFailed,
  instanceNotFound,
};

struct StorageErrorPayload {
  StorageErrorCode code = StorageErrorCode::appDataMissing;
  std::string message;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> details;
  friend bool operator==(const StorageErrorPayload&, const StorageErrorPayload&) = default;
};

template <class T>
using StorageResult = std::expected<T, StorageErrorPayload>;

std::string_view storage_error_code_string(StorageErrorCode code);

// Builders: the path is copied into `path` and shown in the message; the cause's
// text goes to `details`.
StorageErrorPayload directory_creation_error(const std::filesystem::path& folder, const std::error_code& error);
StorageErrorPayload file_read_error(const std::filesystem::path& file, const std::error_code& error);
StorageErrorPayload file_write_error(const std::filesystem::path& file, const std::error_code& error);
StorageErrorPayload json_parse_error(const std::filesystem::path& file, const json::JsonError& error);
StorageErrorPayload json_serialize_error(const std::filesystem::path& file, const json::JsonError& error);
// The fixed messages without details.
StorageErrorPayload app_data_missing_error();
StorageErrorPayload instance_not_found_error(const std::filesystem::path& instance_file);
// Another launcher holds the configuration files longer than the wait for
// them: `fileWriteFailed` for `file`, the one that was to be changed. The
// message says that both files are left as they were and that a new try may
// work; no details, since no system error stands behind it.
StorageErrorPayload configuration_files_busy_error(const std::filesystem::path& file);

// The text form: the message alone.
const std::string& storage_error_text(const StorageErrorPayload& error);

// The JSON object {code, message[, path][, details]}, members ordered by key
// (code, details, message, path); absent members are left out. Fails only with
// "path contains invalid UTF-8 characters".
json::Result<json::Value> serialize_storage_error(const StorageErrorPayload& error);
json::Result<json::Value> storage_error_to_json(StorageErrorPayload&& error);

}  // namespace quorvane::storage

namespace quorvane::json {
template <>
struct EnumNames<storage::StorageErrorCode> {
  static constexpr std::array names{
      std::string_view("appDataMissing"),  std::string_view("directoryCreationFailed"),
      std::string_view("fileReadFailed"),  std::string_view("fileWriteFailed"),
      std::string_view("jsonParseFailed"), std::string_view("jsonSerializeFailed"),
      std::string_view("instanceNotFound"),
  };
};
}  // namespace quorvane::json
