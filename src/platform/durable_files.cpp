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

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// statfs's f_type of an overlay (OVERLAYFS_SUPER_MAGIC).
constexpr long kOverlayType = 0x794c7630;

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

// A folder's handle for flushing its file system, with the write-back seam's
// mark taken when it was opened: a flush through it reports what the seam
// injected after that, as the system does for a real failure.
class FileSystemHandle {
 public:
  FileSystemHandle(detail::UniqueFd fd, dev_t device)
      : fd_(std::move(fd)), device_(device), write_back_mark_(detail::write_back_mark()) {}

  dev_t device() const { return device_; }

  std::expected<FileSync, std::error_code> file_sync() const {
    struct statfs info {};
    if (::fstatfs(fd_.get(), &info) != 0) return std::unexpected(last_os_error());
    return file_sync_for(static_cast<long>(info.f_type), running_kernel_release());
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
  if (file_system_type == kOverlayType) return FileSync::beforeClose;
  const auto version = kernel_version(kernel_release);
  // A release that cannot be read is taken for an old one: the slower way
  // still reports every failure.
  if (!version || *version < std::pair{kReportingKernelMajor, kReportingKernelMinor}) return FileSync::beforeClose;
  return FileSync::leftToCaller;
}

struct FlushScope::Held {
  fs::path folder;  // as the run named it, for the failure
  FileSystemHandle handle;
  FileSync file_sync = FileSync::leftToCaller;
};

FlushScope::FlushScope() = default;
FlushScope::FlushScope(FlushScope&&) noexcept = default;
FlushScope& FlushScope::operator=(FlushScope&&) noexcept = default;
FlushScope::~FlushScope() = default;

std::expected<FlushScope, FlushFailure> FlushScope::hold(std::span<const fs::path> folders) {
  FlushScope scope;
  for (const fs::path& folder : folders) {
    if (auto added = scope.add(folder); !added) return std::unexpected(std::move(added.error()));
  }
  return scope;
}

std::expected<void, FlushFailure> FlushScope::add(const fs::path& folder) {
  auto opened = open_folder_or_above(folder);
  if (!opened) return std::unexpected(FlushFailure{folder, opened.error()});
  const dev_t device = opened->device();
  if (std::ranges::any_of(held_, [&](const Held& held) { return held.handle.device() == device; })) return {};
  const auto file_sync = opened->file_sync();
  if (!file_sync) return std::unexpected(FlushFailure{folder, file_sync.error()});
  held_.push_back(Held{folder, std::move(*opened), *file_sync});
  return {};
}

FileSync FlushScope::file_sync() const {
  const auto each_file = [](const Held& held) { return held.file_sync == FileSync::beforeClose; };
  return std::ranges::any_of(held_, each_file) ? FileSync::beforeClose : FileSync::leftToCaller;
}

std::expected<void, FlushFailure> FlushScope::flush() {
  for (Held& held : held_) {
    // syncfs writes back every dirty file of the file system and commits its
    // journal (renames included), in both ways: the names, the renames and
    // the folders are flushed here alone.
    //
    // Since Linux 5.8 it also reports a write-back failure met there since
    // this handle was opened, seen by another flush or not: on such a file
    // system (ext4, XFS, Btrfs, tmpfs...) the run's writers leave their files
    // to this one flush. Two cases cannot rely on it, and there the writers
    // flush each file through the handle that wrote it before closing it
    // (file_sync() is `beforeClose`), which reports that file's own failure:
    // - an overlay: its syncfs writes back the upper file system, but is not
    //   told when the files' data fails to reach the disk there (at most of
    //   the disk's own records, and only when no other flush saw that
    //   first);
    // - a kernel before 5.8: syncfs reports no write-back failure at all.
    // What the run did not write itself (a file kept from a cut-off run, the
    // files another program wrote) is flushed here all the same; on those
    // two, a failure of it that another flush saw first goes unnoticed.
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

}  // namespace quorvane::platform
