#include "platform/durable_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// The seam's failures, per file system: the last one injected and its number
// in the order of injection. A handle keeps the number of the last one it
// has reported, or that was there before it was opened.
struct InjectedFailure {
  std::uint64_t number = 0;
  std::error_code error;
};

struct InjectedFailures {
  std::mutex mutex;
  std::map<dev_t, InjectedFailure> by_device;
  std::uint64_t count = 0;
};

// Spares the lookup to every run that no test has injected anything into.
std::atomic<bool> any_injected{false};

InjectedFailures& injected_failures() {
  static InjectedFailures failures;
  return failures;
}

std::uint64_t injected_so_far(dev_t device) {
  if (!any_injected.load(std::memory_order_acquire)) return 0;
  InjectedFailures& failures = injected_failures();
  std::lock_guard lock(failures.mutex);
  const auto found = failures.by_device.find(device);
  return found == failures.by_device.end() ? 0 : found->second.number;
}

// The failure injected after the one numbered `seen`, if any; `seen` then moves past it.
std::optional<std::error_code> injected_since(dev_t device, std::uint64_t& seen) {
  if (!any_injected.load(std::memory_order_acquire)) return std::nullopt;
  InjectedFailures& failures = injected_failures();
  std::lock_guard lock(failures.mutex);
  const auto found = failures.by_device.find(device);
  if (found == failures.by_device.end() || found->second.number <= seen) return std::nullopt;
  seen = found->second.number;
  return found->second.error;
}

struct OpenedFolder {
  detail::UniqueFd fd;
  dev_t device = 0;
};

// `folder`, or the nearest folder above it when it does not exist yet: a
// folder created later lives on the file system of the one it is created in.
std::expected<OpenedFolder, std::error_code> open_folder_or_above(const fs::path& folder) {
  fs::path at = folder.empty() ? fs::path(".") : folder;
  for (;;) {
    detail::UniqueFd fd(::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_os_error());
      return OpenedFolder{std::move(fd), info.st_dev};
    }
    const std::error_code error = last_os_error();
    fs::path above = at.parent_path();
    if (above.empty()) above = ".";
    if (error != std::errc::no_such_file_or_directory || above == at) return std::unexpected(error);
    at = std::move(above);
  }
}

}  // namespace

struct FlushScope::Held {
  fs::path folder;  // as the run named it, for the failure
  detail::UniqueFd fd;
  dev_t device = 0;
  std::uint64_t injected_seen = 0;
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
  const dev_t device = opened->device;
  if (std::ranges::any_of(held_, [&](const Held& held) { return held.device == device; })) return {};
  held_.push_back(Held{folder, std::move(opened->fd), device, injected_so_far(device)});
  return {};
}

std::expected<void, FlushFailure> FlushScope::flush() {
  for (Held& held : held_) {
    // syncfs writes back every dirty file of the file system and commits its
    // journal (renames included). Since Linux 5.8 it also reports a write-back
    // failure met there since this handle was opened, seen by another flush
    // or not. Before 5.8 it reports none: the data is still handed to the
    // disk before anything vouches for it, so a cut-off run or a power cut
    // after the success leaves it in place, but a disk that failed to take it
    // goes unnoticed here, and the records vouch for it until a check by
    // hash finds the file wrong.
    if (::syncfs(held.fd.get()) != 0) return std::unexpected(FlushFailure{held.folder, last_os_error()});
    if (auto injected = injected_since(held.device, held.injected_seen)) {
      return std::unexpected(FlushFailure{held.folder, *injected});
    }
  }
  return {};
}

std::expected<void, std::error_code> inject_seen_write_back_failure(const fs::path& folder, std::error_code error) {
  auto opened = open_folder_or_above(folder);
  if (!opened) return std::unexpected(opened.error());
  InjectedFailures& failures = injected_failures();
  std::lock_guard lock(failures.mutex);
  failures.by_device[opened->device] = InjectedFailure{++failures.count, error};
  any_injected.store(true, std::memory_order_release);
  return {};
}

}  // namespace quorvane::platform
