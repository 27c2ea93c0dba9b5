#pragma once
// Whether the main instance's modpack is complete: the server's manifest
// against the folder `mods`. Changes nothing in `mods`.

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::minecraft {

MinecraftResult<documents::ModpackState> check_main_instance_modpack_state(const Services& services);

}  // namespace quorvane::minecraft
