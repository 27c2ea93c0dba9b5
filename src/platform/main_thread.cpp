#include "platform/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <utility>

namespace quorvane::platform {
namespace {

gboolean run_task(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[host] a task on the main thread failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[host] a task on the main thread failed\n");
  }
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  if (!task) return;
  // An idle source at default priority: it runs after the current dispatch
  // (never re-entering the caller), yet is not starved by redraws the way a
  // low-priority idle would be.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace quorvane::platform
