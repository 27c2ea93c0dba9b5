#include "storage/storage_commands.hpp"

#include "documents/json/record.hpp"
#include "storage/folders.hpp"
#include "storage/layout.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

// Layout, top folders and config.json: the steps every loading command shares.
StorageResult<std::pair<LauncherPaths, GlobalConfig>> prepare_storage() {
  auto paths = resolve_directory_layout();
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (auto made = create_launcher_directories(*paths); !made) return std::unexpected(std::move(made.error()));
  auto config = load_or_create_global_config(*paths);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::pair{std::move(*paths), std::move(*config)};
}


}  // namespace

StorageResult<LauncherStorageState> initialize_launcher_storage() {
  auto prepared = prepare_storage();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto& [paths, config] = *prepared;
  auto instance = load_or_create_main_instance(paths);
  if (!instance) return std::unexpected(std::move(instance.error()));
  return LauncherStorageState{std::move(config), std::move(*instance)};
}

StorageResult<InstanceConfig> ensure_main_instance() {
  auto prepared = prepare_storage();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return load_or_create_main_instance(prepared->first);
}

StorageResult<InstanceConfig> get_main_instance_config() {
  auto paths = resolve_directory_layout();
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (!path_exists(paths->mainInstanceConfigFile)) {
    return std::unexpected(instance_not_found_error(paths->mainInstanceConfigFile));
  }
  return read_instance_config(paths->mainInstanceConfigFile);
}

StorageResult<void> save_main_instance_config(const InstanceConfig& instance) {
  auto paths = resolve_directory_layout();
  if (!paths) return std::unexpected(std::move(paths.error()));
  return write_instance_config(paths->mainInstanceConfigFile, instance);
}

StorageResult<bool> load_discord_rich_presence_enabled() {
  auto prepared = prepare_storage();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return prepared->second.discordRichPresenceEnabled;
}

StorageResult<GlobalConfig> save_discord_rich_presence_enabled(bool enabled) {
  // Held across the load and the second write, so a concurrent normalising load
  // cannot put the old flag back in between.
  const auto lock = lock_configuration_files();
  auto prepared = prepare_storage();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto& [paths, config] = *prepared;
  config.discordRichPresenceEnabled = enabled;
  if (auto written = write_global_config(paths.configFile, config); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::move(config);
}

json::Result<std::string> serialize_launcher_storage_state(LauncherStorageState&& state) {
  return json::write_json_compact(state);
}

}  // namespace quorvane::storage
