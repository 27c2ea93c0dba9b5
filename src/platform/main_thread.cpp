#include "platform/main_thread.hpp"

#include <glib.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/handover_queue.hpp"

namespace quorvane::platform {
namespace {

// The tasks wait in a hand-over queue; the event loop only gets a wake-up
// per task. Never freed: a task still queued when the event loop has ended
// for good stays unrun.
HandoverQueue<std::function<void()>>& queue() {
  static auto* tasks = new HandoverQueue<std::function<void()>>;
  return *tasks;
}

gboolean run_next_task(gpointer) {
  std::optional<std::function<void()>> task = queue().take();
  if (!task) return G_SOURCE_REMOVE;
  try {
    (*task)();
  } catch (const std::exception& e) {
    diagnostics::write_diagnostic_line(std::string("[host] a task on the main thread failed: ") + e.what());
  } catch (...) {
    diagnostics::write_diagnostic_line("[host] a task on the main thread failed");
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  if (!task) return;
  queue().push(std::move(task));
  // One idle source per task, at default priority: it runs after the current
  // dispatch (never re-entering the caller), yet is not starved by redraws
  // the way a low-priority idle would be. Sources of one priority run in the
  // order they were added, so the queue is taken in order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_next_task, nullptr, nullptr);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace quorvane::platform
