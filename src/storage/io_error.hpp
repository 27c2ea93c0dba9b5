#pragma once
// Failures of file operations as std::error_code, and the text they show.
//
// Operating-system failures keep their errno in the system (or generic)
// category; the file layer's own failures live in `file_layer_category()`.

#include <string>
#include <system_error>

namespace quorvane::storage {

// Failures raised by our own file code rather than by the operating system.
enum class FileLayerError {
  writeZero = 1,    // "failed to write whole buffer"
  invalidUtf8 = 2,  // "stream did not contain valid UTF-8"
};

const std::error_category& file_layer_category();
std::error_code make_error_code(FileLayerError e);

// The text of an I/O failure as it appears in messages and `details`: the
// system's message followed by " (os error N)", or the file layer's fixed text.
std::string io_error_text(const std::error_code& error);

// The current errno as an error code.
std::error_code last_os_error();

}  // namespace quorvane::storage

template <>
struct std::is_error_code_enum<quorvane::storage::FileLayerError> : std::true_type {};
