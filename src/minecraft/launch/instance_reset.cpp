#include "minecraft/launch/instance_reset.hpp"

#include "discord_rpc/presence.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/forge/forge_install_command.hpp"
#include "minecraft/forge/installer_acquisition.hpp"
#include "minecraft/forge/installer_run.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/launch/game_directory_reset.hpp"
#include "minecraft/modpack/sync.hpp"
#include "minecraft/runtime/install.hpp"
#include "minecraft/runtime/selection.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::launch {

using documents::MainInstanceResetReport;
using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

namespace {

MinecraftErrorPayload from_storage(storage::StorageErrorPayload&& error) {
  return minecraft::minecraft_error_from_storage(std::move(error));
}

// The stored Forge version goes into URLs and folder names of the Forge steps;
// it is checked before the game folder is emptied, not after.
MinecraftResult<void> require_valid_forge_version(const documents::InstanceConfig& instance) {
  if (forge::is_valid_forge_version_text(instance.forgeVersion)) return {};
  return std::unexpected(minecraft::invalid_forge_version_error(instance.forgeVersion));
}

MinecraftResult<void> install_vanilla_files(const Services& services, const storage::LauncherPaths& paths,
                                            const std::string& minecraft_version) {
  const minecraft::VanillaInstallSetup setup{storage::clone_directory_layout(paths),
                                             minecraft::vanilla_sources(services.settings), services.host,
                                             services.http, minecraft::VanillaPoolLimits{}};
  TRY(minecraft::sync_vanilla_assets(setup, minecraft_version));
  return {};
}

// The Forge steps exactly as the Forge command runs them, with the instance's
// own Forge version.
MinecraftResult<documents::InstanceConfig> install_forge(const Services& services, const storage::LauncherPaths& paths,
                                                         const std::string& minecraft_version,
                                                         const std::string& forge_version) {
  TRY_ASSIGN(java, runtime::require_launcher_java_runtime(services, paths));
  TRY_ASSIGN(installer, forge::fetch_forge_installer(services, paths, minecraft_version, forge_version));
  TRY(forge::run_forge_installer(java.javaExecutablePath, installer.installerPath, paths.root));
  TRY(forge::verify_forge_install_files(paths, minecraft_version, forge_version));
  return forge::save_forge_installation(
      paths, forge::ForgeInstallation{forge_version, forge::forge_version_id(minecraft_version, forge_version),
                                      installer.installerPath, java.javaExecutablePath});
}

}  // namespace

MinecraftResult<MainInstanceResetReport> reset_main_instance(
    const Services& services, std::optional<documents::MainInstanceResetOptions> options) {
  discord_rpc::discord_set_activity(documents::DiscordActivityState::PreparingLauncher,
                                    discord_rpc::PresenceUpdateRule::ForwardOnly);
  // A running game reads the folder this empties.
  TRY_ASSIGN(work, minecraft::begin_game_side_work());
  TRY(storage::initialize_launcher_storage(), from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(), from_storage);
  TRY_ASSIGN(instance, storage::ensure_main_instance(), from_storage);
  TRY(forge::check_forge_instance_compatibility(instance));
  TRY(require_valid_forge_version(instance));
  const std::string minecraft_version = instance.minecraftVersion;
  const std::string forge_version = instance.forgeVersion;

  TRY_ASSIGN(entries, reset_game_directory(paths, options.value_or(documents::MainInstanceResetOptions{})));
  TRY(runtime::install_java_runtime(services, paths));
  TRY(install_vanilla_files(services, paths, minecraft_version));
  TRY_ASSIGN(saved, install_forge(services, paths, minecraft_version, forge_version));
  TRY_ASSIGN(modpack, minecraft::synchronize_modpack_files(services, paths, saved));
  return MainInstanceResetReport{paths.gameDir, std::move(entries.preserved), std::move(entries.deleted),
                                 std::move(modpack)};
}

}  // namespace quorvane::launch
