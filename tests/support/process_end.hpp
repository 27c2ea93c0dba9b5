#pragma once
// Whether a process the test does not own has ended, seen from outside.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/scratch.hpp"

namespace quorvane::testing {

// True once the process is gone or only a zombie waiting for its new parent
// (which, in a container, may never reap it).
inline bool ended_within_seconds(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    const std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    const auto state_at = stat.rfind(") ");
    if (stat.empty() || (state_at != std::string::npos && stat[state_at + 2] == 'Z')) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace quorvane::testing
