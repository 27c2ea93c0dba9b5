#include "concurrency/task_threads.hpp"

#include <atomic>
#include <latch>
#include <memory>

#include <gtest/gtest.h>

namespace quorvane::concurrency {
namespace {

// Ending the owner waits for every task, and for what each task holds to be
// released; the tasks run side by side, none waits for another to start.
TEST(TaskThreads, EndingWaitsForEveryTaskAndWhatItHolds) {
  constexpr int kTasks = 8;
  std::atomic<int> finished{0};
  auto held = std::make_shared<int>(0);
  std::latch all_started(kTasks);
  {
    TaskThreads threads;
    for (int i = 0; i < kTasks; ++i) {
      threads.start([&, copy = held] {
        all_started.arrive_and_wait();  // only returns once all run at once
        finished.fetch_add(1);
      });
    }
  }
  EXPECT_EQ(finished.load(), kTasks);
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace quorvane::concurrency
