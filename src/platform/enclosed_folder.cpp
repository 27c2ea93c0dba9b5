/*
 * Creates, lists and deletes entries relative to an open folder descriptor, so that renaming or
 * replacing a parent folder meanwhile cannot redirect the work. Public methods that take an entry
 * name check it first, then use the *at system calls with links not followed. Descending is done
 * by opening a child as a folder object of its own, which owns its descriptor and closes it on
 * destruction. Deletion recurses through the same kind of descriptors, and both it and the public
 * listing share one helper for reading names.
 */
#include "platform/enclosed_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "result/try.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// The name later reaches the system through c_str(), which stops at a NUL: "a\0b" would act on
// "a", hence the last test. "a/b" is refused for its separator, while "..." is an ordinary name
// and passes.
bool is_one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::error_code invalid_name() { return std::make_error_code(std::errc::invalid_argument); }

std::error_code not_permitted() { return std::make_error_code(std::errc::operation_not_permitted); }

// The names in the folder open as `fd` (the descriptor stays open and ours).
std::expected<std::vector<std::string>, std::error_code> list_names(int fd) {
  // closedir() closes the descriptor its stream was built on, so the stream gets a duplicate. The
  // duplicate shares its read position with `fd`, and without the rewind a second listing would
  // start where the first one ended.
  const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return std::unexpected(last_os_error());
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    const auto error = last_os_error();
    ::close(listing);
    return std::unexpected(error);
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  for (;;) {
    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Saved before closedir(), which may set errno itself.
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return std::unexpected(std::error_code(read_error, std::system_category()));
  return names;
}

// Deletes `name` inside the folder `parent_fd`, staying on `device`.
std::expected<void, std::error_code> remove_tree_at(int parent_fd, const std::string& name, dev_t device) {
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_os_error());
  // A link lands here as well, since its own mode was read and not its target's: the link goes,
  // the target stays.
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0) return std::unexpected(last_os_error());
    return {};
  }
  // Checked before anything inside is touched. If the top folder is on device 5 and a subfolder on
  // device 9, the walk fails at that subfolder with its content intact.
  if (info.st_dev != device) return std::unexpected(std::make_error_code(std::errc::cross_device_link));
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  struct stat opened {};
  // Device and inode together identify a folder, so a match proves that the one opened is the one
  // examined above.
  if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    // Something else took the name between the two looks.
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
  }
  // All names are read before the first deletion, so removing entries cannot disturb a listing in
  // progress. One descriptor stays open per level of depth during the recursion.
  auto names = list_names(fd);
  if (!names) {
    ::close(fd);
    return std::unexpected(names.error());
  }
  for (const std::string& child : *names) {
    if (auto removed = remove_tree_at(fd, child, device); !removed) {
      ::close(fd);
      return removed;
    }
  }
  ::close(fd);
  // Removes only an empty folder: an entry added since the listing makes this fail instead of
  // being deleted unseen.
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace

// The source is left with -1, which its destructor skips; otherwise both objects would close the
// same descriptor.
EnclosedFolder::EnclosedFolder(EnclosedFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

EnclosedFolder& EnclosedFolder::operator=(EnclosedFolder&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far must be closed before it is overwritten, and the self-assignment
    // test keeps that from closing the one being kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

EnclosedFolder::~EnclosedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return EnclosedFolder(fd);
}

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::open_no_follow(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return EnclosedFolder(fd);
}

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::child_folder(std::string_view name,
                                                                             fs::perms permissions) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  const std::string child(name);
  // An existing entry is accepted here whatever its kind, and the open below decides whether it is
  // a real folder. `permissions` matter only when the folder is made now.
  if (::mkdirat(fd_, child.c_str(), static_cast<mode_t>(permissions)) != 0 && errno != EEXIST) {
    return std::unexpected(last_os_error());
  }
  // O_NOFOLLOW with O_DIRECTORY: a link standing at that name fails here
  // instead of taking the next component somewhere else.
  const int fd = ::openat(fd_, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return EnclosedFolder(fd);
}

// Does not check `name` itself: callers must have done so. A name that is already absent counts as
// success, also when it vanishes between the look and the deletion.
std::expected<void, std::error_code> EnclosedFolder::remove_non_folder(std::string_view name) const {
  const std::string child(name);
  struct stat info {};
  if (::fstatat(fd_, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(last_os_error());
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (::unlinkat(fd_, child.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  return {};
}

std::expected<File, std::error_code> EnclosedFolder::replace_file(std::string_view name, fs::perms permissions) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  // Needed because the exclusive creation below fails on any name still taken.
  TRY(remove_non_folder(name));
  // O_EXCL with O_NOFOLLOW: anything that reappeared at the name meanwhile,
  // a link included, makes the creation fail rather than be written through.
  const std::string child(name);
  const int fd = ::openat(fd_, child.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(last_os_error());
  return File(fd);
}

std::expected<void, std::error_code> EnclosedFolder::replace_with_link(std::string_view name,
                                                                       std::string_view target) const {
  // An empty target is refused, as is one holding a NUL, which would be stored cut short at that
  // point.
  if (!is_one_component(name) || target.empty() || target.find('\0') != std::string_view::npos) {
    return std::unexpected(invalid_name());
  }
  // symlinkat() never replaces an existing entry, so the name has to be free first.
  TRY(remove_non_folder(name));
  const std::string child(name);
  const std::string link_target(target);
  if (::symlinkat(link_target.c_str(), fd_, child.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace quorvane::platform

namespace quorvane::platform {

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::private_child_folder(std::string_view name) const {
  auto folder = child_folder(name, fs::perms::owner_all);
  if (!folder) return folder;
  struct stat info {};
  // The owner is read from the opened descriptor, not by name, so the answer concerns the very
  // folder that is returned.
  if (::fstat(folder->fd_, &info) != 0) return std::unexpected(last_os_error());
  if (info.st_uid != ::geteuid()) return std::unexpected(not_permitted());
  return folder;
}

std::expected<File, std::error_code> EnclosedFolder::append_private_file(std::string_view name) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  const std::string child(name);
  // O_NOFOLLOW covers links only; a FIFO, a device or another user's file can still open, so type
  // and owner are checked on the descriptor afterwards. F_SETFL then replaces the status flags as
  // a set, which is why it repeats O_APPEND: leaving it out would end appending along with
  // O_NONBLOCK.
  const int fd = ::openat(fd_, child.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
  if (fd < 0) return std::unexpected(last_os_error());
  File file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::unexpected(not_permitted());
  // O_NONBLOCK only kept a FIFO planted at the name from holding the open up.
  if (::fcntl(fd, F_SETFL, O_APPEND) != 0) return std::unexpected(last_os_error());
  return file;
}

std::expected<std::vector<std::string>, std::error_code> EnclosedFolder::entry_names() const { return list_names(fd_); }

std::expected<EnclosedFolder::EntryType, std::error_code> EnclosedFolder::entry_type(std::string_view name) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  const std::string child(name);
  struct stat info {};
  if (::fstatat(fd_, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_os_error());
  // The mode is that of the entry itself, so a link to a folder is reported as a link. Sockets,
  // FIFOs and devices end up as `other`.
  if (S_ISLNK(info.st_mode)) return EntryType::link;
  if (S_ISDIR(info.st_mode)) return EntryType::folder;
  if (S_ISREG(info.st_mode)) return EntryType::file;
  return EntryType::other;
}

std::expected<void, std::error_code> EnclosedFolder::remove_entry(std::string_view name) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  struct stat self {};
  // This folder's own device is the limit for the whole recursion, passed down unchanged to every
  // level.
  if (::fstat(fd_, &self) != 0) return std::unexpected(last_os_error());
  return remove_tree_at(fd_, std::string(name), self.st_dev);
}

}  // namespace quorvane::platform
