#pragma once
// The opening every game-side command on the main instance shares: the data
// folders and configuration files, the paths, and the main instance, which
// must be the Forge 1.20.1 instance.

#include "errors/minecraft_error.hpp"
#include "services/services.hpp"
#include "storage/config_files.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

struct MainInstance {
  storage::LauncherPaths paths;
  storage::InstanceConfig instance;
};

// initialize_launcher_storage then resolve_directory_layout; a storage
// failure becomes `storageError`. For the commands that need the data folders
// but not the instance.
MinecraftResult<storage::LauncherPaths> open_launcher_storage(const Services& services);

// The loader "forge" and the Minecraft version "1.20.1", both exact
// (`unsupportedInstance`).
MinecraftResult<void> check_forge_instance_compatibility(const storage::InstanceConfig& instance);

// initialize_launcher_storage (which loads or creates the main instance) and
// resolve_directory_layout, then the check above.
MinecraftResult<MainInstance> load_main_instance(const Services& services);

}  // namespace quorvane::minecraft
