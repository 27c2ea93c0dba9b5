/*
 * Loads, repairs and saves the launcher's two JSON settings records. Reading turns bytes into
 * checked UTF-8 text and then into a typed record; writing turns the record into indented text and
 * replaces the file atomically, and a failing step reports an error that names the file. The
 * self-healing loads run both directions under ConfigurationFilesLock, so that read, normalisation
 * and write back form one unit. The plain writes take just the thread mutex of that same lock, and
 * the plain reads take no lock.
 */
#include "storage/config_files.hpp"

#include <cstdint>
#include <cstdio>

#include "documents/json/record.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/unicode_text.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

json::Writer::Style style_of(ConfigForm form) {
  return form == ConfigForm::File ? json::Writer::Style::Pretty : json::Writer::Style::Compact;
}

// The encoding is checked before any parsing, so bytes that are not UTF-8 surface as a read error
// (`invalidUtf8`) and not as a JSON error.
std::expected<std::string, std::error_code> read_utf8_file(const fs::path& file) {
  auto text = platform::read_whole_file(file);
  if (!text) return text;
  if (!json::is_valid_utf8(*text)) return std::unexpected(make_error_code(FileLayerError::invalidUtf8));
  return text;
}

// The steps of reading and writing a record file, each with the error that
// names the file.

StorageResult<std::string> read_text(const fs::path& file) {
  return result::map_error(read_utf8_file(file),
                           [&](const std::error_code& error) { return file_read_error(file, error); });
}

template <class T>
StorageResult<T> parse_record(const fs::path& file, std::string_view text) {
  return result::map_error(json::read_json_record<T>(text),
                           [&](const json::JsonError& error) { return json_parse_error(file, error); });
}

// The style is fixed to the one store_text receives, because load_or_create_record compares this
// text with the bytes on disk: another style here would make it rewrite files that need no change.
template <class T>
StorageResult<std::string> file_form(const fs::path& file, const T& record) {
  return result::map_error(json::write_json(record, json::Writer::Style::Pretty),
                           [&](const json::JsonError& error) { return json_serialize_error(file, error); });
}

StorageResult<void> store_text(const fs::path& file, std::string_view text) {
  return result::map_error(write_file_atomically(file, text),
                           [&](const std::error_code& error) { return file_write_error(file, error); });
}

template <class T>
StorageResult<T> read_record_file(const fs::path& file) {
  TRY_ASSIGN(text, read_text(file));
  return parse_record<T>(file, text);
}

template <class T>
StorageResult<void> write_record_file(const fs::path& file, const T& record) {
  // Serialising comes first, so a record that cannot be serialised fails before the disk is
  // touched.
  TRY_ASSIGN(text, file_form(file, record));
  return store_text(file, text);
}

// The self-healing load of either file: the defaults when it is missing,
// otherwise the record read and normalised. It is written back only when the
// normalised form differs from the bytes read, so a load that changes nothing
// writes nothing.
template <class T, class Normalise>
StorageResult<T> load_or_create_record(const fs::path& file, T defaults, Normalise normalise) {
  if (!path_exists(file)) {
    // The defaults are stored without passing through `normalise`, so they must already be in
    // normalised form; otherwise the next load would rewrite the file.
    TRY(write_record_file(file, defaults));
    return defaults;
  }
  TRY_ASSIGN(text, read_text(file));
  TRY_ASSIGN(record, parse_record<T>(file, text));
  normalise(record);
  TRY_ASSIGN(normalised, file_form(file, record));
  // The texts are compared, not the values: a file with the right values but compact, or ending in
  // a line break, is rewritten as well. If that write fails the load fails too, although the
  // record was read.
  if (normalised != text) {
    TRY(store_text(file, normalised));
  }
  return record;
}

// Fills in just what is blank or zero: a configVersion of 0 becomes 1, while 3 stays 3. The paths
// are replaced on each load, so the file follows the current layout and edits made to them by hand
// do not last.
void normalise_global_config(GlobalConfig& config, const LauncherPaths& paths) {
  if (is_blank(config.launcherName)) config.launcherName = kDefaultLauncherName;
  if (config.configVersion == 0) config.configVersion = kDefaultConfigVersion;
  if (is_blank(config.mainInstanceId)) config.mainInstanceId = kMainInstanceId;
  config.paths = clone_directory_layout(paths);
}

// The name and the Forge version are the user's to keep unless blank: "47.3.0" stays, "  " becomes
// "47.4.10". The other fields assigned here are overwritten whatever the file said.
void normalise_instance_config(InstanceConfig& instance, const LauncherPaths& paths) {
  instance.id = kMainInstanceId;
  instance.minecraftVersion = kMinecraftVersion;
  instance.loader = kLoader;
  if (is_blank(instance.name)) instance.name = kDefaultInstanceName;
  if (is_blank(instance.forgeVersion)) instance.forgeVersion = kDefaultForgeVersion;
  instance.localPath = paths.mainInstanceDir;
  instance.gamePath = paths.gameDir;
}

// Stops at the first folder that cannot be created and names it in the error; the folders made
// before it stay.
StorageResult<void> create_instance_folders(const LauncherPaths& paths) {
  for (const fs::path* folder : {&paths.mainInstanceDir, &paths.gameDir, &paths.modsDir, &paths.userModsDir,
                                 &paths.gameConfigDir, &paths.resourcePacksDir, &paths.shaderPacksDir,
                                 &paths.savesDir, &paths.gameLogsDir}) {
    TRY(create_folder_chain(*folder),
        [&](const std::error_code& error) { return directory_creation_error(*folder, error); });
  }
  return {};
}

// One object for the whole process, built on first use. Callers have to share it, since a second
// one would bring its own mutex and exclude nobody.
DataRootLockFile& configuration_lock_file() {
  static DataRootLockFile lock{kConfigurationLockName};
  return lock;
}

// The in-process part alone, for the writes that have no data root at hand.
std::expected<std::unique_lock<concurrency::ReentrantTimedMutex>, StorageErrorPayload> lock_configuration_threads(
    const fs::path& file) {
  // This constructor gives up at the deadline without throwing, so ownership has to be tested
  // before the lock is handed out.
  std::unique_lock held(configuration_lock_file().thread_mutex(),
                        std::chrono::steady_clock::now() + kConfigurationFilesWaitLimit);
  if (!held.owns_lock()) return std::unexpected(configuration_files_busy_error(file));
  return held;
}

}  // namespace

std::chrono::milliseconds configuration_files_wait(const Services& services) {
  return services.configuration_files_wait.value_or(kConfigurationFilesWaitLimit);
}

StorageResult<ConfigurationFilesLock> ConfigurationFilesLock::acquire(const LauncherPaths& paths, const fs::path& file,
                                                                      std::chrono::milliseconds limit) {
  // Whatever the reason for the failure, the caller gets the busy error for `file`; the original
  // code is dropped.
  TRY_ASSIGN(held, DataRootLock::acquire_within(configuration_lock_file(), paths, limit),
             [&](const std::error_code&) { return configuration_files_busy_error(file); });
  return ConfigurationFilesLock(std::move(held));
}

bool configuration_files_free_now(const LauncherPaths& paths) {
  // The temporary lock is released at the end of this statement, so the answer may be outdated by
  // the time the caller acts on it.
  return DataRootLock::acquire_within(configuration_lock_file(), paths, std::chrono::milliseconds(0)).has_value();
}

json::Result<std::string> serialize_global_config(const GlobalConfig& config, ConfigForm form) {
  return json::write_json(config, style_of(form));
}

json::Result<std::string> serialize_directory_layout(const documents::DirectoryLayout& layout, ConfigForm form) {
  return json::write_json(layout, style_of(form));
}

json::Result<std::string> serialize_instance_config(const InstanceConfig& instance, ConfigForm form) {
  return json::write_json(instance, style_of(form));
}

bool is_blank(std::string_view text) { return documents::trim_unicode_white_space(text).empty(); }

GlobalConfig default_global_config(const LauncherPaths& paths) {
  GlobalConfig config;
  config.launcherName = kDefaultLauncherName;
  config.configVersion = kDefaultConfigVersion;
  config.mainInstanceId = kMainInstanceId;
  // Normalisation leaves this field alone, so a saved `false` survives later loads.
  config.discordRichPresenceEnabled = true;
  config.paths = clone_directory_layout(paths);
  return config;
}

InstanceConfig default_instance_config(const LauncherPaths& paths) {
  InstanceConfig instance;
  instance.id = kMainInstanceId;
  instance.name = kDefaultInstanceName;
  instance.minecraftVersion = kMinecraftVersion;
  instance.loader = kLoader;
  instance.forgeVersion = kDefaultForgeVersion;
  instance.localPath = paths.mainInstanceDir;
  instance.gamePath = paths.gameDir;
  return instance;
}

// Needs no lock for a consistent text: writes replace the file by renaming, so a read sees the old
// or the new content whole.
StorageResult<InstanceConfig> read_instance_config(const fs::path& file) { return read_record_file<InstanceConfig>(file); }

StorageResult<GlobalConfig> read_global_config(const fs::path& file) { return read_record_file<GlobalConfig>(file); }

StorageResult<void> write_instance_config(const fs::path& file, const InstanceConfig& instance) {
  // Held until the function returns, so it covers the write. The mutex is reentrant, so a caller
  // that already holds ConfigurationFilesLock passes at once.
  TRY_ASSIGN(lock, lock_configuration_threads(file));
  return write_record_file(file, instance);
}

StorageResult<void> write_global_config(const fs::path& file, const GlobalConfig& config) {
  TRY_ASSIGN(lock, lock_configuration_threads(file));
  return write_record_file(file, config);
}

StorageResult<GlobalConfig> load_or_create_global_config(const LauncherPaths& paths) {
  // Taken before the check for a missing file: a caller that had to wait here then finds the file
  // the earlier holder wrote, and does not put defaults over it.
  TRY_ASSIGN(lock, ConfigurationFilesLock::acquire(paths, paths.configFile));
  return load_or_create_record(paths.configFile, default_global_config(paths),
                               [&](GlobalConfig& config) { normalise_global_config(config, paths); });
}

StorageResult<InstanceConfig> load_or_create_main_instance(const LauncherPaths& paths) {
  // Runs before the lock is taken; a failure here returns without looking at instance.json.
  TRY(create_instance_folders(paths));
  TRY_ASSIGN(lock, ConfigurationFilesLock::acquire(paths, paths.mainInstanceConfigFile));
  return load_or_create_record(paths.mainInstanceConfigFile, default_instance_config(paths),
                               [&](InstanceConfig& instance) { normalise_instance_config(instance, paths); });
}

}  // namespace quorvane::storage
