#include "platform/write_back_seam.hpp"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>

namespace quorvane::platform::detail {

namespace {

struct InjectedFailure {
  std::uint64_t number = 0;  // in the order of injection, from 1
  std::error_code error;
};

struct InjectedFailures {
  std::mutex mutex;
  std::map<dev_t, InjectedFailure> by_device;
  // The number of the last failure injected anywhere: 0 in every run that no
  // test injects into, so that a check there is one atomic read.
  std::atomic<std::uint64_t> last{0};
};

InjectedFailures& injected_failures() {
  static InjectedFailures failures;
  return failures;
}

struct InjectedTypes {
  std::mutex mutex;
  std::map<dev_t, long> by_device;
  // Whether a type was ever given: false in every run that no test gives
  // one in, so that a look there is one atomic read.
  std::atomic<bool> any{false};
};

InjectedTypes& injected_types() {
  static InjectedTypes types;
  return types;
}

}  // namespace

std::uint64_t write_back_mark() { return injected_failures().last.load(std::memory_order_acquire); }

std::optional<std::error_code> write_back_failure_since(int fd, std::uint64_t& mark) {
  InjectedFailures& failures = injected_failures();
  if (failures.last.load(std::memory_order_acquire) <= mark) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  std::lock_guard lock(failures.mutex);
  const auto found = failures.by_device.find(info.st_dev);
  if (found == failures.by_device.end() || found->second.number <= mark) return std::nullopt;
  mark = found->second.number;
  return found->second.error;
}

void record_write_back_failure(dev_t device, std::error_code error) {
  InjectedFailures& failures = injected_failures();
  std::lock_guard lock(failures.mutex);
  const std::uint64_t number = failures.last.load(std::memory_order_relaxed) + 1;
  failures.by_device[device] = InjectedFailure{number, error};
  failures.last.store(number, std::memory_order_release);
}

std::optional<long> injected_file_system_type(dev_t device) {
  InjectedTypes& types = injected_types();
  if (!types.any.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(types.mutex);
  const auto found = types.by_device.find(device);
  if (found == types.by_device.end()) return std::nullopt;
  return found->second;
}

void record_file_system_type(dev_t device, std::optional<long> type) {
  InjectedTypes& types = injected_types();
  std::lock_guard lock(types.mutex);
  if (type) {
    types.by_device[device] = *type;
  } else {
    types.by_device.erase(device);
  }
  types.any.store(true, std::memory_order_release);
}

}  // namespace quorvane::platform::detail
