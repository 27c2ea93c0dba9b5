/*
 * Keeps an owner and a depth under a short inner mutex, which is not held while the caller owns
 * the lock.
 */
#include "concurrency/reentrant_timed_mutex.hpp"

#include <cstdio>
#include <cstdlib>

namespace quorvane::concurrency {

// Call with state_ held. As a wait predicate it also takes the lock, so a wait that ends true
// already owns it.
bool ReentrantTimedMutex::take_if_free(std::thread::id self) {
  if (depth_ != 0 && owner_ != self) return false;
  owner_ = self;
  ++depth_;
  return true;
}

void ReentrantTimedMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock state(state_);
  released_.wait(state, [&] { return take_if_free(self); });
}

bool ReentrantTimedMutex::try_lock() {
  const std::lock_guard state(state_);
  return take_if_free(std::this_thread::get_id());
}

bool ReentrantTimedMutex::try_lock_until(std::chrono::steady_clock::time_point deadline) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock state(state_);
  return released_.wait_until(state, deadline, [&] { return take_if_free(self); });
}

void ReentrantTimedMutex::unlock() {
  {
    const std::lock_guard state(state_);
    if constexpr (kReentrantMutexChecksUnlock) {
      if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
        std::fputs("[concurrency] a reentrant mutex was unlocked by a thread that does not hold it\n", stderr);
        std::abort();
      }
    }
    // After two takes the first unlock leaves depth 1 and the lock held; only the last one frees
    // it.
    if (--depth_ != 0) return;
    owner_ = std::thread::id();
  }
  // One is enough: a second waiter would find it taken.
  released_.notify_one();
}

}  // namespace quorvane::concurrency
