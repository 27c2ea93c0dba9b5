#pragma once
// Failures of file operations as std::error_code, and the text they show.
//
// Operating-system failures keep their errno in the system (or generic)
// category; the file layer's own failures live in `file_layer_category()`,
// which belongs to the platform's file layer.

#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace quorvane::storage {

using platform::file_layer_category;
using platform::FileLayerError;
using platform::last_os_error;
using platform::make_error_code;

// The text of an I/O failure as it appears in messages and `details`: the
// system's message followed by " (os error N)", or the file layer's fixed text.
std::string io_error_text(const std::error_code& error);

}  // namespace quorvane::storage
