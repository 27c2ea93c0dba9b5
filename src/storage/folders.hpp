#pragma once
// Creating a folder together with its missing parents.

#include <expected>
#include <filesystem>
#include <system_error>

namespace quorvane::storage {

// Creates `folder` and every missing parent. An existing folder (also one that
// another thread creates at the same moment) is fine; a file in the way fails.
// `permissions` applies to `folder` itself when it has to be created (before the
// process umask); missing parents get the default.
std::expected<void, std::error_code> create_folder_chain(
    const std::filesystem::path& folder, std::filesystem::perms permissions = std::filesystem::perms::all);

// True when the path's metadata can be read, links followed (a dangling link or
// an unreadable path counts as absent).
bool path_exists(const std::filesystem::path& path);

// True when the path names a regular file, links followed; a path that cannot
// be looked at counts as no file.
bool names_regular_file(const std::filesystem::path& path);

}  // namespace quorvane::storage
