/*
 * Wraps Linux descriptors in move-only owners (File, OpenFolder, FileLock), in which -1 means
 * nothing is held, and reports failed system calls as error codes. The factories get their
 * descriptor from open_file and hand it straight to an owner, whose destructor closes it. Reading
 * a whole file goes through File, with the size limit enforced along the way. The renames finish
 * by syncing the target's folder, unless the caller has taken that over.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "platform/write_back_seam.hpp"
#include "result/try.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

class FileLayerCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file-layer"; }
  std::string message(int value) const override {
    switch (static_cast<FileLayerError>(value)) {
      case FileLayerError::writeZero:
        return "failed to write whole buffer";
      case FileLayerError::invalidUtf8:
        return "stream did not contain valid UTF-8";
    }
    // Reached for values outside the enum, such as 0 or 3, which an error code can still carry.
    return "unknown file error";
  }
};

mode_t mode_of(fs::perms permissions) { return static_cast<mode_t>(permissions); }

// `mode` counts only when the flags contain O_CREAT. O_CLOEXEC is added here for each caller, so
// programs the launcher starts do not inherit these descriptors.
std::expected<int, std::error_code> open_file(const fs::path& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

}  // namespace

void sync_folder(const fs::path& folder) {
  // The parent path of a bare name like "a.txt" is empty, which open would refuse; it stands for
  // the working folder.
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

const std::error_category& file_layer_category() {
  // Error categories are compared by address, so there must be just this one instance for codes to
  // compare equal.
  static const FileLayerCategory category;
  return category;
}

// Together with the is_error_code_enum specialization in the header, this lets a FileLayerError
// convert to std::error_code by itself.
std::error_code make_error_code(FileLayerError e) { return {static_cast<int>(e), file_layer_category()}; }

// Call it right after the failed call: any system or library call in between may change errno.
std::error_code last_os_error() { return {errno, std::system_category()}; }

// The mark is taken when the descriptor is wrapped; sync() passes it back to ask for failures
// since that moment.
File::File(int fd) : fd_(fd), write_back_mark_(detail::write_back_mark()) {}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), write_back_mark_(std::exchange(other.write_back_mark_, 0)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the descriptor and leave the object empty.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    write_back_mark_ = std::exchange(other.write_back_mark_, 0);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<File, std::error_code> File::create_new(const fs::path& path, fs::perms permissions) {
  TRY_ASSIGN(fd, open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode_of(permissions)));
  return File(fd);
}

std::expected<File, std::error_code> File::create_or_truncate(const fs::path& path, fs::perms permissions) {
  // `permissions` matter only when the file is created; an existing file is emptied but keeps the
  // mode it has.
  TRY_ASSIGN(fd, open_file(path, O_WRONLY | O_CREAT | O_TRUNC, mode_of(permissions)));
  return File(fd);
}

std::expected<File, std::error_code> File::open_read(const fs::path& path) {
  TRY_ASSIGN(fd, open_file(path, O_RDONLY));
  return File(fd);
}

// A write may take only part of the text: if 4 of 10 bytes are accepted, the next round offers the
// remaining 6. On failure, the bytes already accepted stay in the file. Empty input succeeds
// without a system call.
std::expected<void, std::error_code> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    // Without this exit, a write that keeps accepting nothing would loop forever.
    if (written == 0) return std::unexpected(make_error_code(FileLayerError::writeZero));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// An empty buffer also gives 0, which looks like the end of the file, so callers must pass room
// for at least one byte.
std::expected<std::size_t, std::error_code> File::read_some(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

std::expected<std::uint64_t, std::error_code> File::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, std::error_code> File::sync() {
  if (::fsync(fd_) != 0) return std::unexpected(last_os_error());
  // Asked only after fsync succeeded, so a real system error takes precedence over one from the
  // seam.
  if (auto injected = detail::write_back_failure_since(fd_, write_back_mark_)) return std::unexpected(*injected);
  return {};
}

namespace {

// Seconds and nanoseconds are added before the cast, so the fraction survives as far as the clock
// can hold it: 1 s and 500000000 ns give 1.5 s after the epoch.
FileStatus file_status_of(const struct stat& info) {
  const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return FileStatus{static_cast<std::uint64_t>(info.st_size),
                    std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch))};
}

}  // namespace

std::expected<FileStatus, std::error_code> File::status() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return std::unexpected(last_os_error());
  return file_status_of(info);
}

std::expected<PathStatus, std::error_code> path_status(const std::filesystem::path& path) {
  // c_str() gives a native pointer, which picks the other overload, so this does not call itself.
  return path_status(path.c_str());
}

std::expected<PathStatus, std::error_code> path_status(const std::filesystem::path::value_type* native_path) {
  struct stat info {};
  if (::stat(native_path, &info) != 0) return std::unexpected(last_os_error());
  return PathStatus{S_ISREG(info.st_mode), file_status_of(info)};
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<OpenFolder, std::error_code> OpenFolder::open(const fs::path& path) {
  // Opened only to look below it: no read access to its entries is needed.
  TRY_ASSIGN(fd, open_file(path, O_PATH | O_DIRECTORY));
  return OpenFolder(fd);
}

std::expected<PathStatus, std::error_code> OpenFolder::status_of(
    const std::filesystem::path::value_type* relative) const {
  struct stat info {};
  // The descriptor is the starting point only for relative paths; fstatat ignores it when the path
  // is absolute.
  if (::fstatat(fd_, relative, &info, 0) != 0) return std::unexpected(last_os_error());
  return PathStatus{S_ISREG(info.st_mode), file_status_of(info)};
}

std::expected<void, std::error_code> File::close() {
  // The descriptor is given up before the call, so the destructor cannot close it again whatever
  // the outcome. Closing a File that holds nothing passes -1 and reports the system's error.
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close is interrupted, so EINTR
  // must not lead to a second close (which could hit a reused descriptor).
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error());
  return {};
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Closing the old descriptor gives up the lock this object held before it takes over the other
    // one.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the last descriptor of the open file releases the lock.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileLock, std::error_code> FileLock::acquire(const fs::path& path) {
  TRY_ASSIGN(held, open(path));
  // If taking the lock fails, `held` goes out of scope and closes the file.
  TRY(held.take(true));
  return held;
}

std::expected<FileLock, std::error_code> FileLock::try_acquire(const fs::path& path) {
  TRY_ASSIGN(held, open(path));
  TRY(held.take(false));
  return held;
}

// flock has no time limit of its own: the lock is tried without waiting until
// it is ours or the deadline has passed.
std::expected<FileLock, std::error_code> FileLock::acquire_until(const fs::path& path,
                                                                 std::chrono::steady_clock::time_point deadline) {
  TRY_ASSIGN(held, open(path));
  for (;;) {
    // The first try comes before the clock is read, so a free lock is obtained even when the
    // deadline has already passed.
    auto taken = held.take(false);
    if (taken) return held;
    // Only "held by someone else" is worth another try; other errors end the wait at once.
    if (taken.error() != std::errc::resource_unavailable_try_again) return std::unexpected(taken.error());
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // The pause never runs past the deadline: with 5 ms left it sleeps 5 ms rather than 20, and
    // the loop then tries once more before giving up.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kFileLockRetryInterval, deadline - now));
  }
}

// Opened for writing: network file systems emulate flock with byte-range
// locks, which refuse an exclusive lock on a file opened read-only.
std::expected<FileLock, std::error_code> FileLock::open(const fs::path& path) {
  TRY_ASSIGN(fd, open_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  return FileLock(fd);
}

std::expected<void, std::error_code> FileLock::take(bool wait) const {
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  // A signal can interrupt the wait; the loop then asks again, so callers do not see EINTR.
  while (::flock(fd_, operation) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
  return {};
}

std::expected<std::string, std::error_code> read_whole_file(const fs::path& path) {
  return read_file_at_most(path, std::numeric_limits<std::uint64_t>::max());
}

std::expected<std::string, std::error_code> read_file_at_most(const fs::path& path, std::uint64_t limit) {
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  TRY_ASSIGN(file, File::open_read(path));
  TRY_ASSIGN(size, file.size());
  // Refused before any memory is set aside for the content.
  if (size > limit) return std::unexpected(too_large);
  // Read straight into the text, sized once for the file as it was when
  // opened plus one byte: that byte tells a file that grew past its size
  // (read on, up to the limit) from one that did not. No text is ever sized
  // beyond what a string can hold, whatever the limit.
  const std::uint64_t room_cap = std::min<std::uint64_t>(limit, std::string().max_size() - 1) + 1;
  std::string content;
  std::size_t length = 0;
  // With a limit of 10 and a size of 4, the cap is 11 and the first room is 5. Four bytes are
  // read, the fifth place stays free, and the next read returns 0 and ends the loop without
  // growing the text.
  std::uint64_t room = std::min<std::uint64_t>(size + 1, room_cap);
  for (;;) {
    // True on the first round too, when both are 0, so the buffer exists before the first read. In
    // the example with limit 10, a file that keeps growing gets rooms of 5, 10 and then 11; once
    // 11 bytes are filled, the check below fails with file_too_large.
    if (length == content.size()) {
      if (content.size() > limit) return std::unexpected(too_large);
      room = std::min<std::uint64_t>(std::max<std::uint64_t>(room, content.size() * 2), room_cap);
      // Keeps the bytes read so far and skips zeroing the new room, which the reads fill.
      content.resize_and_overwrite(static_cast<std::size_t>(room), [](char*, std::size_t n) { return n; });
    }
    TRY_ASSIGN(count, file.read_some(std::span(content.data() + length, content.size() - length)));
    if (count == 0) break;
    length += count;
  }
  // Cuts off the room that was never filled; without it, unset bytes would end up in the result.
  content.resize(length);
  if (length > limit) return std::unexpected(too_large);
  return content;
}

std::expected<void, std::error_code> rename_replacing(const fs::path& from, const fs::path& to, FolderSync sync) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
  // The folder of `to` is the one synced, as that is where the new name has to last.
  if (sync == FolderSync::afterRename) sync_folder(to.parent_path());
  return {};
}

std::expected<void, std::error_code> rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // Only these two codes lead to the fallback. Others, such as EEXIST for a taken name, go back
    // to the caller. link also refuses an existing name, so the fallback does not replace anything
    // either.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_os_error());
    // A file system without the flag: a second name made exclusively, then
    // the first one dropped.
    if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
    (void)::unlink(from.c_str());
  }
  sync_folder(to.parent_path());
  return {};
}

std::expected<void, std::error_code> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, std::error_code> make_folder(const fs::path& path, fs::perms permissions) {
  if (::mkdir(path.c_str(), mode_of(permissions)) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace quorvane::platform
