#include "minecraft/launch/launch_command.hpp"

#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/launch/game_process.hpp"
#include "minecraft/launch/launch_spec.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/modpack/manifest.hpp"
#include "result/try.hpp"

namespace quorvane::launch {

using documents::LaunchResult;

namespace {

// The manifest is fetched for its list of official names only: the personal
// mods never take one of them.
MinecraftResult<void> inject_personal_mods(const Services& services, const storage::LauncherPaths& paths,
                                           const storage::InstanceConfig& instance) {
  net::HttpClient client = services.http();
  TRY_ASSIGN(manifest, minecraft::fetch_remote_modpack_manifest(services, client, paths, instance));
  TRY(minecraft::inject_user_mods(paths, manifest.officialKeys, services.host));
  return {};
}

MinecraftResult<LaunchResult> launch_steps(const Services& services, LaunchPreparationRequest request) {
  TRY_ASSIGN(main, minecraft::load_main_instance(services));
  TRY(inject_personal_mods(services, main.paths, main.instance));
  // Held until the game is recorded, so no readiness check empties the
  // natives folder between the preparation and the start.
  NativesFolderLock natives;
  TRY_ASSIGN(spec, prepare_launch_spec(services, std::move(request), main, natives));
  GameProcessOptions options = game_process_options(services);
  options.on_recorded = [&natives] { natives.release(); };
  return start_game_process(spec, options);
}

}  // namespace

MinecraftResult<LaunchResult> launch_main_instance(const Services& services, LaunchPreparationRequest request) {
  // The launch copies personal mods into `mods` and refills the natives
  // folder, both of which a running game reads: a second launch stops here.
  TRY_ASSIGN(work, minecraft::begin_game_side_work());
  services.report_game_stage(GameStage::Launching);
  auto launched = launch_steps(services, std::move(request));
  services.report_game_stage(launched ? GameStage::Playing : GameStage::BackInLauncher);
  return launched;
}

}  // namespace quorvane::launch
