#include "platform/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace quorvane::platform {
namespace {

// The tasks themselves wait in a queue of our own, under a standard mutex;
// the event loop only gets a wake-up per task. What a posting thread wrote
// into a task is then visibly handed over to the main thread, whatever the
// toolkit's own locking does. Never freed: a task still queued when the
// event loop has ended for good stays unrun.
struct TaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

TaskQueue& queue() {
  static TaskQueue* tasks = new TaskQueue;
  return *tasks;
}

gboolean run_next_task(gpointer) {
  std::function<void()> task;
  {
    std::lock_guard lock(queue().mutex);
    if (queue().tasks.empty()) return G_SOURCE_REMOVE;
    task = std::move(queue().tasks.front());
    queue().tasks.pop_front();
  }
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[host] a task on the main thread failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[host] a task on the main thread failed\n");
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(queue().mutex);
    queue().tasks.push_back(std::move(task));
  }
  // One idle source per task, at default priority: it runs after the current
  // dispatch (never re-entering the caller), yet is not starved by redraws
  // the way a low-priority idle would be. Sources of one priority run in the
  // order they were added, so the queue is taken in order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_next_task, nullptr, nullptr);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace quorvane::platform
