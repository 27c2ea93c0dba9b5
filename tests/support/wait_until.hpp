#pragma once
// Waiting in a test for what the code does by itself, in the background or in
// another process: every wait has an end.

#include <chrono>
#include <thread>

namespace quorvane::testing {

// Whether `done` holds within `limit`, tried every `step`.
template <class Done>
bool wait_until(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace quorvane::testing
