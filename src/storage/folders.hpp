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

// True when `inside` lies strictly below `folder`, judged on the texts alone,
// component by component after lexical normalisation ("a/./b", "a/c/../b"),
// with a trailing separator of either path ignored; nothing lies below an
// empty path. Links are not resolved: callers that must see through them
// compare canonical paths.
bool strictly_below(const std::filesystem::path& inside, const std::filesystem::path& folder);

}  // namespace quorvane::storage
