#pragma once
// Hands work to the GTK main thread, the one thread that may touch windows,
// web views and their requests. Task threads use it to answer the page and to
// drive a window from a long operation.

#include <functional>

namespace quorvane::platform {

// Queues `task` to run on the thread that runs the default main context (the
// GTK event loop). Callable from any thread, the main thread included; the
// task always runs later, never inside this call, and tasks posted from one
// thread run in the order they were posted. A task still queued when the
// event loop ends for good is dropped without running. Nothing thrown by a
// task leaves it: the failure is written as one diagnostic line.
void post_to_main_thread(std::function<void()> task);

// True on the thread that runs the event loop, while it runs (inside a task
// or a window's event): work meant for the main thread can be done in place.
bool on_main_thread();

}  // namespace quorvane::platform
