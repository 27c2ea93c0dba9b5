/*
 * Checks both outcomes of an interruptible sleep: false once a stop has been requested, true when
 * the whole time has passed.
 */
#include "concurrency/stoppable_sleep.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace quorvane::concurrency {
namespace {

using namespace std::chrono_literals;

TEST(SleepUnlessStopped, AStopCutsTheWaitShort) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep_unless_stopped(60s, stop.get_token()));
  // 5s lies far above the stop at 50ms and far below the 60s asked for, so a slow machine passes
  // and an ignored stop fails.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Already stopped: no wait at all.
  EXPECT_FALSE(sleep_unless_stopped(60s, stop.get_token()));
}

TEST(SleepUnlessStopped, WaitsTheWholeTimeWithoutAStop) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sleep_unless_stopped(20ms, std::stop_token{}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

}  // namespace
}  // namespace quorvane::concurrency
