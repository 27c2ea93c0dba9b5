/*
 * Builds the storage layer's error records and turns them into plain text or JSON. The builders
 * for folder, file and JSON failures pass a headline, the path and the cause's text through one
 * helper; the others fill the record directly and leave `details` empty. Serialization can itself
 * fail, since the path has to become JSON text.
 */
#include "storage/storage_error.hpp"

#include <fmt/format.h>

#include "result/try.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

// `headline` is a run-time format string, so a wrong placeholder is not caught when compiling. It
// needs exactly one '{}', which receives the path; a second one would make fmt throw while an
// error is being reported.
StorageErrorPayload with_path(StorageErrorCode code, std::string_view headline, const fs::path& path,
                              std::string details) {
  return StorageErrorPayload{code, fmt::format(fmt::runtime(headline), display_path(path)), path, std::move(details)};
}

}  // namespace

// The header's EnumNames table lists the names in enumerator order, so a new code needs its name
// at the matching place.
std::string_view storage_error_code_string(StorageErrorCode code) { return json::enum_name(code); }

StorageErrorPayload directory_creation_error(const fs::path& folder, const std::error_code& error) {
  return with_path(StorageErrorCode::directoryCreationFailed, "Impossible de creer le dossier '{}'.", folder,
                   io_error_text(error));
}

StorageErrorPayload file_read_error(const fs::path& file, const std::error_code& error) {
  return with_path(StorageErrorCode::fileReadFailed, "Impossible de lire le fichier '{}'.", file, io_error_text(error));
}

StorageErrorPayload file_write_error(const fs::path& file, const std::error_code& error) {
  return with_path(StorageErrorCode::fileWriteFailed, "Impossible d'ecrire le fichier '{}'.", file,
                   io_error_text(error));
}

StorageErrorPayload json_parse_error(const fs::path& file, const json::JsonError& error) {
  return with_path(StorageErrorCode::jsonParseFailed, "Le JSON du fichier '{}' est invalide.", file, error.display());
}

StorageErrorPayload json_serialize_error(const fs::path& file, const json::JsonError& error) {
  return with_path(StorageErrorCode::jsonSerializeFailed, "Impossible de serialiser le JSON pour '{}'.", file,
                   error.display());
}

StorageErrorPayload app_data_missing_error() {
  return StorageErrorPayload{StorageErrorCode::appDataMissing, "La variable d'environnement APPDATA est introuvable.",
                             std::nullopt, std::nullopt};
}

StorageErrorPayload instance_not_found_error(const fs::path& instance_file) {
  return StorageErrorPayload{StorageErrorCode::instanceNotFound,
                             "L'instance principale n'a pas encore ete initialisee.", instance_file, std::nullopt};
}

// Shares its code with file_write_error: a caller that switches on the code alone cannot tell the
// two apart.
StorageErrorPayload configuration_files_busy_error(const fs::path& file) {
  return StorageErrorPayload{StorageErrorCode::fileWriteFailed,
                             "Un autre launcher utilise les parametres du launcher (config.json, instance.json), "
                             "restes tels quels. Reessayez dans un instant.",
                             file, std::nullopt};
}

// Refers into `error`, so the record must outlive the returned reference.
const std::string& storage_error_text(const StorageErrorPayload& error) { return error.message; }

json::Result<json::Value> serialize_storage_error(const StorageErrorPayload& error) {
  json::Value::Object object;
  object.emplace("code", std::string(storage_error_code_string(error.code)));
  object.emplace("message", error.message);
  // A path that cannot become JSON text fails the whole conversion; no object lacking its path is
  // returned instead.
  if (error.path) {
    TRY_ASSIGN(text, path_json_text(*error.path));
    object.emplace("path", std::move(text));
  }
  if (error.details) object.emplace("details", *error.details);
  json::Result<json::Value> value(std::in_place, std::move(object));
  return value;
}

// The caller's record is moved from even when the conversion fails.
json::Result<json::Value> storage_error_to_json(StorageErrorPayload&& error) {
  StorageErrorPayload owned = std::move(error);
  return serialize_storage_error(owned);
}

}  // namespace quorvane::storage
