#include "concurrency/stoppable_sleep.hpp"

#include <condition_variable>
#include <mutex>

namespace quorvane::concurrency {

bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing notifies: the wait ends when the time is up or on the stop request.
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace quorvane::concurrency
