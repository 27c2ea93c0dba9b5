/*
 * Turns lstat, stat and fstatat results into EntryStatus values, and lists folders through one
 * open descriptor. The lookups and the listing share status_of, so a type, size or time means the
 * same whichever call produced it. System failures come back as error codes, except for a single
 * listed entry, which then just has no status.
 */
#include "platform/file_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// A link can only come out of the calls that do not follow links; after stat the mode is that of
// the target.
EntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regularFile;
  if (S_ISDIR(mode)) return EntryType::folder;
  if (S_ISLNK(mode)) return EntryType::link;
  return EntryType::other;
}

EntryStatus status_of(const struct stat& info) {
  EntryStatus status;
  status.type = type_of(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

// Closes the listing when the scope ends (it also closes the descriptor
// it was opened from).
struct FolderStream {
  DIR* dir = nullptr;
  ~FolderStream() {
    if (dir != nullptr) ::closedir(dir);
  }
};

}  // namespace

std::expected<EntryStatus, std::error_code> entry_status(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
  return status_of(info);
}

std::expected<EntryStatus, std::error_code> followed_entry_status(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
  return status_of(info);
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const fs::path& folder, bool follow_folder_link) {
  // O_NOFOLLOW concerns the last part of the path only: links in the parent folders are still
  // followed.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_folder_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(folder.c_str(), flags);
  if (fd < 0) return std::unexpected(last_os_error());
  FolderStream stream{::fdopendir(fd)};
  if (stream.dir == nullptr) {
    // The error is saved before close, which may overwrite errno. A failed fdopendir leaves the
    // descriptor with us, so it is closed by hand here.
    const std::error_code error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream.dir);
    if (entry == nullptr) {
      // A failure halfway drops the entries gathered so far, so callers never take a partial
      // listing for a full one.
      if (errno != 0) return std::unexpected(last_os_error());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is copied because the next readdir may overwrite the entry it points into.
    FolderEntry listed{std::string(name), std::nullopt};
    // Relative to the open folder, so the entry seen is the one in this
    // folder even if the folder's path changes meanwhile.
    struct stat info {};
    if (::fstatat(::dirfd(stream.dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) listed.status = status_of(info);
    entries.push_back(std::move(listed));
  }
  return entries;
}

std::expected<void, std::error_code> remove_empty_folder(const fs::path& folder) {
  if (::rmdir(folder.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace quorvane::platform
