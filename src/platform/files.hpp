#pragma once
// The host's file interface as the rest of the launcher uses it: one owning
// open file, one advisory file lock, and the few whole-path operations the
// atomic writes, the config files, the folders and the downloads need.
// Failures are std::error_code values: the operating system's own code in the
// system category, or one of the file layer's codes below.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvane::platform {

// Failures raised by our own file code rather than by the operating system.
enum class FileLayerError {
  writeZero = 1,    // "failed to write whole buffer"
  invalidUtf8 = 2,  // "stream did not contain valid UTF-8"
};

const std::error_category& file_layer_category();
std::error_code make_error_code(FileLayerError e);

// The operating system's last failure on this thread as an error code.
std::error_code last_os_error();

// What the file's own metadata says: its length and its last change.
struct FileStatus {
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// What a path names (links followed): whether it is a regular file, and its
// length and last change.
struct PathStatus {
  bool regularFile = false;
  FileStatus file;
};

// One look at the path; fails when nothing readable is there.
std::expected<PathStatus, std::error_code> path_status(const std::filesystem::path& path);
// The same for a path given as its native text, which spares building a path
// object where thousands of files are looked at in a row.
std::expected<PathStatus, std::error_code> path_status(const std::filesystem::path::value_type* native_path);

// An open folder that paths below it are looked at from, so that thousands of
// looks into one tree walk only the part of each path below the folder.
// Move-only; closed when it goes away.
class OpenFolder {
 public:
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // Fails when the path names no folder that can be opened.
  static std::expected<OpenFolder, std::error_code> open(const std::filesystem::path& path);

  // `path_status` of a relative path below the folder (links followed).
  std::expected<PathStatus, std::error_code> status_of(const std::filesystem::path::value_type* relative) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// An open file, closed when it goes away (a failure to close is then
// ignored: call close() where it matters). Move-only; a moved-from or closed
// File holds nothing, and any operation on it fails with the system's
// "bad file descriptor" error.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A new file for writing; fails when anything already has that name (a
  // link included, which is never followed). `permissions` (before the
  // process umask) apply from creation on, so no byte is ever readable with a
  // wider mode.
  static std::expected<File, std::error_code> create_new(const std::filesystem::path& path,
                                                         std::filesystem::perms permissions);
  // A file for writing, created with `permissions` when missing, emptied when
  // it exists.
  static std::expected<File, std::error_code> create_or_truncate(const std::filesystem::path& path,
                                                                 std::filesystem::perms permissions);
  // An existing file for reading.
  static std::expected<File, std::error_code> open_read(const std::filesystem::path& path);

  bool is_open() const { return fd_ >= 0; }

  // Writes every byte, retrying after interruptions; a write that accepts
  // nothing fails with `writeZero`.
  std::expected<void, std::error_code> write_all(std::string_view bytes);
  // Reads up to `buffer.size()` bytes, retrying after interruptions; 0 at the end.
  std::expected<std::size_t, std::error_code> read_some(std::span<char> buffer);
  // The file's size in bytes as the system reports it now.
  std::expected<std::uint64_t, std::error_code> size() const;
  // Flushes the content and metadata to the disk. Reports a write-back
  // failure of the file met since it was opened, also one that another flush
  // has seen first.
  std::expected<void, std::error_code> sync();
  // The length and last change of the open file itself (not of whatever its
  // name leads to now).
  std::expected<FileStatus, std::error_code> status() const;
  // Closes the file and reports the failure. An interrupted close is not a
  // failure: the file is closed all the same.
  std::expected<void, std::error_code> close();

 private:
  friend class EnclosedFolder;  // hands out files it created relative to a folder
  friend class FileSyncRule;    // asks the open file which file system holds it
  explicit File(int fd);
  int fd_ = -1;
  std::uint64_t write_back_mark_ = 0;  // the test seam's, see write_back_seam.hpp
};

// How often a wait with an end tries a held lock again.
inline constexpr std::chrono::milliseconds kFileLockRetryInterval{20};

// An exclusive advisory lock (flock) on a lock file, held until the object
// goes away; the operating system also drops it when the process dies, so a
// crash never leaves it taken. The lock belongs to the open file, not to the
// process: two holders in one process exclude each other as well, so callers
// put a process-wide mutex in front and let only one thread hold the file.
// Lock files are left in place: deleting one would let a waiter lock a file
// that the next opener no longer finds.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens the lock file (created 0600 before the process umask when missing,
  // never through a link) and waits until the lock is ours.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& path);
  // The same without waiting: while another holder has the lock it fails with
  // std::errc::resource_unavailable_try_again.
  static std::expected<FileLock, std::error_code> try_acquire(const std::filesystem::path& path);
  // The same, waiting until `deadline` at most (the lock is tried again every
  // kFileLockRetryInterval): then it fails with std::errc::timed_out.
  static std::expected<FileLock, std::error_code> acquire_until(const std::filesystem::path& path,
                                                                std::chrono::steady_clock::time_point deadline);

  bool is_held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  static std::expected<FileLock, std::error_code> open(const std::filesystem::path& path);
  std::expected<void, std::error_code> take(bool wait) const;
  int fd_ = -1;
};

// The whole content of a file, bytes as they are.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// The whole content of a file of at most `limit` bytes. A larger file fails
// with std::errc::file_too_large without being read: its size is checked on the
// open file, and no more than `limit` + 1 bytes are ever read (a file that
// grows meanwhile fails the same way).
std::expected<std::string, std::error_code> read_file_at_most(const std::filesystem::path& path,
                                                               std::uint64_t limit);

// Whether a rename syncs its folder at once, or leaves that to its caller,
// which syncs each folder once after many renames into it.
enum class FolderSync { afterRename, leftToCaller };

// Renames `from` over `to`, replacing it, then (unless left to the caller)
// syncs the folder of `to` so the rename itself survives a crash. The folder
// sync is best effort: the new file is in place by then, so its failure is
// not reported. On failure both files stay as they were.
std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                      const std::filesystem::path& to,
                                                      FolderSync sync = FolderSync::afterRename);

// Syncs a folder's entries to disk, best effort (a folder that cannot be
// opened or synced is left as it is).
void sync_folder(const std::filesystem::path& folder);

// Renames `from` to `to` only when nothing is at `to` (std::errc::file_exists
// otherwise, even for a link), then syncs the folder of `to` as above. On
// failure both names stay as they were.
std::expected<void, std::error_code> rename_without_replacing(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

// Deletes a file name. A link is removed itself; what it points to is untouched.
std::expected<void, std::error_code> remove_file(const std::filesystem::path& path);

// Creates one folder (its parent must exist) with `permissions` before the
// process umask.
std::expected<void, std::error_code> make_folder(const std::filesystem::path& path,
                                                 std::filesystem::perms permissions);

}  // namespace quorvane::platform

template <>
struct std::is_error_code_enum<quorvane::platform::FileLayerError> : std::true_type {};
