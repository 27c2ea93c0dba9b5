#pragma once
// The start-up's two meeting points with the presence subsystem.

#include "services/services.hpp"

namespace quorvane::app {

// Runs once on the main thread, right after the window `main` has been created
// and before the event loop serves the page's first request: reads the
// presence setting, starts the presence manager and records "openingLauncher".
void run_setup_hook(const Services& services);

// Called when the application could not be built, before the fatal message.
void shut_down_presence();

}  // namespace quorvane::app
