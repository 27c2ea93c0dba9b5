#pragma once
// How files of the `mods` folder are named and matched: the relative path
// "mods/…" of a file, and the key that decides whether two paths name the
// same file. On a system whose file names ignore letter case (the Windows
// profile) the key lowers ASCII letters; elsewhere it is the exact text, so
// "mods/Foo.jar" and "mods/foo.jar" stay two files.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_platform.hpp"

namespace quorvane::minecraft {

inline constexpr std::string_view kModsPrefix = "mods/";

// Keys of the official files of the modpack.
using OfficialKeySet = std::set<std::string, std::less<>>;

// "mods/" followed by the components joined with "/".
std::string normalize_relative_path(const std::vector<std::string>& components);

// The key of a relative path under the host profile.
std::string modpack_key(std::string_view relative_path, const platform::HostPlatform& host);

// Holds a character U+0000 to U+001F or U+007F to U+009F (the text is UTF-8).
bool has_control_character(std::string_view text);

// Sorted stably by the bytes of the texts.
void sort_by_bytes(std::vector<std::string>& texts);

}  // namespace quorvane::minecraft
