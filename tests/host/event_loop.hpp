#pragma once
// Running a test's window until it closes, with a limit so a window that never
// closes fails its test instead of holding the whole run.

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>

namespace quorvane::testing {

// Runs `host`'s event loop until its windows close or `limit` has passed, and
// answers whether it ended by itself.
template <typename Host>
bool run_until_closed(Host& host, std::chrono::seconds limit) {
  bool timed_out = false;
  const guint guard = g_timeout_add_seconds(static_cast<guint>(limit.count()), [](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, &timed_out);
  host.run_event_loop();
  if (!timed_out) g_source_remove(guard);
  return !timed_out;
}

}  // namespace quorvane::testing
