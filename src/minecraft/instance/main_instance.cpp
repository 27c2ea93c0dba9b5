#include "minecraft/instance/main_instance.hpp"

#include "minecraft/errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::minecraft {

MinecraftResult<storage::LauncherPaths> open_launcher_storage() {
  TRY(storage::initialize_launcher_storage(), minecraft_error_from_storage);
  return result::map_error(storage::resolve_directory_layout(), minecraft_error_from_storage);
}

MinecraftResult<void> check_forge_instance_compatibility(const storage::InstanceConfig& instance) {
  if (instance.loader != storage::kLoader || instance.minecraftVersion != storage::kMinecraftVersion) {
    return std::unexpected(unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return {};
}

MinecraftResult<MainInstance> load_main_instance() {
  TRY_ASSIGN(paths, open_launcher_storage());
  TRY_ASSIGN(instance, storage::ensure_main_instance(), minecraft_error_from_storage);
  TRY(check_forge_instance_compatibility(instance));
  return MainInstance{std::move(paths), std::move(instance)};
}

}  // namespace quorvane::minecraft
