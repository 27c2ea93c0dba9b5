#pragma once
// Finding a program the way a shell would, for the few the launcher starts by
// name (the terminal emulator of the debug console).

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane::platform {

// The first folder of PATH (the system's default folders when PATH is unset)
// holding an executable regular file `name`; none when no folder has one.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

}  // namespace quorvane::platform
