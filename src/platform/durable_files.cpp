#include "platform/durable_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "platform/unique_fd.hpp"
#include "platform/write_back_seam.hpp"
#include "result/try.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// statfs's f_type of the file systems whose flush through a handle held from
// before the writes reports every write-back failure met there since the
// handle was opened, seen by another flush or not (Linux 5.8 and later):
// those that record a failed write-back on the file system itself, where
// syncfs looks. tmpfs writes nothing back at all: there is no failure for any
// flush to report, and a flush of each file would only add calls.
// Every other type takes the flush of each file: an overlay (its flush is not
// told when the data fails to reach the disk below), FUSE (an NTFS partition,
// sshfs) and network file systems (they do not pass a syncfs on), and those
// nobody checked.
constexpr long kExt4Type = 0xEF53;  // the number ext2 and ext3 give too
constexpr long kXfsType = 0x58465342;
constexpr long kBtrfsType = 0x9123683E;
constexpr long kTmpfsType = 0x01021994;
constexpr long kReportingTypes[] = {kExt4Type, kXfsType, kBtrfsType, kTmpfsType};

// The first kernel whose syncfs reports the write-back failures met since the
// handle was opened.
constexpr int kReportingKernelMajor = 5;
constexpr int kReportingKernelMinor = 8;

// "6.18.44-..." read as {6, 18}; none when it does not start that way.
std::optional<std::pair<int, int>> kernel_version(std::string_view release) {
  int major = 0;
  int minor = 0;
  const char* const end = release.data() + release.size();
  const auto [after_major, major_error] = std::from_chars(release.data(), end, major);
  if (major_error != std::errc() || after_major == end || *after_major != '.') return std::nullopt;
  const auto [after_minor, minor_error] = std::from_chars(after_major + 1, end, minor);
  if (minor_error != std::errc()) return std::nullopt;
  return std::pair{major, minor};
}

const std::string& running_kernel_release() {
  static const std::string release = [] {
    struct utsname names {};
    return ::uname(&names) == 0 ? std::string(names.release) : std::string();
  }();
  return release;
}

// The type of the file system `device` that `fd` is open on, as the test
// seam may give it.
std::expected<long, std::error_code> file_system_type(int fd, dev_t device) {
  if (const auto injected = detail::injected_file_system_type(device)) return *injected;
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return std::unexpected(last_os_error());
  return static_cast<long>(info.f_type);
}

// A folder's handle for flushing its file system, with the write-back seam's
// mark taken when it was opened: a flush through it reports what the seam
// injected after that, as the system does for a real failure.
class FileSystemHandle {
 public:
  FileSystemHandle(detail::UniqueFd fd, dev_t device)
      : fd_(std::move(fd)), device_(device), write_back_mark_(detail::write_back_mark()) {}

  dev_t device() const { return device_; }

  std::expected<FileSync, std::error_code> file_sync() const {
    TRY_ASSIGN(type, file_system_type(fd_.get(), device_));
    return file_sync_for(type, running_kernel_release());
  }

  std::expected<void, std::error_code> sync() {
    if (::syncfs(fd_.get()) != 0) return std::unexpected(last_os_error());
    if (auto injected = detail::write_back_failure_since(fd_.get(), write_back_mark_)) {
      return std::unexpected(*injected);
    }
    return {};
  }

 private:
  detail::UniqueFd fd_;
  dev_t device_ = 0;
  std::uint64_t write_back_mark_ = 0;
};

// `folder`, or the nearest folder above it when it does not exist yet: a
// folder created later lives on the file system of the one it is created in.
std::expected<FileSystemHandle, std::error_code> open_folder_or_above(const fs::path& folder) {
  fs::path at = folder.empty() ? fs::path(".") : folder;
  for (;;) {
    detail::UniqueFd fd(::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_os_error());
      return FileSystemHandle(std::move(fd), info.st_dev);
    }
    const std::error_code error = last_os_error();
    fs::path above = at.parent_path();
    if (above.empty()) above = ".";
    if (error != std::errc::no_such_file_or_directory || above == at) return std::unexpected(error);
    at = std::move(above);
  }
}

}  // namespace

FileSync file_sync_for(long file_system_type, std::string_view kernel_release) {
  if (std::ranges::find(kReportingTypes, file_system_type) == std::ranges::end(kReportingTypes)) {
    return FileSync::beforeClose;
  }
  const auto version = kernel_version(kernel_release);
  // A release that cannot be read is taken for an old one: the slower way
  // still reports every failure.
  if (!version || *version < std::pair{kReportingKernelMajor, kReportingKernelMinor}) return FileSync::beforeClose;
  return FileSync::leftToCaller;
}

FileSyncRule FileSyncRule::left_to_caller() {
  FileSyncRule rule;
  rule.way_ = Way::callers;
  return rule;
}

FileSync FileSyncRule::for_file(const File& file) const {
  if (way_ == Way::callers) return FileSync::leftToCaller;
  if (way_ == Way::eachFile || !reporting_ || reporting_->empty()) return FileSync::beforeClose;
  // The file's own file system: a folder on the way to it may be another
  // mount than the folders the scope held.
  struct stat info {};
  if (::fstat(file.fd_, &info) != 0) return FileSync::beforeClose;
  if (std::ranges::find(*reporting_, static_cast<std::uint64_t>(info.st_dev)) == reporting_->end()) {
    return FileSync::beforeClose;
  }
  const auto type = file_system_type(file.fd_, info.st_dev);
  if (!type) return FileSync::beforeClose;
  return file_sync_for(*type, running_kernel_release());
}

std::expected<void, std::error_code> FileSyncRule::flush_before_close(File& file) const {
  if (for_file(file) == FileSync::leftToCaller) return {};
  return file.sync();
}

struct FlushScope::Held {
  fs::path folder;  // as the run named it, for the failure
  FileSystemHandle handle;
  // Held from before the run's first write, on a file system whose flush
  // reports every failure: files there may be left to flush().
  bool reports_for_files = false;
};

FlushScope::FlushScope() = default;
FlushScope::FlushScope(FlushScope&&) noexcept = default;
FlushScope& FlushScope::operator=(FlushScope&&) noexcept = default;
FlushScope::~FlushScope() = default;

std::expected<FlushScope, FlushFailure> FlushScope::hold(std::span<const fs::path> folders) {
  FlushScope scope;
  for (const fs::path& folder : folders) {
    if (auto held = scope.hold_one(folder, true); !held) return std::unexpected(std::move(held.error()));
  }
  return scope;
}

std::expected<void, FlushFailure> FlushScope::add(const fs::path& folder) { return hold_one(folder, false); }

std::expected<void, FlushFailure> FlushScope::hold_one(const fs::path& folder, bool before_first_write) {
  auto opened = open_folder_or_above(folder);
  if (!opened) return std::unexpected(FlushFailure{folder, opened.error()});
  const dev_t device = opened->device();
  if (std::ranges::any_of(held_, [&](const Held& held) { return held.handle.device() == device; })) return {};
  bool reports = false;
  if (before_first_write) {
    const auto file_sync = opened->file_sync();
    if (!file_sync) return std::unexpected(FlushFailure{folder, file_sync.error()});
    reports = *file_sync == FileSync::leftToCaller;
  }
  held_.push_back(Held{folder, std::move(*opened), reports});
  return {};
}

FileSyncRule FlushScope::file_sync_rule() const {
  std::vector<std::uint64_t> reporting;
  for (const Held& held : held_) {
    if (held.reports_for_files) reporting.push_back(static_cast<std::uint64_t>(held.handle.device()));
  }
  FileSyncRule rule;
  rule.way_ = FileSyncRule::Way::byFileSystem;
  rule.reporting_ = std::make_shared<const std::vector<std::uint64_t>>(std::move(reporting));
  return rule;
}

std::expected<void, FlushFailure> FlushScope::flush() {
  for (Held& held : held_) {
    // syncfs writes back every dirty file of the file system and commits its
    // journal (renames included), whichever way the files took: the names,
    // the renames and the folders are flushed here alone.
    //
    // On the file systems the rule trusts, held from before the first write,
    // it also reports a write-back failure met there since this handle was
    // opened, seen by another flush or not: the writers left their files to
    // it. Elsewhere (see the top of the header) each file the run wrote was
    // flushed through the handle that wrote it, which reported that file's
    // own failure. What the run did not write itself (a file kept from a
    // cut-off run, the files another program wrote) is flushed here all the
    // same; there, a failure of it that another flush saw first goes
    // unnoticed.
    if (auto synced = held.handle.sync(); !synced) return std::unexpected(FlushFailure{held.folder, synced.error()});
  }
  return {};
}

std::expected<void, std::error_code> inject_seen_write_back_failure(const fs::path& folder, std::error_code error) {
  auto opened = open_folder_or_above(folder);
  if (!opened) return std::unexpected(opened.error());
  detail::record_write_back_failure(opened->device(), error);
  return {};
}

std::expected<void, std::error_code> inject_file_system_type(const fs::path& folder, std::optional<long> type) {
  auto opened = open_folder_or_above(folder);
  if (!opened) return std::unexpected(opened.error());
  detail::record_file_system_type(opened->device(), type);
  return {};
}

}  // namespace quorvane::platform
