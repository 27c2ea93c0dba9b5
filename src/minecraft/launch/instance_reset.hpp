#pragma once
// The reset of the main instance: the game folder emptied except the entries
// the player keeps, then the whole environment installed again in a fixed
// order (Java, the vanilla files, Forge, the modpack), every step run even
// when what it installs is already there.

#include <optional>

#include "documents/command_arguments.hpp"
#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::launch {

// Refused while a game runs (it reads the folder being emptied). The stored
// Forge version is checked before anything is deleted. Stops at the first
// failing step; nothing done before is undone.
minecraft::MinecraftResult<documents::MainInstanceResetReport> reset_main_instance(
    const Services& services, std::optional<documents::MainInstanceResetOptions> options);

}  // namespace quorvane::launch
