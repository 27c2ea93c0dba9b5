#pragma once
// config.json and instance.json: plain reads and writes, the self-healing
// loads (create with defaults, or read, normalise and write back what
// changed), the lock over them, and the writers of both records in the file
// form and the reply form.

#include <chrono>
#include <filesystem>
#include <string>

#include "documents/json/writer.hpp"
#include "documents/local_files.hpp"
#include "services/services.hpp"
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
// what it read holds ConfigurationFilesLock across both; without it, the write
// waits kConfigurationFilesWaitLimit at most for the other threads of this
// process that hold it, then fails with configuration_files_busy_error.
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

// How long a change of config.json or instance.json waits for
// ConfigurationFilesLock. Its holders keep it for one read and one write of
// two small files, so a longer wait means the holder is stopped (another
// launcher held in a debugger or suspended from its terminal, a disk that no
// longer answers): nothing may wait for it for ever.
inline constexpr std::chrono::seconds kConfigurationFilesWaitLimit{5};

// The services' wait for ConfigurationFilesLock: kConfigurationFilesWaitLimit
// unless they name one.
std::chrono::milliseconds configuration_files_wait(const Services& services);

// Held across every read-modify-write of the two files: a load that normalises
// and rewrites a file while a save of it runs could otherwise write back what
// it read before the save and drop it (a saved `forgeInstallation`, a presence
// setting), also when the two run in two launcher processes. Threads of this
// process queue on one mutex; the outermost holder also takes the file lock
// "<root>/.config.lock", which the other processes wait for. Reentrant, so an
// operation may hold it across several of the calls above (each of which takes
// it too, and has it at once); nested holds share the outermost file lock. A
// data root that does not exist yet holds no file to protect and is not
// locked; a file lock that cannot be taken for another reason than the wait is
// logged and the operation goes on under the mutex alone.
class ConfigurationFilesLock {
 public:
  // Waits `limit` at most, for the threads of this process and the other
  // launchers together; then fails with configuration_files_busy_error for
  // `file`, the file the caller was to change, which is left as it is.
  static StorageResult<ConfigurationFilesLock> acquire(const LauncherPaths& paths, const std::filesystem::path& file,
                                                       std::chrono::milliseconds limit = kConfigurationFilesWaitLimit);
  ConfigurationFilesLock(ConfigurationFilesLock&&) noexcept = default;
  ConfigurationFilesLock(const ConfigurationFilesLock&) = delete;
  ConfigurationFilesLock& operator=(const ConfigurationFilesLock&) = delete;

 private:
  explicit ConfigurationFilesLock(DataRootLock lock) : lock_(std::move(lock)) {}
  DataRootLock lock_;
};

// Whether this thread could take ConfigurationFilesLock at this moment
// without waiting (it is taken and let go at once): a short command that finds
// it held runs where its wait holds up none of the commands behind it.
bool configuration_files_free_now(const LauncherPaths& paths);

}  // namespace quorvane::storage
