#pragma once
// The start-up's two meeting points with the presence subsystem.

namespace quorvane::app {

class Dispatcher;  // app/dispatch.hpp

// Runs once on the main thread, right after the window `main` has been created
// and before the event loop serves the page's first request. It only asks for
// the presence setting to be read, in order with the page's commands that
// open the configuration files and never on the window's thread (another
// launcher may hold those files for a few seconds); the presence manager
// starts, and records "openingLauncher", once the setting has come. Until
// then it shows nothing, so a player who turned the presence off never sees
// it flash on.
void run_setup_hook(Dispatcher& dispatcher);

// Called when the application could not be built, before the fatal message.
void shut_down_presence();

}  // namespace quorvane::app
