#include "minecraft/forge/forge_install_command.hpp"

#include <algorithm>
#include <utility>

#include "discord_rpc/presence.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/forge/installer_acquisition.hpp"
#include "minecraft/forge/installer_run.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/runtime/selection.hpp"
#include "result/try.hpp"
#include "storage/config_files.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::forge {
namespace {

MinecraftErrorPayload from_storage(storage::StorageErrorPayload&& error) {
  return minecraft::minecraft_error_from_storage(std::move(error));
}

}  // namespace

bool is_valid_forge_version_text(std::string_view forge_version) {
  return !storage::is_blank(forge_version) &&
         std::ranges::all_of(forge_version, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

MinecraftResult<void> check_forge_instance_compatibility(const documents::InstanceConfig& instance) {
  if (instance.loader != storage::kLoader || instance.minecraftVersion != storage::kMinecraftVersion) {
    return std::unexpected(minecraft::unsupported_instance_error(instance.loader, instance.minecraftVersion));
  }
  return {};
}

documents::InstanceConfig record_forge_installation(documents::InstanceConfig instance,
                                                    const ForgeInstallation& installation,
                                                    const documents::DirectoryLayout& layout) {
  instance.forgeVersion = installation.forgeVersion;
  instance.forgeInstallation = documents::ForgeInstallationState{
      .installed = true,
      .versionId = installation.versionId,
      .installerJarPath = installation.installerPath,
      .javaExecutablePath = installation.javaExecutablePath,
      .minecraftRoot = layout.root,
      .librariesDir = layout.libraries,
      .versionsDir = layout.versions,
  };
  return instance;
}

MinecraftResult<documents::InstanceConfig> save_forge_installation(const storage::LauncherPaths& paths,
                                                                   const ForgeInstallation& installation) {
  const auto lock = storage::lock_configuration_files(paths);
  TRY_ASSIGN(current, storage::load_or_create_main_instance(paths), from_storage);
  documents::InstanceConfig updated = record_forge_installation(std::move(current), installation, paths);
  TRY(storage::save_main_instance_config(updated), from_storage);
  return updated;
}

MinecraftResult<documents::ForgeInstallResult> install_main_instance_forge(const Services& services,
                                                                           const std::string& forge_version) {
  discord_rpc::discord_set_activity(documents::DiscordActivityState::PreparingLauncher,
                                    discord_rpc::PresenceUpdateRule::ForwardOnly);
  if (!is_valid_forge_version_text(forge_version)) {
    return std::unexpected(minecraft::invalid_forge_version_error(forge_version));
  }
  TRY_ASSIGN(game_side_work, minecraft::begin_game_side_work());
  TRY(storage::initialize_launcher_storage(), from_storage);
  TRY_ASSIGN(paths, storage::resolve_directory_layout(), from_storage);
  TRY_ASSIGN(java, runtime::require_launcher_java_runtime(services, paths));
  TRY_ASSIGN(instance, storage::ensure_main_instance(), from_storage);
  TRY(check_forge_instance_compatibility(instance));

  const std::filesystem::path& install_root = paths.root;
  const std::string& minecraft_version = instance.minecraftVersion;
  TRY_ASSIGN(installer, fetch_forge_installer(services, paths, minecraft_version, forge_version));
  TRY_ASSIGN(run, run_forge_installer(java.javaExecutablePath, installer.installerPath, install_root));
  TRY_ASSIGN(verified_files, verify_forge_install_files(paths, minecraft_version, forge_version));
  const ForgeInstallation installation{
      .forgeVersion = forge_version,
      .versionId = forge_version_id(minecraft_version, forge_version),
      .installerPath = installer.installerPath,
      .javaExecutablePath = java.javaExecutablePath,
  };
  TRY_ASSIGN(saved, save_forge_installation(paths, installation));

  return documents::ForgeInstallResult{
      .forgeVersion = forge_version,
      .versionId = installation.versionId,
      .installerUrl = std::move(installer.installerUrl),
      .installerPath = std::move(installer.installerPath),
      .javaExecutablePath = std::move(java.javaExecutablePath),
      .installRoot = install_root,
      .exitCode = run.exitCode,
      .command = std::move(run.command),
      .targetDir = std::move(run.targetDir),
      .currentDir = std::move(run.currentDir),
      .verifiedFiles = std::move(verified_files),
      .stdoutText = std::move(run.stdoutText).value_or(""),
      .stderrText = std::move(run.stderrText).value_or(""),
      .instance = std::move(saved),
  };
}

}  // namespace quorvane::forge
