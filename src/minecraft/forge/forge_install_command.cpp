#include "minecraft/forge/forge_install_command.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/minecraft_error_messages.hpp"
#include "minecraft/forge/installer_run.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/runtime/selection.hpp"
#include "platform/durable_files.hpp"
#include "result/try.hpp"
#include "storage/config_files.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::forge {

using minecraft::minecraft_error_from_storage;

namespace {

MinecraftErrorPayload flush_error(const platform::FlushFailure& failure) {
  return minecraft::forge_installer_write_error(failure.path, failure.error);
}

// The file systems the installer writes on, held from before it runs, so
// that the flush after it sees every write-back failure of its files: those
// of the install root, with its libraries and versions, and those of the
// folders its files go to, one of which may be another mount.
MinecraftResult<platform::FlushScope> hold_install_root(const storage::LauncherPaths& paths,
                                                        std::string_view minecraft_version,
                                                        std::string_view forge_version) {
  std::vector<std::filesystem::path> folders{paths.root, paths.libraries, paths.versions};
  for (const std::filesystem::path& file : forge_install_file_paths(paths, minecraft_version, forge_version)) {
    folders.push_back(file.parent_path());
  }
  TRY_ASSIGN(held, platform::FlushScope::hold(folders), flush_error);
  return held;
}

// The installer writes its version document, jars and patched libraries
// without a flush, and nothing hashes them afterwards: they are made durable
// before instance.json records the installation that vouches for them.
// They are written by the installer's own Java process, so they cannot be
// flushed through the handles that wrote them: where the held handle cannot
// report a write-back failure that another flush saw first (an overlay, FUSE
// or a network file system, a kernel before 5.8), such a failure of theirs
// goes unnoticed here, and instance.json records them all the same. The flush
// still hands them to the disk before that record.
MinecraftResult<void> make_forge_files_durable(platform::FlushScope& held) {
  TRY(held.flush(), flush_error);
  return {};
}

}  // namespace

bool is_valid_forge_version_text(std::string_view forge_version) {
  return !storage::is_blank(forge_version) &&
         std::ranges::all_of(forge_version, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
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

MinecraftResult<documents::InstanceConfig> save_forge_installation(const Services& services,
                                                                   const storage::LauncherPaths& paths,
                                                                   const ForgeInstallation& installation) {
  TRY_ASSIGN(held, storage::ConfigurationFilesLock::acquire(paths, paths.mainInstanceConfigFile,
                                                            storage::configuration_files_wait(services)),
             minecraft_error_from_storage);
  TRY_ASSIGN(current, storage::load_or_create_main_instance(paths), minecraft_error_from_storage);
  documents::InstanceConfig updated = record_forge_installation(std::move(current), installation, paths);
  TRY(storage::save_main_instance_config(services, updated), minecraft_error_from_storage);
  return updated;
}

MinecraftResult<ForgeInstallSteps> install_forge_steps(const Services& services, const minecraft::MainInstance& main,
                                                       const std::string& forge_version) {
  const storage::LauncherPaths& paths = main.paths;
  const std::string& minecraft_version = main.instance.minecraftVersion;
  TRY_ASSIGN(java, runtime::require_launcher_java_runtime(services, paths));
  TRY_ASSIGN(installer, fetch_forge_installer(services, paths, minecraft_version, forge_version));
  TRY_ASSIGN(held, hold_install_root(paths, minecraft_version, forge_version));
  TRY_ASSIGN(run, run_forge_installer(java.javaExecutablePath, installer.installerPath, paths.root));
  TRY_ASSIGN(verified_files, verify_forge_install_files(paths, minecraft_version, forge_version));
  TRY(make_forge_files_durable(held));
  const ForgeInstallation installation{
      .forgeVersion = forge_version,
      .versionId = forge_version_id(minecraft_version, forge_version),
      .installerPath = installer.installerPath,
      .javaExecutablePath = java.javaExecutablePath,
  };
  TRY_ASSIGN(saved, save_forge_installation(services, paths, installation));
  return ForgeInstallSteps{std::move(java.javaExecutablePath), std::move(installer), std::move(run),
                           std::move(verified_files), installation.versionId, std::move(saved)};
}

MinecraftResult<documents::ForgeInstallResult> install_main_instance_forge(const Services& services,
                                                                           const std::string& forge_version) {
  services.report_game_stage(GameStage::Preparing);
  if (!is_valid_forge_version_text(forge_version)) {
    return std::unexpected(minecraft::invalid_forge_version_error(forge_version));
  }
  TRY_ASSIGN(game_side_work, minecraft::begin_game_side_work());
  TRY_ASSIGN(main, minecraft::load_main_instance(services));
  TRY_ASSIGN(steps, install_forge_steps(services, main, forge_version));
  return documents::ForgeInstallResult{
      .forgeVersion = forge_version,
      .versionId = std::move(steps.versionId),
      .installerUrl = std::move(steps.installer.installerUrl),
      .installerPath = std::move(steps.installer.installerPath),
      .javaExecutablePath = std::move(steps.javaExecutablePath),
      .installRoot = main.paths.root,
      .exitCode = steps.run.exitCode,
      .command = std::move(steps.run.command),
      .targetDir = std::move(steps.run.targetDir),
      .currentDir = std::move(steps.run.currentDir),
      .verifiedFiles = std::move(steps.verifiedFiles),
      .stdoutText = std::move(steps.run.stdoutText).value_or(""),
      .stderrText = std::move(steps.run.stderrText).value_or(""),
      .instance = std::move(steps.saved),
  };
}

}  // namespace quorvane::forge
