#pragma once
// The bounded job runner of the per-file pools: runs a list of jobs with at
// most `limit` of them at once, starting them in list order. The first
// failure wins and is the run's result; no job starts after it, and the jobs
// still running are either asked to stop (their stop token) or left to finish,
// as the caller chooses. A stop of the caller's own token ends the run too.
// The calling thread waits for the run and works as one of its workers; the
// others are threads of the run's own, never one per job.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::concurrency {

enum class StopPolicy {
  StopRunning,       // the running jobs see their stop token requested and end at their next check
  LetRunningFinish,  // the running jobs run to their end; what they return is dropped
};

struct JobRunOptions {
  // At most this many jobs at once; 0 counts as 1.
  std::size_t limit = 1;
  StopPolicy policy = StopPolicy::StopRunning;
  // The caller's stop: no job starts any more and the running ones are asked
  // to stop, whatever the policy.
  std::stop_token stop;
};

// Why a run ended without a job's own error: a job threw, or the caller's stop
// came before every job had run.
struct AbnormalEnd {
  enum class Cause { Threw, Stopped };
  Cause cause = Cause::Threw;
  // The exception's text, or why the run stopped.
  std::string description;
};

template <class E>
using Job = std::move_only_function<std::expected<void, E>(std::stop_token)>;

namespace detail {

// How a run ended, told by the index of the job that decided it.
struct RunEnd {
  enum class Kind { Completed, Failed, Threw, Stopped };
  Kind kind = Kind::Completed;
  std::size_t index = 0;    // the failing job (Failed)
  std::string description;  // Threw and Stopped
};

// Runs `run_one(i, token)` for i = 0 .. count - 1 under the rules above; it
// returns false when job i failed (and has kept its error).
RunEnd run_indexed_jobs(std::size_t count, const JobRunOptions& options,
                        const std::function<bool(std::size_t, std::stop_token)>& run_one);

}  // namespace detail

// Runs the jobs and returns the first failure, or success when every job
// succeeded. A job that throws, and a run stopped by the caller before all its
// jobs succeeded, give `abnormal_end(AbnormalEnd)` as the error.
template <class E, class AbnormalEndToError>
std::expected<void, E> run_jobs(std::vector<Job<E>> jobs, const JobRunOptions& options,
                                AbnormalEndToError&& abnormal_end) {
  // Only the jobs that failed keep their error (a run of thousands of jobs
  // that succeed allocates nothing per job); read after every worker has ended.
  std::mutex errors_mutex;
  std::map<std::size_t, E> errors;
  const detail::RunEnd end =
      detail::run_indexed_jobs(jobs.size(), options, [&](std::size_t index, std::stop_token token) {
        std::expected<void, E> outcome = jobs[index](std::move(token));
        if (outcome) return true;
        std::lock_guard lock(errors_mutex);
        errors.emplace(index, std::move(outcome.error()));
        return false;
      });
  switch (end.kind) {
    case detail::RunEnd::Kind::Completed:
      return {};
    case detail::RunEnd::Kind::Failed:
      return std::unexpected(std::move(errors.at(end.index)));
    case detail::RunEnd::Kind::Threw:
      return std::unexpected(abnormal_end(AbnormalEnd{AbnormalEnd::Cause::Threw, end.description}));
    case detail::RunEnd::Kind::Stopped:
      break;
  }
  return std::unexpected(abnormal_end(AbnormalEnd{AbnormalEnd::Cause::Stopped, end.description}));
}

}  // namespace quorvane::concurrency
