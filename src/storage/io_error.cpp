/*
 * Gives the file layer's own failures an error category and turns error codes of either kind into
 * text.
 */
#include "storage/io_error.hpp"

#include <cerrno>

#include <fmt/format.h>

namespace quorvane::storage {
namespace {

class FileLayerCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file-layer"; }
  std::string message(int value) const override {
    switch (static_cast<FileLayerError>(value)) {
      case FileLayerError::writeZero:
        return "failed to write whole buffer";
      case FileLayerError::invalidUtf8:
        return "stream did not contain valid UTF-8";
    }
    // Reached for a number outside the enum, since an error_code can carry any int.
    return "unknown file error";
  }
};

}  // namespace

const std::error_category& file_layer_category() {
  // Categories compare by address, so every code must refer to this one object.
  static const FileLayerCategory category;
  return category;
}

std::error_code make_error_code(FileLayerError e) { return {static_cast<int>(e), file_layer_category()}; }

std::string io_error_text(const std::error_code& error) {
  if (error.category() == file_layer_category()) return error.message();
  return fmt::format("{} (os error {})", error.message(), error.value());
}

// Call it straight after the failing call, because a later library call may overwrite errno.
std::error_code last_os_error() { return {errno, std::system_category()}; }

}  // namespace quorvane::storage
