#include "storage/data_root_lock.hpp"

#include "diagnostics/diagnostic_line.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {
namespace {

platform::FileLock lock_file_in_root(const LauncherPaths& paths, std::string_view name) {
  const std::filesystem::path lock_file = paths.root / name;
  auto held = platform::FileLock::acquire(lock_file);
  if (held) return std::move(*held);
  if (held.error() != std::errc::no_such_file_or_directory) {
    diagnostics::write_diagnostic_line("[file-io] Unable to lock '" + display_path(lock_file) +
                                       "', going on without it: " + io_error_text(held.error()));
  }
  return {};
}

}  // namespace

DataRootLock::DataRootLock(DataRootLockFile& lock, const LauncherPaths& paths)
    : lock_(lock), thread_lock_(lock.mutex_) {
  if (lock_.depth_ == 0) lock_.file_ = lock_file_in_root(paths, lock_.name_);
  ++lock_.depth_;
}

DataRootLock::~DataRootLock() {
  if (--lock_.depth_ == 0) lock_.file_ = platform::FileLock();
}

}  // namespace quorvane::storage
