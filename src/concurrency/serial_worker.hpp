#pragma once
// A worker that runs jobs one at a time, in order, on one thread of its own:
// where the page's immediate commands run (never the window's thread, so a
// slow disk does not freeze it).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane::concurrency {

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

}  // namespace quorvane::concurrency
