/*
 * Each step runs through TRY or TRY_ASSIGN, so its failure returns at once and the steps below it
 * never start. Loading the instance and checking its Forge version come before the folder is
 * emptied, while a refusal still costs the player nothing. The paths and versions loaded there
 * feed the installs, and the modpack step takes what the Forge step saved, so those two cannot
 * trade places.
 */
#include "minecraft/launch/instance_reset.hpp"

#include "errors/minecraft_error_messages.hpp"
#include "minecraft/forge/forge_install_command.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/launch/game_directory_reset.hpp"
#include "minecraft/modpack/sync.hpp"
#include "minecraft/runtime/install.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "result/try.hpp"

namespace quorvane::launch {

using documents::MainInstanceResetReport;
using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

namespace {

// The stored Forge version goes into URLs and folder names of the Forge steps;
// it is checked before the game folder is emptied, not after.
MinecraftResult<void> require_valid_forge_version(const documents::InstanceConfig& instance) {
  if (forge::is_valid_forge_version_text(instance.forgeVersion)) return {};
  return std::unexpected(minecraft::invalid_forge_version_error(instance.forgeVersion));
}

// Only success or failure matters here: whatever the asset sync yields is dropped, and its error
// goes to the caller as it is.
MinecraftResult<void> install_vanilla_files(const Services& services, const storage::LauncherPaths& paths,
                                            const std::string& minecraft_version) {
  const minecraft::VanillaInstallSetup setup{storage::clone_directory_layout(paths),
                                             minecraft::vanilla_sources(services.settings), services.host,
                                             services.http, minecraft::VanillaPoolLimits{}};
  TRY(minecraft::sync_vanilla_assets(setup, minecraft_version));
  return {};
}

}  // namespace

// The work lock stays in scope until the return, so it covers the installs as well as the
// deletion.
MinecraftResult<MainInstanceResetReport> reset_main_instance(
    const Services& services, std::optional<documents::MainInstanceResetOptions> options) {
  services.report_game_stage(GameStage::Preparing);
  // A running game reads the folder this empties.
  TRY_ASSIGN(work, minecraft::begin_game_side_work());
  TRY_ASSIGN(main, minecraft::load_main_instance(services));
  TRY(require_valid_forge_version(main.instance));
  // This is a reference into main, so main must stay alive and in place until the report is built.
  const storage::LauncherPaths& paths = main.paths;
  const std::string minecraft_version = main.instance.minecraftVersion;
  const std::string forge_version = main.instance.forgeVersion;

  // Absent options mean a default-constructed set. The entry lists are kept for the report at the
  // end.
  TRY_ASSIGN(entries, reset_game_directory(paths, options.value_or(documents::MainInstanceResetOptions{})));
  TRY(runtime::install_java_runtime(services, paths));
  TRY(install_vanilla_files(services, paths, minecraft_version));
  TRY_ASSIGN(forge, forge::install_forge_steps(services, main, forge_version));
  TRY_ASSIGN(modpack, minecraft::synchronize_modpack_files(services, paths, forge.saved));
  return MainInstanceResetReport{paths.gameDir, std::move(entries.preserved), std::move(entries.deleted),
                                 std::move(modpack)};
}

}  // namespace quorvane::launch
