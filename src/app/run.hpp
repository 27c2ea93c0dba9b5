#pragma once
// The launcher's start-up and run.

namespace quorvane::app {

// Builds the application context on a thread with an 8 MiB stack, opens the
// window `main` with the page, runs the setup hook, then serves the window
// until it closes; the process ends inside: status 0 when the window has
// closed, 101 after a broken start-up (one line on standard error).
[[noreturn]] void run();

}  // namespace quorvane::app
