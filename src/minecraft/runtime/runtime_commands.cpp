#include "minecraft/runtime/runtime_commands.hpp"

#include "discord_rpc/presence.hpp"
#include "minecraft/runtime/install.hpp"
#include "minecraft/runtime/selection.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::runtime {
namespace {

MinecraftErrorPayload from_storage(storage::StorageErrorPayload&& error) {
  return minecraft::minecraft_error_from_storage(std::move(error));
}

// The folders and configuration files, as at start-up, then the paths.
MinecraftResult<storage::LauncherPaths> prepared_paths() {
  TRY(storage::initialize_launcher_storage(), from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(), from_storage);
  return paths;
}

}  // namespace

MinecraftResult<documents::LauncherJavaRuntimeState> get_launcher_java_runtime_state(const Services& services) {
  TRY_ASSIGN(paths, prepared_paths());
  return launcher_java_runtime_state(services.host, paths);
}

MinecraftResult<documents::JavaRuntimeInstallResult> install_launcher_java_runtime(const Services& services) {
  discord_rpc::discord_set_activity(documents::DiscordActivityState::PreparingLauncher,
                                    discord_rpc::PresenceUpdateRule::ForwardOnly);
  TRY_ASSIGN(paths, prepared_paths());
  return install_java_runtime(services, paths);
}

}  // namespace quorvane::runtime
