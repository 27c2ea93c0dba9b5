/*
 * Takes a lock in two layers under one deadline: first the in-process mutex, then, for the
 * outermost hold only, a lock on a file. The depth count, changed only under the mutex, tells that
 * hold from nested ones. The file lock sits either with the current holds, which drop it at depth
 * zero, or in the pinned map, which outlives them.
 */
#include "storage/data_root_lock.hpp"

#include <utility>

#include "diagnostics/diagnostic_line.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// The file lock, or none when it cannot be had for another reason than the
// deadline.
std::expected<platform::FileLock, std::error_code> lock_file_in_root(const std::filesystem::path& lock_file,
                                                                     Deadline deadline) {
  auto held = platform::FileLock::acquire_until(lock_file, deadline);
  if (held) return std::move(*held);
  if (held.error() == std::errc::timed_out) return std::unexpected(held.error());
  if (held.error() != std::errc::no_such_file_or_directory) {
    diagnostics::write_diagnostic_line("[file-io] Unable to lock '" + display_path(lock_file) +
                                       "', going on without it: " + io_error_text(held.error()));
  }
  return platform::FileLock();
}

}  // namespace

DataRootLock::DataRootLock(DataRootLockFile& lock, std::unique_lock<concurrency::ReentrantTimedMutex> thread_lock)
    : lock_(&lock), thread_lock_(std::move(thread_lock)) {
  ++lock_->depth_;
}

std::expected<DataRootLock, std::error_code> DataRootLock::acquire_within(DataRootLockFile& lock,
                                                                          const LauncherPaths& paths,
                                                                          std::chrono::milliseconds limit) {
  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  // Time spent queueing here comes off the file wait: with a limit of 500 ms, 200 ms here leaves
  // 300 ms.
  std::unique_lock thread_lock(lock.mutex_, deadline);
  if (!thread_lock.owns_lock()) return std::unexpected(std::make_error_code(std::errc::timed_out));
  if (lock.depth_ == 0) {
    std::filesystem::path path = lock.folder_(paths) / lock.name_;
    // For a pinned path file_ stays empty, so the last release drops nothing.
    if (!lock.pinned_.contains(path)) {
      auto file = lock_file_in_root(path, deadline);
      if (!file) return std::unexpected(file.error());
      lock.file_ = std::move(*file);
    }
    lock.file_path_ = std::move(path);
  }
  return DataRootLock(lock, std::move(thread_lock));
}

DataRootLock::DataRootLock(DataRootLock&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), thread_lock_(std::move(other.thread_lock_)) {}

void DataRootLock::pin() const {
  // Without this check, a hold that has no file lock would replace a pinned lock with an empty
  // one.
  if (lock_->file_.is_held()) lock_->pinned_.insert_or_assign(lock_->file_path_, std::move(lock_->file_));
}

// The pinned lock goes back to the outermost hold, which lets it go.
void DataRootLock::unpin() const {
  if (auto pinned = lock_->pinned_.extract(lock_->file_path_)) lock_->file_ = std::move(pinned.mapped());
}

DataRootLock::~DataRootLock() {
  // This body runs before thread_lock_ is destroyed, so the count and file_ change while the mutex
  // is still held.
  if (lock_ != nullptr && --lock_->depth_ == 0) lock_->file_ = platform::FileLock();
}

}  // namespace quorvane::storage
