#pragma once
// Every launcher file is written whole into a temporary sibling, flushed to
// disk and renamed over its target, so a reader sees the old file or the new
// one, never a partial one.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace quorvane::storage {

// Siblings of a target older than this are leftovers of an interrupted write.
inline constexpr std::chrono::seconds kStaleTempFileAge{86400};

// Sibling kinds: "tmp" for whole-file writes, "part" for downloads.
inline constexpr std::string_view kTempKind = "tmp";
inline constexpr std::string_view kPartKind = "part";

struct AtomicWriteOptions {
  // Mode of the new file (before the umask), set when it is created, so no byte
  // is ever readable with a wider mode.
  std::filesystem::perms file_permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_write;
  // Mode of the target's folder when the write has to create it.
  std::filesystem::perms folder_permissions = std::filesystem::perms::all;
  // The clock that stamps the sibling's name (tests fix it).
  std::chrono::system_clock::time_point (*clock)() = &std::chrono::system_clock::now;
};

// For files only the current user may read (the stored session): 0600 in a
// folder created 0700.
inline constexpr AtomicWriteOptions kPrivateFile{
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
    std::filesystem::perms::owner_all,
};

// Writes `bytes` exactly to `target`: creates its folder, sweeps stale siblings,
// writes a new ".{name}.tmp-{pid}-{nanos}" sibling (exclusive create), syncs it,
// renames it over the target and syncs the folder. On failure the sibling is
// removed and the target is left as it was.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes,
                                                           const AtomicWriteOptions& options = {});

// ".{name}.{kind}-{pid}-{nanos}" beside `target`; {name} is "file" when the
// target has no file name or it is not valid UTF-8; {nanos} counts from
// 1970-01-01 UTC by the system clock, 0 before it. Touches nothing.
std::filesystem::path temp_sibling_path(const std::filesystem::path& target, std::string_view kind);
std::filesystem::path temp_sibling_path(const std::filesystem::path& target, std::string_view kind,
                                        std::chrono::system_clock::time_point now);

// Deletes the regular files beside `target` named ".{name}.part-…" or
// ".{name}.tmp-…" whose last change is at least `max_age` old. Never fails:
// unreadable entries are skipped, a failed deletion is logged.
void remove_stale_temp_files(const std::filesystem::path& target, std::chrono::nanoseconds max_age);

// The same sweep, and with `orphaned_parts` also every ".{name}.part-{pid}-…"
// sibling, whatever its age, whose process is this one or no longer exists:
// the leftover of a download that was killed. Only for targets that no other
// download of this process can be writing at the same time.
void remove_stale_temp_files(const std::filesystem::path& target, std::chrono::nanoseconds max_age,
                             bool orphaned_parts);

// Renames `temp` over `target` (replacing it), then syncs the folder unless
// the caller syncs it later. On failure both files stay as they were; nothing
// is retried or deleted.
std::expected<void, std::error_code> replace_file_atomically(
    const std::filesystem::path& temp, const std::filesystem::path& target,
    platform::FolderSync sync = platform::FolderSync::afterRename);

}  // namespace quorvane::storage
