#pragma once
// A lock that the launcher processes sharing one data root take in turn. The
// threads of this process queue on the lock's mutex; the outermost holder also
// takes an advisory lock on the lock's file in the data root, which the other
// processes wait for, unless this process keeps that file locked between its
// holds (pin). Every wait has an end: a launcher stopped while it holds
// the lock (held in a debugger, suspended from its terminal) must not stop the
// others with it. Reentrant: nested holds in one thread share the outermost
// file lock. A folder that does not exist yet (the data root itself, at the
// first start) holds nothing to protect and is not locked; a file lock that
// cannot be taken for another reason than the wait is logged and the holder
// goes on under the mutex alone.

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "concurrency/reentrant_timed_mutex.hpp"
#include "platform/files.hpp"
#include "storage/layout.hpp"

namespace quorvane::storage {

// The state of one lock in this process; one static object per lock file.
class DataRootLockFile {
 public:
  // The folder of the data root where a lock file lies.
  using FolderOf = std::filesystem::path (*)(const LauncherPaths& paths);
  static std::filesystem::path data_root(const LauncherPaths& paths) { return paths.root; }

  // `name`: the lock file's name in the data root, a literal.
  explicit DataRootLockFile(std::string_view name) : DataRootLockFile(&data_root, name) {}
  // The same in another folder of the data root (one the lock's holders
  // change), which the holders make before they take it.
  DataRootLockFile(FolderOf folder, std::string_view name) : folder_(folder), name_(name) {}
  DataRootLockFile(const DataRootLockFile&) = delete;
  DataRootLockFile& operator=(const DataRootLockFile&) = delete;

  // The in-process part alone, for a write that has no data root at hand;
  // the threads of this process wait for it as for a whole DataRootLock, and
  // with an end as well.
  concurrency::ReentrantTimedMutex& thread_mutex() { return mutex_; }

 private:
  friend class DataRootLock;
  FolderOf folder_;
  std::string_view name_;
  concurrency::ReentrantTimedMutex mutex_;
  // Guarded by mutex_: the holds of this process, the outermost one's lock
  // file and its lock, and the lock files kept locked past the last hold.
  int depth_ = 0;
  std::filesystem::path file_path_;
  platform::FileLock file_;
  std::map<std::filesystem::path, platform::FileLock> pinned_;
};

class DataRootLock {
 public:
  // Waits `limit` at most, for the threads of this process and the other
  // processes together; then fails with std::errc::timed_out.
  static std::expected<DataRootLock, std::error_code> acquire_within(DataRootLockFile& lock,
                                                                     const LauncherPaths& paths,
                                                                     std::chrono::milliseconds limit);
  DataRootLock(DataRootLock&& other) noexcept;
  DataRootLock& operator=(DataRootLock&&) = delete;

  // Keeps the other processes out after the last hold of this process ends:
  // the lock file stays locked, and later holds in this process need only the
  // in-process part, until a holder unpins it. Const: they change the lock's
  // state in this process, which any holder may change, not the hold.
  void pin() const;
  void unpin() const;
  DataRootLock(const DataRootLock&) = delete;
  DataRootLock& operator=(const DataRootLock&) = delete;
  ~DataRootLock();

 private:
  DataRootLock(DataRootLockFile& lock, std::unique_lock<concurrency::ReentrantTimedMutex> thread_lock);
  DataRootLockFile* lock_;  // none once moved from
  std::unique_lock<concurrency::ReentrantTimedMutex> thread_lock_;
};

}  // namespace quorvane::storage
