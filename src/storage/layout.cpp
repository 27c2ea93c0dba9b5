/*
 * Derives the launcher's paths from the application-data folder and creates the top folders.
 * Resolving only builds path values and fails when the services name no such folder; creation is a
 * separate step that takes the resolved paths and stops at the first error.
 */
#include "storage/layout.hpp"

#include "result/try.hpp"
#include "storage/folders.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

// Each path builds on ones set above it, so the order of assignments matters: for "/data", gameDir
// becomes "/data/Launcher Quorvane/instances/main/game".
LauncherPaths launcher_paths_under(const fs::path& app_data) {
  LauncherPaths p;
  p.root = app_data / kDataRootName;
  p.accounts = p.root / "accounts";
  p.instances = p.root / "instances";
  p.runtime = p.root / "runtime";
  p.assets = p.root / "assets";
  p.libraries = p.root / "libraries";
  p.versions = p.root / "versions";
  p.temp = p.root / "temp";
  p.logs = p.root / "logs";
  p.authSessionFile = p.root / "auth_session.json";
  p.skinsDir = p.root / "skins";
  p.skinsIndexFile = p.skinsDir / "skins.json";
  p.configFile = p.root / "config.json";
  p.mainInstanceDir = p.instances / "main";
  p.mainInstanceConfigFile = p.mainInstanceDir / "instance.json";
  p.gameDir = p.mainInstanceDir / "game";
  p.modsDir = p.gameDir / "mods";
  p.userModsDir = p.gameDir / "user-mods";
  p.gameConfigDir = p.gameDir / "config";
  p.resourcePacksDir = p.gameDir / "resourcepacks";
  p.shaderPacksDir = p.gameDir / "shaderpacks";
  p.savesDir = p.gameDir / "saves";
  p.gameLogsDir = p.gameDir / "logs";
  return p;
}

StorageResult<LauncherPaths> resolve_directory_layout(const Services& services) {
  if (!services.application_data_dir) return std::unexpected(app_data_missing_error());
  return launcher_paths_under(*services.application_data_dir);
}

std::expected<LauncherPaths, std::string> resolve_directory_layout_or_message(const Services& services) {
  return result::map_error(resolve_directory_layout(services),
                           [](StorageErrorPayload&& error) { return std::move(error.message); });
}

documents::DirectoryLayout clone_directory_layout(const LauncherPaths& paths) {
  // The cast to the base copies only that part, leaving the derived paths behind.
  return static_cast<const documents::DirectoryLayout&>(paths);
}

// Can be run again: folders that exist count as success, and an existing root keeps the
// permissions it has.
StorageResult<void> create_launcher_directories(const LauncherPaths& paths) {
  // The root holds the stored session: only its owner may list or enter it.
  TRY(create_folder_chain(paths.root, fs::perms::owner_all),
      [&](const std::error_code& error) { return directory_creation_error(paths.root, error); });
  // These must follow the root: create_folder_chain would otherwise make it as a missing parent,
  // with default permissions instead of owner-only ones.
  for (const fs::path* folder : {&paths.accounts, &paths.instances, &paths.runtime, &paths.assets, &paths.libraries,
                                 &paths.versions, &paths.temp, &paths.logs, &paths.skinsDir}) {
    TRY(create_folder_chain(*folder),
        [&](const std::error_code& error) { return directory_creation_error(*folder, error); });
  }
  return {};
}

}  // namespace quorvane::storage
