/*
 * Counts a task before its detached thread exists and uncounts it once the task is destroyed, so
 * the destructor's wait covers it throughout.
 */
#include "concurrency/task_threads.hpp"

#include <thread>

namespace quorvane::concurrency {

TaskThreads::~TaskThreads() {
  std::unique_lock lock(count_->mutex);
  count_->ended.wait(lock, [this] { return count_->running == 0; });
}

void TaskThreads::start(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  try {
    std::thread([count = count_, task = std::move(task)]() mutable {
      task();
      task = nullptr;  // what the task holds is released before it counts as ended
      std::lock_guard lock(count->mutex);
      if (--count->running == 0) count->ended.notify_all();
    }).detach();
  } catch (...) {
    // No thread will count this task out, so without this the destructor would wait for ever.
    std::lock_guard lock(count_->mutex);
    --count_->running;
    throw;
  }
}

}  // namespace quorvane::concurrency
