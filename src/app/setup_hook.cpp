#include "app/setup_hook.hpp"

namespace quorvane::app {

// The presence manager is wired in here by its own subsystem; until then the
// launcher starts without Discord presence.
void run_setup_hook() {}

void shut_down_presence() {}

}  // namespace quorvane::app
