#include "concurrency/reentrant_timed_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::concurrency {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether another thread could take the mutex now, without waiting.
bool free_for_another_thread(ReentrantTimedMutex& mutex) {
  return std::async(std::launch::async, [&] {
           if (!mutex.try_lock()) return false;
           mutex.unlock();
           return true;
         }).get();
}

// Its holder takes it again in every way at once, and it stays held until
// the last of its takes is undone.
TEST(ReentrantTimedMutex, NestedHoldsOfOneThreadEndWithTheOutermost) {
  ReentrantTimedMutex mutex;
  mutex.lock();
  mutex.lock();
  EXPECT_TRUE(mutex.try_lock());
  EXPECT_TRUE(mutex.try_lock_until(Clock::now()));  // no time to wait, none needed
  for (int held = 4; held > 1; --held) {
    mutex.unlock();
    EXPECT_FALSE(free_for_another_thread(mutex)) << (held - 1) << " takes still held";
  }
  mutex.unlock();
  EXPECT_TRUE(free_for_another_thread(mutex));
}

// Another thread's timed wait ends at its deadline while the holder keeps
// it, and succeeds once the holder lets go.
TEST(ReentrantTimedMutex, ATimedWaitEndsAtItsDeadlineAndSucceedsOnceReleased) {
  ReentrantTimedMutex mutex;
  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    const std::lock_guard held(mutex);
    holding.set_value();
    release.get_future().wait();
  });
  holding.get_future().wait();

  const auto start = Clock::now();
  auto timed_out = std::async(std::launch::async, [&] { return mutex.try_lock_until(Clock::now() + 100ms); });
  ASSERT_EQ(timed_out.wait_for(30s), std::future_status::ready) << "the wait had no end";
  EXPECT_FALSE(timed_out.get());
  EXPECT_GE(Clock::now() - start, 100ms);

  std::promise<void> waiting;
  auto granted = std::async(std::launch::async, [&] {
    waiting.set_value();
    const bool taken = mutex.try_lock_until(Clock::now() + 60s);
    if (taken) mutex.unlock();
    return taken;
  });
  waiting.get_future().wait();
  release.set_value();
  holder.join();
  ASSERT_EQ(granted.wait_for(30s), std::future_status::ready) << "the release did not wake the waiter";
  EXPECT_TRUE(granted.get());
  EXPECT_TRUE(free_for_another_thread(mutex));
}

// Threads taking it at once, in every way and nested, never hold it together:
// a count changed only under it stays exact.
TEST(ReentrantTimedMutex, ThreadsTakingItAtOnceKeepACountExact) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  ReentrantTimedMutex mutex;
  int count = 0;  // changed only under the mutex
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        switch ((t + round) % 3) {
          case 0: {
            const std::lock_guard held(mutex);
            const std::lock_guard nested(mutex);
            ++count;
            break;
          }
          case 1: {
            std::unique_lock held(mutex, Clock::now() + 60s);
            ASSERT_TRUE(held.owns_lock());
            ++count;
            break;
          }
          default: {
            while (!mutex.try_lock()) std::this_thread::yield();
            ++count;
            mutex.unlock();
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count, kThreads * kRounds);
  EXPECT_TRUE(free_for_another_thread(mutex));
}

// An unlock by a thread that holds nothing (the mutex free, or held by
// another thread) stops the program where the builds check it (debug and
// sanitizer builds; the release build does not look).
#if QUORVANE_REENTRANT_MUTEX_CHECKS_UNLOCK
TEST(ReentrantTimedMutexDeathTest, AnUnlockByAThreadThatDoesNotHoldItStopsTheProgram) {
  // The dying copy is a fresh program, not a fork of this threaded one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ReentrantTimedMutex mutex;
        mutex.unlock();
      },
      "does not hold it");
  EXPECT_DEATH(
      {
        ReentrantTimedMutex mutex;
        std::thread([&] { mutex.lock(); }).join();
        mutex.unlock();
      },
      "does not hold it");
}
#endif

}  // namespace
}  // namespace quorvane::concurrency
