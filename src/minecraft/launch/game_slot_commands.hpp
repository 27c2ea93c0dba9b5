#pragma once
// The two short commands about the running game: stop it, and tell whether it
// still runs. Both report the player back in the launcher.

#include <chrono>

#include "concurrency/deferred.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::launch {

// How long a stopped game has to end by itself before it is killed.
inline constexpr std::chrono::seconds kGameStopGrace{5};

// The stop, in two halves. This one, quick, takes the recorded game out of the
// slot. The rest asks the game to end (SIGTERM to its process group, so it can
// save its world), kills it (SIGKILL) when it is still there after the grace
// period, waits as well for a game that another stop is ending, then reports
// the player back in the launcher: it may last twice the grace period. Until
// the game has ended the running check answers true at once and the work that
// changes the game's files waits. Stopping when nothing runs is not an error.
concurrency::Deferred<minecraft::MinecraftResult<void>> begin_stop_main_instance(const Services& services);

// Both halves of the stop on the calling thread.
minecraft::MinecraftResult<void> stop_main_instance(const Services& services);

// Whether the recorded game still runs; a game found ended leaves the slot.
minecraft::MinecraftResult<bool> is_main_instance_running(const Services& services);

}  // namespace quorvane::launch
