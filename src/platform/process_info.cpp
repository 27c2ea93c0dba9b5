#include "platform/process_info.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace quorvane::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_exists(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  // Signal 0 only checks: EPERM still means someone has that id.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void name_current_thread(std::string_view name) {
  std::string shortened(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

std::optional<unsigned> usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A mask wider than cpu_set_t (over 1024 processors) fails above; the
  // machine's count is then the best answer left.
  const unsigned machine = std::thread::hardware_concurrency();
  if (machine == 0) return std::nullopt;
  return machine;
}

}  // namespace quorvane::platform
