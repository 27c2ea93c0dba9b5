#pragma once
// What a name in a folder is, seen without following it: the game folder's
// walks must tell a link from what it leads to, and a folder of this file
// system from one mounted from elsewhere, so that clearing a folder never
// reaches outside it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane::platform {

enum class EntryType { regularFile, folder, link, other };

struct EntryStatus {
  EntryType type = EntryType::other;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
  // Together they name one file of the system, whatever path leads to it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool same_file_as(const EntryStatus& other) const { return device == other.device && inode == other.inode; }
};

// The name itself: a link is reported as a link, never followed.
std::expected<EntryStatus, std::error_code> entry_status(const std::filesystem::path& path);

// What the path leads to, links followed.
std::expected<EntryStatus, std::error_code> followed_entry_status(const std::filesystem::path& path);

struct FolderEntry {
  std::string name;
  // The entry itself, not followed; none when it could not be read (it went
  // away meanwhile, for one).
  std::optional<EntryStatus> status;
};

// The entries of a folder ("." and ".." left out), in the system's order.
// When `follow_folder_link` is false a link in place of the folder fails
// (the system's "too many levels of symbolic links" or "not a directory")
// instead of being followed.
std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder,
                                                                     bool follow_folder_link);

// Removes an empty folder; a folder that is not empty, or a link, fails.
std::expected<void, std::error_code> remove_empty_folder(const std::filesystem::path& folder);

}  // namespace quorvane::platform
