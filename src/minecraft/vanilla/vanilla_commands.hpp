#pragma once
// The two vanilla commands of the main instance: the base alone (never called
// by the page) and the dependencies (the base, the libraries and natives, the
// asset objects). Each waits for the game-side work lock, so two installs, or
// an install and another change of the instance, never work at once; neither
// runs while the game does.

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::minecraft {

MinecraftResult<documents::VanillaBaseInstallResult> install_main_instance_vanilla_base(const Services& services);

MinecraftResult<documents::VanillaDependenciesResult> install_main_instance_vanilla_dependencies(
    const Services& services);

}  // namespace quorvane::minecraft
