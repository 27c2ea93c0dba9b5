/*
 * Feeds one thread from a mutex-guarded queue; shutdown sets a flag that refuses new jobs and
 * wakes the thread.
 */
#include "concurrency/serial_worker.hpp"

namespace quorvane::concurrency {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool SerialWorker::post(std::move_only_function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void SerialWorker::run() {
  for (;;) {
    std::move_only_function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Empty here means stopping_ is set, so the queued jobs run before the thread ends.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run unlocked, so a job may itself post.
    job();
  }
}

}  // namespace quorvane::concurrency
