#include "concurrency/job_runner.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::concurrency {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Result = std::expected<void, std::string>;

// Where jobs say that they started and wait to be let go.
class Board {
 public:
  void started(std::size_t index) {
    std::lock_guard lock(mutex_);
    started_.push_back(index);
    changed_.notify_all();
  }
  // Waits until the test releases the job, or until its stop token is
  // requested (or a long time passed, so a broken runner fails the test
  // instead of hanging it); true when released.
  bool wait_release(std::size_t index, std::stop_token token) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, token, 10s, [&] { return released_.contains(index); });
  }
  void release(std::size_t index) {
    std::lock_guard lock(mutex_);
    released_.insert(index);
    changed_.notify_all();
  }
  // The jobs started so far, once at least `count` have (or after a long wait).
  std::vector<std::size_t> wait_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
    return started_;
  }
  std::vector<std::size_t> started_jobs() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::size_t> started_;
  std::set<std::size_t> released_;
};

std::string describe(const AbnormalEnd& end) {
  return std::string(end.cause == AbnormalEnd::Cause::Threw ? "threw: " : "stopped: ") + end.description;
}

Result run(std::vector<Job<std::string>> jobs, JobRunOptions options) {
  return run_jobs(std::move(jobs), options, describe);
}

// Runs the jobs on a thread of the test's own, so the test can steer them.
class BackgroundRun {
 public:
  BackgroundRun(std::vector<Job<std::string>> jobs, JobRunOptions options)
      : thread_([this, jobs = std::move(jobs), options]() mutable { result_ = run(std::move(jobs), options); }) {}
  Result result() {
    thread_.join();
    return *result_;
  }

 private:
  std::optional<Result> result_;
  std::jthread thread_;
};

// The first jobs start side by side, so either may note its start first; the
// order that matters is the one in which later jobs take the freed places.
std::vector<std::size_t> first_two_sorted(std::vector<std::size_t> started) {
  if (started.size() >= 2 && started[0] > started[1]) std::swap(started[0], started[1]);
  return started;
}

TEST(JobRunner, StartsJobsInListOrderAsRunningOnesEnd) {
  Board board;
  std::vector<Job<std::string>> jobs;
  for (std::size_t i = 0; i < 5; ++i) {
    jobs.push_back([&board, i](std::stop_token token) -> Result {
      board.started(i);
      if (!board.wait_release(i, token)) return std::unexpected("stopped " + std::to_string(i));
      return {};
    });
  }
  BackgroundRun running(std::move(jobs), JobRunOptions{.limit = 2});
  EXPECT_THAT(first_two_sorted(board.wait_started(2)), ElementsAre(0, 1));
  board.release(1);
  EXPECT_THAT(first_two_sorted(board.wait_started(3)), ElementsAre(0, 1, 2));
  board.release(0);
  EXPECT_THAT(first_two_sorted(board.wait_started(4)), ElementsAre(0, 1, 2, 3));
  for (std::size_t i = 2; i < 5; ++i) board.release(i);
  EXPECT_TRUE(running.result());
  EXPECT_THAT(first_two_sorted(board.started_jobs()), ElementsAre(0, 1, 2, 3, 4));
}

TEST(JobRunner, NeverRunsMoreThanTheLimitAndRunsEveryJobOnce) {
  struct Case {
    std::size_t limit;
    std::size_t jobs;
    std::size_t reached;  // the most jobs at once
  };
  for (const Case& c : {Case{1, 20, 1}, Case{0, 5, 1}, Case{3, 30, 3}, Case{8, 40, 8}, Case{24, 5, 5}}) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", " << c.jobs << " jobs");
    std::atomic<std::size_t> in_flight{0};
    std::atomic<std::size_t> most{0};
    std::vector<std::atomic<int>> runs(c.jobs);
    std::vector<Job<std::string>> jobs;
    for (std::size_t i = 0; i < c.jobs; ++i) {
      jobs.push_back([&, i](std::stop_token) -> Result {
        const std::size_t now = ++in_flight;
        std::size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++runs[i];
        // The first wave waits for each other, so the limit is reached.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (i < c.reached && in_flight.load() < c.reached && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::yield();
        }
        std::this_thread::sleep_for(1ms);
        --in_flight;
        return {};
      });
    }
    EXPECT_TRUE(run(std::move(jobs), JobRunOptions{.limit = c.limit}));
    EXPECT_EQ(most.load(), c.reached);
    for (std::size_t i = 0; i < c.jobs; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }
  EXPECT_TRUE(run({}, JobRunOptions{.limit = 4}));
}

TEST(JobRunner, FirstFailureStopsTheRunningJobsAndStartsNoMore) {
  Board board;
  std::atomic<int> saw_stop{0};
  std::vector<Job<std::string>> jobs;
  for (std::size_t i = 0; i < 6; ++i) {
    jobs.push_back([&, i](std::stop_token token) -> Result {
      board.started(i);
      if (i == 2) {
        board.wait_started(3);  // both others are running
        return std::unexpected("job 2 failed");
      }
      if (!board.wait_release(i, token)) {
        if (token.stop_requested()) ++saw_stop;
        return std::unexpected("job " + std::to_string(i) + " stopped");
      }
      return {};
    });
  }
  Result result = run(std::move(jobs), JobRunOptions{.limit = 3, .policy = StopPolicy::StopRunning});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "job 2 failed");
  EXPECT_EQ(saw_stop.load(), 2);
  EXPECT_THAT(board.started_jobs(), ::testing::UnorderedElementsAre(0, 1, 2));
}

TEST(JobRunner, FirstFailureLetsTheRunningJobsFinishAndStartsNoMore) {
  Board board;
  std::atomic<bool> failed{false};
  std::atomic<int> finished{0};
  std::atomic<int> saw_stop{0};
  std::vector<Job<std::string>> jobs;
  for (std::size_t i = 0; i < 6; ++i) {
    jobs.push_back([&, i](std::stop_token token) -> Result {
      board.started(i);
      if (i == 1) {
        board.wait_started(2);
        failed = true;
        return std::unexpected("job 1 failed");
      }
      // Job 0 is still running when job 1 fails; it ends a while later,
      // unasked, and its own failure is not looked at.
      while (!failed) std::this_thread::yield();
      std::this_thread::sleep_for(200ms);
      if (token.stop_requested()) ++saw_stop;
      ++finished;
      return std::unexpected("job " + std::to_string(i) + " failed later");
    });
  }
  Result result = run(std::move(jobs), JobRunOptions{.limit = 2, .policy = StopPolicy::LetRunningFinish});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "job 1 failed");
  EXPECT_EQ(finished.load(), 1);
  EXPECT_EQ(saw_stop.load(), 0);
  // Jobs 0 and 1 are taken in order but start side by side: either may note
  // its start first.
  EXPECT_THAT(board.started_jobs(), ::testing::UnorderedElementsAre(0, 1));
}

TEST(JobRunner, AThrowingJobEndsTheRunWithOneError) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string error;
  };
  const Case cases[] = {
      {"std exception", [] { throw std::runtime_error("disque plein"); }, "threw: disque plein"},
      {"anything else", [] { throw 42; }, "threw: exception inconnue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> started{0};
    std::vector<Job<std::string>> jobs;
    for (std::size_t i = 0; i < 4; ++i) {
      jobs.push_back([&, i](std::stop_token) -> Result {
        ++started;
        if (i == 0) c.thrower();
        return {};
      });
    }
    Result result = run(std::move(jobs), JobRunOptions{.limit = 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(started.load(), 1);
  }
}

TEST(JobRunner, TheCallersStopEndsEverything) {
  for (StopPolicy policy : {StopPolicy::StopRunning, StopPolicy::LetRunningFinish}) {
    Board board;
    std::atomic<int> saw_stop{0};
    std::vector<Job<std::string>> jobs;
    for (std::size_t i = 0; i < 8; ++i) {
      jobs.push_back([&, i](std::stop_token token) -> Result {
        board.started(i);
        if (board.wait_release(i, token)) return {};
        if (token.stop_requested()) ++saw_stop;
        return std::unexpected("job " + std::to_string(i) + " interrupted");
      });
    }
    std::stop_source caller;
    BackgroundRun running(std::move(jobs), JobRunOptions{.limit = 2, .policy = policy, .stop = caller.get_token()});
    board.wait_started(2);
    caller.request_stop();
    Result result = running.result();
    ASSERT_FALSE(result);
    // The jobs' own errors, caused by the stop, are not the run's.
    EXPECT_EQ(result.error(), "stopped: tache annulee");
    EXPECT_EQ(saw_stop.load(), 2);
    EXPECT_THAT(board.started_jobs(), ::testing::UnorderedElementsAre(0, 1));
  }

  // Stopped before it began: no job starts.
  std::stop_source caller;
  caller.request_stop();
  std::atomic<int> started{0};
  std::vector<Job<std::string>> jobs;
  jobs.push_back([&](std::stop_token) -> Result {
    ++started;
    return {};
  });
  Result result = run(std::move(jobs), JobRunOptions{.limit = 4, .stop = caller.get_token()});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "stopped: tache annulee");
  EXPECT_EQ(started.load(), 0);
}

}  // namespace
}  // namespace quorvane::concurrency
