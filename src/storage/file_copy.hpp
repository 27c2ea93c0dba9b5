#pragma once
// Copies of a whole file that never leave a half-written target: the player's
// own mods and resource packs, copied into the game folder.

#include <expected>
#include <filesystem>
#include <system_error>

namespace quorvane::storage {

// Copies `source` into a new ".{name}.tmp-…" sibling of `target` (exclusive
// create), syncs it and renames it over `target`. Until the rename, whatever
// `target` held stays as it was; on failure the sibling is removed. Stale
// siblings of the target are swept first, as for every atomic write.
std::expected<void, std::error_code> copy_file_atomically(const std::filesystem::path& source,
                                                          const std::filesystem::path& target);

// Copies `source` to `target`, which must not exist yet: anything already
// there, a link included, fails with std::errc::file_exists and is left
// untouched. The bytes go into a new ".{name}.tmp-…" sibling first, which is
// renamed to `target` only if nothing has appeared there meanwhile, so the
// target never exists half-written; on failure the sibling is removed.
std::expected<void, std::error_code> copy_file_exclusively(const std::filesystem::path& source,
                                                           const std::filesystem::path& target);

}  // namespace quorvane::storage
