#pragma once
// Where commands run: immediate commands one after another on one serial
// worker (never the window's thread, so a slow disk does not freeze it), task
// commands each on a thread of their own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quorvane::app {

// Runs jobs one at a time, in the order given, on one thread. The destructor
// runs the jobs already queued, then joins.
class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // False when the worker is shutting down; the job is then not run.
  bool post(std::move_only_function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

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

}  // namespace quorvane::app
