#include "storage/storage_commands.hpp"

#include "documents/json/record.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/layout.hpp"

namespace quorvane::storage {

namespace {

// The paths of the current layout, with the ten top folders in place.
StorageResult<LauncherPaths> prepare_data_root(const Services& services) {
  TRY_ASSIGN(paths, resolve_directory_layout(services));
  TRY(create_launcher_directories(paths));
  return paths;
}

// The lock for the whole of one command, waiting as long as the services say:
// the loads and writes inside take it again and have it at once.
StorageResult<ConfigurationFilesLock> lock_for_command(const Services& services, const LauncherPaths& paths,
                                                      const std::filesystem::path& file) {
  return ConfigurationFilesLock::acquire(paths, file, configuration_files_wait(services));
}

struct PreparedStorage {
  LauncherPaths paths;
  ConfigurationFilesLock held;  // until the command is done with both files
  GlobalConfig config;
};

// The data root, then config.json under the lock: the steps every loading
// command shares.
StorageResult<PreparedStorage> prepare_storage(const Services& services) {
  TRY_ASSIGN(paths, prepare_data_root(services));
  TRY_ASSIGN(held, lock_for_command(services, paths, paths.configFile));
  TRY_ASSIGN(config, load_or_create_global_config(paths));
  return PreparedStorage{std::move(paths), std::move(held), std::move(config)};
}

}  // namespace

StorageResult<LauncherStorageState> initialize_launcher_storage(const Services& services) {
  TRY_ASSIGN(prepared, prepare_storage(services));
  TRY_ASSIGN(instance, load_or_create_main_instance(prepared.paths));
  return LauncherStorageState{std::move(prepared.config), std::move(instance)};
}

StorageResult<InstanceConfig> ensure_main_instance(const Services& services) {
  TRY_ASSIGN(prepared, prepare_storage(services));
  return load_or_create_main_instance(prepared.paths);
}

StorageResult<InstanceConfig> get_main_instance_config(const Services& services) {
  TRY_ASSIGN(paths, resolve_directory_layout(services));
  if (!path_exists(paths.mainInstanceConfigFile)) {
    return std::unexpected(instance_not_found_error(paths.mainInstanceConfigFile));
  }
  return read_instance_config(paths.mainInstanceConfigFile);
}

StorageResult<void> save_main_instance_config(const Services& services, const InstanceConfig& instance) {
  TRY_ASSIGN(paths, resolve_directory_layout(services));
  // Another launcher process may be normalising instance.json at this moment.
  TRY_ASSIGN(held, lock_for_command(services, paths, paths.mainInstanceConfigFile));
  return write_instance_config(paths.mainInstanceConfigFile, instance);
}

StorageResult<bool> load_discord_rich_presence_enabled(const Services& services) {
  TRY_ASSIGN(prepared, prepare_storage(services));
  return prepared.config.discordRichPresenceEnabled;
}

StorageResult<GlobalConfig> save_discord_rich_presence_enabled(const Services& services, bool enabled) {
  // Held across the load and the second write, so a concurrent normalising load
  // (of this process or another) cannot put the old flag back in between.
  TRY_ASSIGN(prepared, prepare_storage(services));
  prepared.config.discordRichPresenceEnabled = enabled;
  TRY(write_global_config(prepared.paths.configFile, prepared.config));
  return std::move(prepared.config);
}

bool configuration_files_free_now(const Services& services) {
  auto paths = resolve_directory_layout(services);
  // Without a layout the command fails at once, wherever it runs.
  return !paths || configuration_files_free_now(*paths);
}

json::Result<std::string> serialize_launcher_storage_state(LauncherStorageState&& state) {
  return json::write_json_compact(state);
}

}  // namespace quorvane::storage
