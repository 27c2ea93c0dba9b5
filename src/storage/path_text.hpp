#pragma once
// How a path becomes text: for people (lossy) and for JSON (exact or failing).

#include <filesystem>
#include <string>
#include <string_view>

#include "documents/json/error.hpp"

namespace quorvane::storage {

// The bytes as UTF-8 text, every ill-formed part replaced by U+FFFD (one per
// maximal ill-formed subpart).
std::string lossy_utf8(std::string_view bytes);
// The same, added to the end of `out` (a buffer kept across many paths).
void append_lossy_utf8(std::string& out, std::string_view bytes);

// A path as shown in a message or a log line.
std::string display_path(const std::filesystem::path& path);

// A path as written to JSON: its exact text, or "path contains invalid UTF-8
// characters" when it is not valid Unicode.
json::Result<std::string> path_json_text(const std::filesystem::path& path);

}  // namespace quorvane::storage
