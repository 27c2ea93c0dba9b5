#pragma once
// Where everything the launcher owns lives: one data root in the user's
// application-data folder, its nine top folders (stored in config.json) and the
// files and folders derived from them. Recomputed from the services'
// application-data folder by every operation that needs it; resolving never
// touches the disk.

#include <expected>
#include <filesystem>
#include <string>

#include "documents/local_files.hpp"
#include "services/services.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::storage {

// The folder of the data root inside the application-data folder.
inline constexpr std::string_view kDataRootName = "Launcher Quorvane";

// The nine folders of DirectoryLayout followed by the fourteen derived paths.
struct LauncherPaths : documents::DirectoryLayout {
  std::filesystem::path authSessionFile;         // root/auth_session.json
  std::filesystem::path skinsDir;                // root/skins
  std::filesystem::path skinsIndexFile;          // skins/skins.json
  std::filesystem::path configFile;              // root/config.json
  std::filesystem::path mainInstanceDir;         // instances/main
  std::filesystem::path mainInstanceConfigFile;  // instances/main/instance.json
  std::filesystem::path gameDir;                 // instances/main/game
  std::filesystem::path modsDir;                 // game/mods
  std::filesystem::path userModsDir;             // game/user-mods
  std::filesystem::path gameConfigDir;           // game/config
  std::filesystem::path resourcePacksDir;        // game/resourcepacks
  std::filesystem::path shaderPacksDir;          // game/shaderpacks
  std::filesystem::path savesDir;                // game/saves
  std::filesystem::path gameLogsDir;             // game/logs
  friend bool operator==(const LauncherPaths&, const LauncherPaths&) = default;
};

// The paths under a given application-data folder. Pure.
LauncherPaths launcher_paths_under(const std::filesystem::path& app_data);

// The paths under the services' application-data folder, or `appDataMissing`
// when the host names none.
StorageResult<LauncherPaths> resolve_directory_layout(const Services& services);

// The same, for callers whose errors are plain French text: the message alone.
std::expected<LauncherPaths, std::string> resolve_directory_layout_or_message(const Services& services);

// A fresh copy of the nine folders.
documents::DirectoryLayout clone_directory_layout(const LauncherPaths& paths);

// Creates root, accounts, instances, runtime, assets, libraries, versions,
// temp, logs and skins in that order (the root only for the current user),
// stopping at the first failure with `directoryCreationFailed`.
StorageResult<void> create_launcher_directories(const LauncherPaths& paths);

}  // namespace quorvane::storage
