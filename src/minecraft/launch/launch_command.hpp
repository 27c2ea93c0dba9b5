#pragma once
// The play button: announce the launch, load the main instance, fetch the
// server's modpack manifest, put the player's own mods beside the modpack,
// prepare the launch and start the game.

#include "documents/command_arguments.hpp"
#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::launch {

// Refused at once, before any stage is reported or any file is touched, while
// a game runs. Any later failure reports the player back in the launcher.
minecraft::MinecraftResult<documents::LaunchResult> launch_main_instance(const Services& services,
                                                                         documents::LaunchPreparationRequest request);

}  // namespace quorvane::launch
