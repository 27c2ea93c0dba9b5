#include "storage/data_root_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace quorvane::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;

class DataRootLockTest : public ::testing::Test {
 protected:
  DataRootLockTest() { fs::create_directories(paths.root); }

  // Whether another holder (another open of the lock file, as another
  // process would make) could take the file lock now.
  bool file_is_free() const { return platform::FileLock::try_acquire(paths.root / ".test.lock").has_value(); }

  TempFolder tmp;
  LauncherPaths paths = launcher_paths_under(tmp.path());
  DataRootLockFile lock{".test.lock"};
};

// A thread that already holds the lock may take it again at once, whichever
// way, even with no time to wait; the file stays locked until the outermost
// hold ends.
TEST_F(DataRootLockTest, ANestedHoldIsGrantedAtOnceAndTheFileIsKeptUntilTheOutermostEnds) {
  {
    auto outer = DataRootLock::acquire_within(lock, paths, 0ms);
    ASSERT_TRUE(outer) << outer.error().message();
    EXPECT_FALSE(file_is_free());
    {
      auto nested = DataRootLock::acquire_within(lock, paths, 0ms);
      ASSERT_TRUE(nested) << nested.error().message();
      const std::lock_guard thread_part(lock.thread_mutex());
      auto innermost = DataRootLock::acquire_within(lock, paths, 0ms);
      ASSERT_TRUE(innermost) << innermost.error().message();
    }
    EXPECT_FALSE(file_is_free());
  }
  EXPECT_TRUE(file_is_free());
}

// A pinned lock keeps the other processes out after this process's last hold
// ends, while the threads of this process go on taking it; each data root
// keeps its own pin, and the hold that unpins lets the file go as it ends.
TEST_F(DataRootLockTest, APinKeepsOtherProcessesOutBetweenHoldsUntilAHoldUnpinsIt) {
  TempFolder other_tmp;
  const LauncherPaths other = launcher_paths_under(other_tmp.path());
  fs::create_directories(other.root);
  const auto other_is_free = [&] { return platform::FileLock::try_acquire(other.root / ".test.lock").has_value(); };
  {
    auto held = DataRootLock::acquire_within(lock, paths, 0ms);
    ASSERT_TRUE(held);
    held->pin();
  }
  EXPECT_FALSE(file_is_free());
  std::thread([&] {
    auto again = DataRootLock::acquire_within(lock, paths, 0ms);
    EXPECT_TRUE(again) << "a thread of this process waits for the file this process keeps";
  }).join();
  EXPECT_FALSE(file_is_free());
  {
    auto elsewhere = DataRootLock::acquire_within(lock, other, 0ms);
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(other_is_free());
  }
  EXPECT_TRUE(other_is_free());
  {
    auto held = DataRootLock::acquire_within(lock, paths, 0ms);
    ASSERT_TRUE(held);
    held->unpin();
    EXPECT_FALSE(file_is_free());
  }
  EXPECT_TRUE(file_is_free());
}

// Another thread of this process waits its limit and no longer, without
// taking the lock from its holder, and gets the lock once it is released.
TEST_F(DataRootLockTest, AnotherThreadWaitsNoLongerThanItsLimitThenGetsTheReleasedLock) {
  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    const auto held = DataRootLock::acquire_within(lock, paths, 0ms);
    EXPECT_TRUE(held);
    holding.set_value();
    release.get_future().wait();
  });
  holding.get_future().wait();

  const auto start = std::chrono::steady_clock::now();
  // Let go in the thread that took it, if it ever did.
  auto waited = std::async(std::launch::async, [&] {
    auto held = DataRootLock::acquire_within(lock, paths, 200ms);
    return held ? std::error_code() : held.error();
  });
  ASSERT_EQ(waited.wait_for(30s), std::future_status::ready) << "the wait had no end";
  EXPECT_EQ(waited.get(), std::errc::timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_FALSE(file_is_free());

  // The thread part alone waits for the holder too.
  auto thread_part = std::async(std::launch::async, [&] { const std::lock_guard held(lock.thread_mutex()); });
  EXPECT_EQ(thread_part.wait_for(100ms), std::future_status::timeout);

  auto granted = std::async(std::launch::async, [&] { return DataRootLock::acquire_within(lock, paths, 30s).has_value(); });
  release.set_value();
  holder.join();
  EXPECT_TRUE(granted.get());
  thread_part.get();
  EXPECT_TRUE(file_is_free());
}

// Threads taking the lock in every way at once each see what the previous
// holder left: nothing written under the lock is lost, and a run under the
// thread checker finds no race in the lock itself.
TEST_F(DataRootLockTest, ThreadsTakingItInEveryWayAtOnceNeverOverlap) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  int guarded = 0;  // written only under the lock
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        switch ((t + round) % 3) {
          case 0: {
            auto held = DataRootLock::acquire_within(lock, paths, 60s);
            ASSERT_TRUE(held) << held.error().message();
            ++guarded;
            break;
          }
          case 1: {
            // Tried without waiting until it is had, nested under the thread part.
            for (;;) {
              auto held = DataRootLock::acquire_within(lock, paths, 0ms);
              if (!held) {
                std::this_thread::yield();
                continue;
              }
              const std::lock_guard nested(lock.thread_mutex());
              ++guarded;
              break;
            }
            break;
          }
          default: {
            const std::lock_guard held(lock.thread_mutex());
            ++guarded;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(guarded, kThreads * kRounds);
  EXPECT_TRUE(file_is_free());
}

}  // namespace
}  // namespace quorvane::storage
