/*
 * Opens the launcher's storage for game-side commands, with storage failures mapped to Minecraft
 * errors, and checks that the main instance is the supported one before handing it out.
 */
#include "minecraft/instance/main_instance.hpp"

#include "errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::minecraft {

MinecraftResult<storage::LauncherPaths> open_launcher_storage(const Services& services) {
  // Initialisation runs before the layout is resolved, and its failure ends the call. The state it
  // returns is not used here.
  TRY(storage::initialize_launcher_storage(services), minecraft_error_from_storage);
  return result::map_error(storage::resolve_directory_layout(services), minecraft_error_from_storage);
}

MinecraftResult<void> check_forge_instance_compatibility(const storage::InstanceConfig& instance) {
  // One mismatch is enough to refuse, and the error carries both values found.
  if (instance.loader != storage::kLoader || instance.minecraftVersion != storage::kMinecraftVersion) {
    return std::unexpected(unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return {};
}

MinecraftResult<MainInstance> load_main_instance(const Services& services) {
  // The initialisation already loads (or creates) the main instance: it is
  // taken from there rather than read a second time.
  TRY_ASSIGN(storage_state, storage::initialize_launcher_storage(services), minecraft_error_from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(services), minecraft_error_from_storage);
  // The check reads the instance, so it has to come before the move below.
  TRY(check_forge_instance_compatibility(storage_state.mainInstance));
  return MainInstance{std::move(paths), std::move(storage_state.mainInstance)};
}

}  // namespace quorvane::minecraft
