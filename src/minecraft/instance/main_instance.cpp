#include "minecraft/instance/main_instance.hpp"

#include "minecraft/errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::minecraft {

MinecraftResult<MainInstance> load_main_instance() {
  TRY(storage::initialize_launcher_storage(), minecraft_error_from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(), minecraft_error_from_storage);
  TRY_ASSIGN(instance, storage::ensure_main_instance(), minecraft_error_from_storage);
  if (instance.loader != storage::kLoader || instance.minecraftVersion != storage::kMinecraftVersion) {
    return std::unexpected(unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return MainInstance{std::move(paths), std::move(instance)};
}

}  // namespace quorvane::minecraft
