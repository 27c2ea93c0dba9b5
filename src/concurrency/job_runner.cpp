#include "concurrency/job_runner.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvane::concurrency::detail {
namespace {

constexpr const char* kStoppedText = "tache annulee";
constexpr const char* kUnknownExceptionText = "exception inconnue";

// The shared state of one run: the next job to start and what ended the run.
class Run {
 public:
  Run(std::size_t count, const JobRunOptions& options,
      const std::function<bool(std::size_t, std::stop_token)>& run_one)
      : count_(count), options_(options), run_one_(run_one) {}

  // One worker: takes the next job in list order until none is left or the
  // run has ended.
  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        if (end_ || next_ >= count_) return;
        if (options_.stop.stop_requested()) {
          end_ = RunEnd{RunEnd::Kind::Stopped, next_, kStoppedText};
          return;
        }
        index = next_++;
      }
      std::optional<RunEnd> failure;
      try {
        if (!run_one_(index, running_.get_token())) failure = RunEnd{RunEnd::Kind::Failed, index, {}};
      } catch (const std::exception& error) {
        failure = RunEnd{RunEnd::Kind::Threw, index, error.what()};
      } catch (...) {
        failure = RunEnd{RunEnd::Kind::Threw, index, kUnknownExceptionText};
      }
      if (failure) record(std::move(*failure));
    }
  }

  void stop_running() { running_.request_stop(); }

  // Read once every worker has ended.
  RunEnd result() const { return end_.value_or(RunEnd{}); }

 private:
  void record(RunEnd failure) {
    {
      std::lock_guard lock(mutex_);
      if (end_) return;  // only the first failure counts
      // A job that fails once the caller has stopped the run most likely
      // failed because of that stop.
      if (options_.stop.stop_requested()) failure = RunEnd{RunEnd::Kind::Stopped, failure.index, kStoppedText};
      end_ = std::move(failure);
    }
    if (options_.policy == StopPolicy::StopRunning) running_.request_stop();
  }

  const std::size_t count_;
  const JobRunOptions& options_;
  const std::function<bool(std::size_t, std::stop_token)>& run_one_;
  // The token every job gets: requested by the first failure (StopRunning) or
  // by the caller's stop.
  std::stop_source running_;
  std::mutex mutex_;
  std::size_t next_ = 0;
  std::optional<RunEnd> end_;
};

}  // namespace

RunEnd run_indexed_jobs(std::size_t count, const JobRunOptions& options,
                        const std::function<bool(std::size_t, std::stop_token)>& run_one) {
  if (count == 0) return {};
  Run run(count, options, run_one);
  std::stop_callback forward_stop(options.stop, [&run] { run.stop_running(); });
  const std::size_t workers = std::min(count, std::max<std::size_t>(options.limit, 1));
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
      try {
        helpers.emplace_back([&run] { run.work(); });
      } catch (const std::system_error&) {
        break;  // no more threads now: the run goes on with fewer at once
      }
    }
    run.work();
  }  // every helper has ended here
  return run.result();
}

}  // namespace quorvane::concurrency::detail
