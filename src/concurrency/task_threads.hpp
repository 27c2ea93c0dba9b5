#pragma once
// Task threads: each task on a thread of its own, any number at once: where
// the page's long commands run.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane::concurrency {

// Starts each task on a thread of its own; any number may run at once. The
// threads are detached and count themselves out once their task, with
// everything it holds, is gone; the destructor waits for that count to reach
// zero. So a process that ends at once (the launcher when its window closes)
// leaves no ended thread behind waiting to be joined.
class TaskThreads {
 public:
  TaskThreads() = default;
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Throws std::system_error when no thread can be created.
  void start(std::move_only_function<void()> task);

 private:
  // Shared with the threads: the last of them may still be returning when
  // the destructor has seen the count reach zero.
  struct Count {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
  };
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

}  // namespace quorvane::concurrency
