#pragma once
// A mutex that its holder may take again (each take matched by one unlock),
// with a wait that has an end. std::recursive_timed_mutex would do, but its
// timed wait goes through pthread_mutex_clocklock, which the thread checker
// does not see: every hold taken that way looked to it like no hold at all,
// and what the lock guards like a race. Here every wait is on a condition
// variable the checker follows.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane::concurrency {

// Whether an unlock by a thread that does not hold the mutex stops the
// program. Such an unlock would free the lock under its holder (or leave it
// held by nobody, for ever), a fault of the caller that shows up far away; the
// builds that look for faults stop at it: the debug builds, and the sanitizer
// builds, which are built with NDEBUG like the release and say so by defining
// QUORVANE_SANITIZED (scripts/sanitize.sh, the fuzz build): clang, which
// builds the fuzz targets, names no sanitizer by a macro of gcc's kind.
#if !defined(NDEBUG) || defined(QUORVANE_SANITIZED)
#define QUORVANE_REENTRANT_MUTEX_CHECKS_UNLOCK 1
#else
#define QUORVANE_REENTRANT_MUTEX_CHECKS_UNLOCK 0
#endif
inline constexpr bool kReentrantMutexChecksUnlock = QUORVANE_REENTRANT_MUTEX_CHECKS_UNLOCK;

class ReentrantTimedMutex {
 public:
  ReentrantTimedMutex() = default;
  ReentrantTimedMutex(const ReentrantTimedMutex&) = delete;
  ReentrantTimedMutex& operator=(const ReentrantTimedMutex&) = delete;

  // Waits as long as another thread holds it.
  void lock();
  bool try_lock();
  // Waits until `deadline` at most; false when another thread still holds it.
  bool try_lock_until(std::chrono::steady_clock::time_point deadline);
  // Only by the holding thread, once per take (checked where
  // kReentrantMutexChecksUnlock holds).
  void unlock();

 private:
  // Takes it when free or already this thread's; false otherwise.
  bool take_if_free(std::thread::id self);

  std::mutex state_;
  std::condition_variable released_;
  std::thread::id owner_;  // guarded by state_; none while free
  unsigned depth_ = 0;     // guarded by state_
};

}  // namespace quorvane::concurrency
