#pragma once
// config.json and instance.json: plain reads and writes, the self-healing
// loads (create with defaults, or read, normalise and write back what
// changed), the lock over them, and the writers of both records in the file
// form and the reply form.

#include <filesystem>
#include <string>

#include "documents/json/writer.hpp"
#include "documents/local_files.hpp"
#include "storage/data_root_lock.hpp"
#include "storage/layout.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::storage {

using documents::ForgeInstallationState;
using documents::GlobalConfig;
using documents::InstanceConfig;

inline constexpr std::string_view kDefaultLauncherName = "Launcher Quorvane";
inline constexpr std::uint32_t kDefaultConfigVersion = 1;
inline constexpr std::string_view kMainInstanceId = "main";
inline constexpr std::string_view kDefaultInstanceName = "Instance principale";
inline constexpr std::string_view kMinecraftVersion = "1.20.1";
inline constexpr std::string_view kLoader = "forge";
inline constexpr std::string_view kDefaultForgeVersion = "47.4.10";

// The two written forms: the file form (two-space indentation, no final line
// break) and the reply form (compact).
enum class ConfigForm { File, Reply };

json::Result<std::string> serialize_global_config(const GlobalConfig& config, ConfigForm form);
json::Result<std::string> serialize_directory_layout(const documents::DirectoryLayout& layout, ConfigForm form);
json::Result<std::string> serialize_instance_config(const InstanceConfig& instance, ConfigForm form);

// Empty once Unicode White_Space is trimmed from both ends.
bool is_blank(std::string_view text);

// The defaults, from the current layout.
GlobalConfig default_global_config(const LauncherPaths& paths);
InstanceConfig default_instance_config(const LauncherPaths& paths);

// Reads the record as it stands (no normalisation): `fileReadFailed` or
// `jsonParseFailed`.
StorageResult<InstanceConfig> read_instance_config(const std::filesystem::path& file);
StorageResult<GlobalConfig> read_global_config(const std::filesystem::path& file);

// Writes the file form atomically: `jsonSerializeFailed` or `fileWriteFailed`;
// the previous file stays whole on every failure. A caller that writes back
// what it read holds lock_configuration_files across both.
StorageResult<void> write_instance_config(const std::filesystem::path& file, const InstanceConfig& instance);
StorageResult<void> write_global_config(const std::filesystem::path& file, const GlobalConfig& config);

// config.json: defaults written when missing, otherwise read and normalised,
// and written back when the normalised form differs from the file's bytes. A
// file that cannot be read or parsed is left as it is.
StorageResult<GlobalConfig> load_or_create_global_config(const LauncherPaths& paths);

// The nine instance folders, then instance.json as above, with id, Minecraft
// version, loader and both paths forced to the current values.
StorageResult<InstanceConfig> load_or_create_main_instance(const LauncherPaths& paths);

// The lock file in the data root that launcher processes share.
inline constexpr std::string_view kConfigurationLockName = ".config.lock";

// Held across every read-modify-write of the two files: a load that normalises
// and rewrites a file while a save of it runs could otherwise write back what
// it read before the save and drop it (a saved `forgeInstallation`, a presence
// setting), also when the two run in two launcher processes. Threads of this
// process queue on one mutex; the outermost holder also takes the file lock
// "<root>/.config.lock", which the other processes wait for. Reentrant, so an
// operation may hold it across several of the calls above (each of which takes
// it too); nested holds share the outermost file lock. A data root that does
// not exist yet holds no file to protect and is not locked; a file lock that
// cannot be taken otherwise is logged and the operation goes on under the
// mutex alone.
class ConfigurationFilesLock {
 public:
  explicit ConfigurationFilesLock(const LauncherPaths& paths);
  ConfigurationFilesLock(const ConfigurationFilesLock&) = delete;
  ConfigurationFilesLock& operator=(const ConfigurationFilesLock&) = delete;

 private:
  DataRootLock lock_;
};

[[nodiscard]] inline ConfigurationFilesLock lock_configuration_files(const LauncherPaths& paths) {
  return ConfigurationFilesLock(paths);
}

}  // namespace quorvane::storage
