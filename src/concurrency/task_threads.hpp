#pragma once
// Task threads: each task on a thread of its own, any number at once: where
// the page's long commands run.

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quorvane::concurrency {

// Starts each task on a thread of its own; any number may run at once. Ended
// threads are joined as new tasks start; the destructor joins the rest.
class TaskThreads {
 public:
  TaskThreads() = default;
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Throws std::system_error when no thread can be created.
  void start(std::move_only_function<void()> task);

 private:
  struct Slot {
    std::thread thread;
    bool done = false;
  };
  void join_finished();

  std::mutex mutex_;
  std::list<Slot> slots_;
};

}  // namespace quorvane::concurrency
