#pragma once
// The storage operations the rest of the launcher calls: the bodies of the
// storage commands of the page, the save of the main instance, and the presence
// setting. Each call resolves the paths afresh from the services' data folder
// and keeps nothing.

#include <string>

#include "documents/json/error.hpp"
#include "documents/json/record.hpp"
#include "services/services.hpp"
#include "storage/config_files.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::storage {

// The reply of initialize_launcher_storage.
struct LauncherStorageState {
  GlobalConfig config;
  InstanceConfig mainInstance;
  friend bool operator==(const LauncherStorageState&, const LauncherStorageState&) = default;
};

// Top folders, config.json, instance folders and instance.json, both files
// normalised (and rewritten where that changed them).
//
// Each operation below that changes a file holds ConfigurationFilesLock for
// its whole run, waiting configuration_files_wait(services) at most for it;
// past that it fails with configuration_files_busy_error and writes nothing.
StorageResult<LauncherStorageState> initialize_launcher_storage(const Services& services);

// The same steps; answers the instance only.
StorageResult<InstanceConfig> ensure_main_instance(const Services& services);

// instance.json as it stands, or `instanceNotFound`; creates and writes nothing.
StorageResult<InstanceConfig> get_main_instance_config(const Services& services);

// Writes the instance to instance.json unchanged (no normalisation).
StorageResult<void> save_main_instance_config(const Services& services, const InstanceConfig& instance);

// The presence flag of config.json (creating the top folders and the file, or
// normalising it, on the way).
StorageResult<bool> load_discord_rich_presence_enabled(const Services& services);

// Loads config.json, sets the flag and writes the file again; answers the
// updated configuration.
StorageResult<GlobalConfig> save_discord_rich_presence_enabled(const Services& services, bool enabled);

// Whether the configuration files' lock is free now for this thread (see
// configuration_files_free_now of config_files.hpp); true when the data
// folder cannot be resolved, which every command reports at once.
bool configuration_files_free_now(const Services& services);

// {"config":…,"mainInstance":…}, compact, both in their reply form.
json::Result<std::string> serialize_launcher_storage_state(LauncherStorageState&& state);

}  // namespace quorvane::storage

namespace quorvane::json {

template <>
struct Record<storage::LauncherStorageState> {
  using T = storage::LauncherStorageState;
  static constexpr std::string_view name = "LauncherStorageState";
  static constexpr auto fields = std::tuple{
      field("config", &T::config),
      field("mainInstance", &T::mainInstance),
  };
};

}  // namespace quorvane::json
