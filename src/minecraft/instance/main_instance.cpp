#include "minecraft/instance/main_instance.hpp"

#include "minecraft/errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::minecraft {

MinecraftResult<storage::LauncherPaths> open_launcher_storage(const Services& services) {
  TRY(storage::initialize_launcher_storage(services), minecraft_error_from_storage);
  return result::map_error(storage::resolve_directory_layout(services), minecraft_error_from_storage);
}

MinecraftResult<void> check_forge_instance_compatibility(const storage::InstanceConfig& instance) {
  if (instance.loader != storage::kLoader || instance.minecraftVersion != storage::kMinecraftVersion) {
    return std::unexpected(unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return {};
}

MinecraftResult<MainInstance> load_main_instance(const Services& services) {
  TRY_ASSIGN(paths, open_launcher_storage(services));
  TRY_ASSIGN(instance, storage::ensure_main_instance(services), minecraft_error_from_storage);
  TRY(check_forge_instance_compatibility(instance));
  return MainInstance{std::move(paths), std::move(instance)};
}

}  // namespace quorvane::minecraft
