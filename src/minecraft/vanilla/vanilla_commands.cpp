#include "minecraft/vanilla/vanilla_commands.hpp"

#include "discord_rpc/presence.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "result/try.hpp"
#include "storage/layout.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::minecraft {

namespace {

constexpr std::string_view kRequiredLoader = "forge";
constexpr std::string_view kRequiredMinecraftVersion = "1.20.1";

struct MainInstance {
  storage::LauncherPaths paths;
  storage::InstanceConfig instance;
};

MinecraftErrorPayload from_storage(storage::StorageErrorPayload&& error) {
  return minecraft_error_from_storage(std::move(error));
}

// The opening every installing command shares: the data folders and the
// main instance, which must be the Forge 1.20.1 instance.
MinecraftResult<MainInstance> load_main_instance() {
  TRY(storage::initialize_launcher_storage(), from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(), from_storage);
  TRY_ASSIGN(instance, storage::ensure_main_instance(), from_storage);
  if (instance.loader != kRequiredLoader || instance.minecraftVersion != kRequiredMinecraftVersion) {
    return std::unexpected(unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return MainInstance{std::move(paths), std::move(instance)};
}

void show_preparing() {
  discord_rpc::discord_set_activity(discord_rpc::DiscordActivityState::PreparingLauncher,
                                    discord_rpc::PresenceUpdateRule::ForwardOnly);
}

}  // namespace

MinecraftResult<documents::VanillaBaseInstallResult> install_main_instance_vanilla_base(const Services& services) {
  show_preparing();
  TRY_ASSIGN(work_lock, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance());
  const documents::DirectoryLayout layout = storage::clone_directory_layout(main.paths);
  VanillaRun run{layout, vanilla_sources(services.settings), services.host,
                 VanillaTransfer{services.http(), load_vanilla_validation_cache(layout, services.host), {},
                                 std::make_shared<RenamedFolders>()}};
  TRY_ASSIGN(base, ensure_vanilla_base(run, main.instance.minecraftVersion));
  TRY(make_run_durable(*run.transfer.renamed));
  TRY(save_vanilla_validation_cache(*run.transfer.cache, layout));
  return base;
}

MinecraftResult<documents::VanillaDependenciesResult> install_main_instance_vanilla_dependencies(
    const Services& services) {
  show_preparing();
  TRY_ASSIGN(work_lock, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance());
  VanillaInstallSetup setup{storage::clone_directory_layout(main.paths), vanilla_sources(services.settings),
                            services.host, services.http, VanillaPoolLimits{}};
  return sync_vanilla_assets(setup, main.instance.minecraftVersion);
}

}  // namespace quorvane::minecraft
