#pragma once
// config.json and instance.json: plain reads and writes, the self-healing
// loads (create with defaults, or read, normalise and write back), and the
// writers of both records in the file form and the reply form.

#include <filesystem>
#include <mutex>
#include <string>

#include "documents/json/writer.hpp"
#include "documents/local_files.hpp"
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
// the previous file stays whole on every failure.
StorageResult<void> write_instance_config(const std::filesystem::path& file, const InstanceConfig& instance);
StorageResult<void> write_global_config(const std::filesystem::path& file, const GlobalConfig& config);

// config.json: defaults written when missing, otherwise read, normalised and
// written back (every time). A file that cannot be read or parsed is left as it is.
StorageResult<GlobalConfig> load_or_create_global_config(const LauncherPaths& paths);

// The nine instance folders, then instance.json as above, with id, Minecraft
// version, loader and both paths forced to the current values.
StorageResult<InstanceConfig> load_or_create_main_instance(const LauncherPaths& paths);

// One process-wide lock over every read-modify-write of the two files: a load
// that normalises and rewrites instance.json while a save of the instance runs
// could otherwise write back what it read before the save and drop the saved
// `forgeInstallation`. Reentrant, so an operation may hold it across several
// of the calls above (each of which takes it too).
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_configuration_files();

}  // namespace quorvane::storage
