/*
 * Opens the launcher's storage and hands the resulting paths to the state query or the installer;
 * when opening fails, that error is returned and neither of them runs.
 */
#include "minecraft/runtime/runtime_commands.hpp"

#include "minecraft/instance/main_instance.hpp"
#include "minecraft/runtime/install.hpp"
#include "minecraft/runtime/selection.hpp"
#include "result/try.hpp"

namespace quorvane::runtime {

using minecraft::open_launcher_storage;

MinecraftResult<documents::LauncherJavaRuntimeState> get_launcher_java_runtime_state(const Services& services) {
  TRY_ASSIGN(paths, open_launcher_storage(services));
  return launcher_java_runtime_state(services.host, paths);
}

MinecraftResult<documents::JavaRuntimeInstallResult> install_launcher_java_runtime(const Services& services) {
  // Comes before the storage is opened, so the stage is reported even when opening fails.
  services.report_game_stage(GameStage::Preparing);
  TRY_ASSIGN(paths, open_launcher_storage(services));
  return install_java_runtime(services, paths);
}

}  // namespace quorvane::runtime
