/*
 * Runs the two installs under the game-side work lock: the base command drives its own run from
 * folder hold to cache save, while the dependencies command only fills a setup and leaves those
 * steps to `sync_vanilla_assets`.
 */
#include "minecraft/vanilla/vanilla_commands.hpp"

#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "result/try.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

MinecraftResult<documents::VanillaBaseInstallResult> install_main_instance_vanilla_base(const Services& services) {
  services.report_game_stage(GameStage::Preparing);
  // Taken before the instance is read and kept in scope until the return, so the paths and version
  // used below stay those of one locked state.
  TRY_ASSIGN(work_lock, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance(services));
  const documents::DirectoryLayout layout = storage::clone_directory_layout(main.paths);
  TRY_ASSIGN(held, hold_run_folders(layout));
  // The empty stop token never asks for a stop, so this run ends only by finishing or failing.
  VanillaRun run{layout, vanilla_sources(services.settings), services.host,
                 VanillaTransfer{services.http(), load_vanilla_validation_cache(layout, services.host), {},
                                 std::make_shared<RenamedFolders>(), held.file_sync_rule()}};
  TRY_ASSIGN(base, ensure_vanilla_base(run, main.instance.minecraftVersion));
  // Flushed before the cache is saved: a saved entry lets later runs keep a file on its length and
  // time without hashing it, so it must not outlive content lost in a crash.
  TRY(make_run_durable(*run.transfer.renamed, held));
  TRY(save_vanilla_validation_cache(*run.transfer.cache, layout));
  return base;
}

MinecraftResult<documents::VanillaDependenciesResult> install_main_instance_vanilla_dependencies(
    const Services& services) {
  services.report_game_stage(GameStage::Preparing);
  TRY_ASSIGN(work_lock, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance(services));
  VanillaInstallSetup setup{storage::clone_directory_layout(main.paths), vanilla_sources(services.settings),
                            services.host, services.http, VanillaPoolLimits{}};
  return sync_vanilla_assets(setup, main.instance.minecraftVersion);
}

}  // namespace quorvane::minecraft
