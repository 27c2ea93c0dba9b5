#pragma once
// Whether a process the test does not own runs, seen from outside.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/scratch.hpp"

namespace quorvane::testing {

// Running: neither gone nor only a zombie waiting for its parent (which, in a
// container, may never reap it).
inline bool process_runs(pid_t pid) {
  const std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
  const auto state_at = stat.rfind(") ");
  return !stat.empty() && (state_at == std::string::npos || stat[state_at + 2] != 'Z');
}

// True once the process no longer runs, looking for `seconds` at most.
inline bool ended_within_seconds(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    if (!process_runs(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace quorvane::testing
