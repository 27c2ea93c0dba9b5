#pragma once
// The two short commands about the running game: stop it, and tell whether it
// still runs. Both report the player back in the launcher.

#include <chrono>

#include "minecraft/errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::launch {

// How long a stopped game has to end by itself before it is killed.
inline constexpr std::chrono::seconds kGameStopGrace{5};

// Asks the recorded game to end (SIGTERM to its process group, so it can save
// its world), kills it (SIGKILL) when it is still there after the grace
// period, and empties the slot. Stopping when nothing runs is not an error.
minecraft::MinecraftResult<void> stop_main_instance(const Services& services);

// Whether the recorded game still runs; a game found ended leaves the slot.
minecraft::MinecraftResult<bool> is_main_instance_running(const Services& services);

}  // namespace quorvane::launch
