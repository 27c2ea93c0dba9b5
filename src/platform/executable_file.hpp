#pragma once
// The program file of the running launcher, and whether this user may replace
// it (a self-update writes a sibling and renames it over the file).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::platform {

// $APPIMAGE when set (the launcher runs from that image), else the resolved
// /proc/self/exe. None when neither can be read.
std::optional<std::filesystem::path> running_executable_path();

// Fine when `file` is a regular file (not a link) whose folder this user may
// write into; otherwise the reason.
std::expected<void, std::string> check_replaceable_file(const std::filesystem::path& file);

}  // namespace quorvane::platform
