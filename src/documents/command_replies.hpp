/*
 * Pairs each reply struct with a Record specialisation that gives its JSON keys, so one table
 * drives both writing and reading. The structs come first, then the key-writing steps and the
 * number kind for exit codes, then the Records that use them. Replies nest: a reset report holds a
 * sync result, which holds a modpack state, and a Forge result holds an instance. An optional
 * value without content is either left out of the object or written as null, as its Record line
 * decides.
 */
#pragma once
// The replies of the game-side commands (modpack, reset, launch, user content,
// Java runtime and installation), written once in the compact form and sent to
// the page. Nothing in the launcher reads them back; their readers exist for
// the record probe.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"

namespace quorvane::documents {

// The numeric value of each enumerator is its index in the names table below, so both lists must
// keep the same order: Outdated is 1 and stands for "outdated".
enum class ModpackStatus { Missing, Outdated, Ready };

}  // namespace quorvane::documents

namespace quorvane::json {

// Specialised before ModpackState and its Record, because a specialisation must be declared before
// the first use that would instantiate the general template.
template <>
struct EnumNames<documents::ModpackStatus> {
  // The size is written out, so a fourth name does not compile until it is raised, while a size
  // raised without a name leaves an empty one at the end.
  static constexpr std::array<std::string_view, 3> names{"missing", "outdated", "ready"};
};

}  // namespace quorvane::json

namespace quorvane::documents {

// Reply of check_main_instance_modpack_state; also `state` of a sync result.
struct ModpackState {
  // A state that nobody filled in says Missing, not Ready.
  ModpackStatus status = ModpackStatus::Missing;
  std::string manifestUrl;
  std::uint32_t manifestVersion = 0;
  std::string packName;
  std::string packVersion;
  std::string channel;
  std::string minecraftVersion;
  std::string forgeVersion;
  std::string baseUrl;
  // A path can fail to be written when it is not UTF-8, which is why writing a whole state returns
  // a Result while writing the status alone does not.
  std::filesystem::path modsDir;
  std::uint64_t totalFiles = 0;
  // The three lists are plain vectors, so an empty one is written as an empty array and its key
  // stays in the object.
  std::vector<std::string> missingFiles;
  std::vector<std::string> outdatedFiles;
  std::vector<std::string> extraFiles;
  // Compares member by member, and the vectors in order: two states with the same missing files in
  // a different order are not equal. A member added later is compared without a change here.
  friend bool operator==(const ModpackState&, const ModpackState&) = default;
};

// Reply of sync_main_instance_modpack; also `modpack` of a reset report.
struct ModpackSyncResult {
  std::string manifestUrl;
  std::string packName;
  std::string packVersion;
  std::string channel;
  std::filesystem::path modsDir;
  // The four counts are independent members; nothing in this struct checks that they add up.
  std::uint64_t totalFiles = 0;
  std::uint64_t downloadedFiles = 0;
  std::uint64_t reusedFiles = 0;
  std::uint64_t deletedFiles = 0;
  // The nested state repeats manifestUrl, packName, packVersion, channel, modsDir and totalFiles.
  // Nothing here keeps the two copies equal, so code that fills the result must set both.
  ModpackState state;
  friend bool operator==(const ModpackSyncResult&, const ModpackSyncResult&) = default;
};

// Reply of reset_main_instance.
struct MainInstanceResetReport {
  std::filesystem::path gameDir;
  // Holds names as text, not paths, so these entries do not go through the path conversion that
  // gameDir does.
  std::vector<std::string> preservedEntries;
  std::vector<std::string> deletedEntries;
  // The whole sync result is nested, so the pack's status sits at modpack.state.status in the
  // reply.
  ModpackSyncResult modpack;
  friend bool operator==(const MainInstanceResetReport&, const MainInstanceResetReport&) = default;
};

// Reply of launch_main_instance; `command` has its secrets already masked.
struct LaunchResult {
  // Zero is just the initial value; the reply has no separate flag for a process that did not
  // start.
  std::uint32_t pid = 0;
  // Whoever fills this must mask first, because the Record writes each string as it stands.
  std::vector<std::string> command;
  std::filesystem::path workingDirectory;
  std::filesystem::path javaExecutablePath;
  std::string versionId;
  friend bool operator==(const LaunchResult&, const LaunchResult&) = default;
};

// Reply of import_main_instance_user_mods.
struct UserModsImportResult {
  std::filesystem::path userModsDir;
  // Kept apart from the list below and not derived from its size, so both must be set together.
  std::uint64_t importedCount = 0;
  std::vector<std::string> importedFiles;
  friend bool operator==(const UserModsImportResult&, const UserModsImportResult&) = default;
};

// Reply of add_custom_resource_pack.
struct ResourcePackImportResult {
  // The one difference from UserModsImportResult is this key: targetDir here, userModsDir there.
  // The two types stay separate because a Record ties one type to one set of keys.
  std::filesystem::path targetDir;
  std::uint64_t importedCount = 0;
  std::vector<std::string> importedFiles;
  friend bool operator==(const ResourcePackImportResult&, const ResourcePackImportResult&) = default;
};

// Reply of get_launcher_java_runtime_state: every key after `installed` is left
// out when it has no value.
struct LauncherJavaRuntimeState {
  // The only key that is sure to be in the reply, so a reader should test it before looking for
  // the others.
  bool installed = false;
  std::optional<std::string> distribution;
  std::optional<std::string> version;
  std::optional<std::filesystem::path> javaExecutablePath;
  std::optional<std::filesystem::path> runtimeHome;
  std::optional<std::filesystem::path> installDir;
  std::optional<std::string> packageName;
  std::optional<std::string> packageUrl;
  std::optional<std::filesystem::path> manifestPath;
  std::optional<std::string> details;  // the French reason when nothing usable is installed
  friend bool operator==(const LauncherJavaRuntimeState&, const LauncherJavaRuntimeState&) = default;
};

// Reply of install_launcher_java_runtime.
struct JavaRuntimeInstallResult {
  bool installed = false;
  std::optional<std::string> distribution;
  // Plain text here, though optional in LauncherJavaRuntimeState: the key is written even when the
  // text is empty. The same goes for the three paths that follow.
  std::string version;
  std::filesystem::path javaExecutablePath;
  std::filesystem::path runtimeHome;
  std::filesystem::path installDir;
  std::optional<std::string> packageName;
  std::optional<std::string> packageUrl;
  // The state reply has no such key; it belongs to the installation reply alone.
  std::optional<std::filesystem::path> packageArchivePath;
  std::optional<std::filesystem::path> manifestPath;
  std::string versionOutput;
  friend bool operator==(const JavaRuntimeInstallResult&, const JavaRuntimeInstallResult&) = default;
};

// Reply of install_main_instance_vanilla_base; each SHA-1 follows its file's path.
struct VanillaBaseInstallResult {
  std::string versionId;
  std::string manifestUrl;
  std::string versionJsonUrl;
  std::filesystem::path versionJsonPath;
  // Without a value the key is left out, not written as null. The other two SHA-1 members behave
  // the same way.
  std::optional<std::string> versionJsonSha1;
  std::string clientJarUrl;
  std::filesystem::path clientJarPath;
  std::optional<std::string> clientJarSha1;
  std::string assetsIndexId;
  std::string assetsIndexUrl;
  std::filesystem::path assetsIndexPath;
  std::optional<std::string> assetsIndexSha1;
  friend bool operator==(const VanillaBaseInstallResult&, const VanillaBaseInstallResult&) = default;
};

// Reply of install_main_instance_vanilla_dependencies.
struct VanillaDependenciesResult {
  std::string versionId;
  std::string assetsIndexId;
  std::filesystem::path librariesDir;
  std::filesystem::path assetsIndexPath;
  std::filesystem::path assetsObjectsDir;
  // Libraries and assets each have a total, a downloaded and a reused count. All six start at zero
  // and are written even when they stay zero.
  std::uint64_t librariesTotal = 0;
  std::uint64_t librariesDownloaded = 0;
  std::uint64_t librariesReused = 0;
  std::uint64_t assetsTotal = 0;
  std::uint64_t assetsDownloaded = 0;
  std::uint64_t assetsReused = 0;
  friend bool operator==(const VanillaDependenciesResult&, const VanillaDependenciesResult&) = default;
};

// Reply of install_main_instance_forge.
struct ForgeInstallResult {
  std::string forgeVersion;
  std::string versionId;
  std::string installerUrl;
  std::filesystem::path installerPath;
  std::filesystem::path javaExecutablePath;
  std::filesystem::path installRoot;
  // An exit code of 0 and no exit code are different replies: 0 is written as the number, none as
  // null.
  std::optional<std::int32_t> exitCode;  // written as null when the installer gave none
  std::vector<std::string> command;
  std::filesystem::path targetDir;
  std::filesystem::path currentDir;
  std::vector<std::filesystem::path> verifiedFiles;
  // stdout and stderr are macros in <cstdio>, so members with those plain names could be replaced
  // by the preprocessor. The suffix avoids that, and the Record maps both back to the short keys.
  std::string stdoutText;  // key "stdout"
  std::string stderrText;  // key "stderr"
  InstanceConfig instance;
  // Includes instance, so it is usable only while InstanceConfig can itself be compared.
  friend bool operator==(const ForgeInstallResult&, const ForgeInstallResult&) = default;
};

// Key-writing steps of the replies: each writes a comma unless it is the first
// key of its object, then its key and value.
void serialize_modpack_status_field(json::Writer& writer, ModpackStatus status);
// Returns a Result because the state and the instance are whole records whose values may fail to
// write. The status and exit code steps return nothing, as their values cannot fail.
json::Result<void> serialize_state_field(json::Writer& writer, const ModpackState& state);
json::Result<void> serialize_instance_field(json::Writer& writer, const InstanceConfig& instance);
// Fails with "path contains invalid UTF-8 characters" for a path that is not UTF-8.
json::Result<void> serialize_verified_files_field(json::Writer& writer,
                                                  const std::vector<std::filesystem::path>& files);
// The key is written even without a code, with null as its value.
void serialize_exit_code_field(json::Writer& writer, std::optional<std::int32_t> exit_code);

// A signed 32-bit number. Only replies hold one; it is read back by the probe alone.
struct I32Kind {
  // Used in the failures of both readers, so text and parsed values name the same expected type.
  static constexpr std::string_view expecting = "i32";
  static json::Result<std::int32_t> read(json::TextReader& r);
  static json::Result<std::int32_t> read(const json::Value& v);
  // Succeeds for every value; serialize_exit_code_field relies on this when it discards the
  // result.
  static json::Result<void> write(json::Writer& w, std::int32_t value) {
    w.signed_integer(value);
    return {};
  }
};
using ExitCodeField = json::OptionalKind<std::int32_t, I32Kind>;

}  // namespace quorvane::documents

namespace quorvane::json {

// A member reaches the JSON only through its line in fields, so a new struct member also needs a
// line here.
template <>
struct Record<documents::ModpackState> {
  using T = documents::ModpackState;
  static constexpr std::string_view name = "ModpackState";
  // Keys are written in this order, so moving a line changes the text that is sent even though the
  // values stay the same.
  static constexpr auto fields = std::tuple{
      field("status", &T::status),
      field("manifestUrl", &T::manifestUrl),
      field("manifestVersion", &T::manifestVersion),
      field("packName", &T::packName),
      field("packVersion", &T::packVersion),
      field("channel", &T::channel),
      field("minecraftVersion", &T::minecraftVersion),
      field("forgeVersion", &T::forgeVersion),
      field("baseUrl", &T::baseUrl),
      field("modsDir", &T::modsDir),
      field("totalFiles", &T::totalFiles),
      field("missingFiles", &T::missingFiles),
      field("outdatedFiles", &T::outdatedFiles),
      field("extraFiles", &T::extraFiles),
  };
};

// Stands after the Record of ModpackState, which its state field needs, and before the reset
// report, which nests this one.
template <>
struct Record<documents::ModpackSyncResult> {
  using T = documents::ModpackSyncResult;
  static constexpr std::string_view name = "ModpackSyncResult";
  static constexpr auto fields = std::tuple{
      field("manifestUrl", &T::manifestUrl),
      field("packName", &T::packName),
      field("packVersion", &T::packVersion),
      field("channel", &T::channel),
      field("modsDir", &T::modsDir),
      field("totalFiles", &T::totalFiles),
      field("downloadedFiles", &T::downloadedFiles),
      field("reusedFiles", &T::reusedFiles),
      field("deletedFiles", &T::deletedFiles),
      field("state", &T::state),
  };
};

template <>
struct Record<documents::MainInstanceResetReport> {
  using T = documents::MainInstanceResetReport;
  static constexpr std::string_view name = "MainInstanceResetReport";
  // The modpack line needs no special kind: the member's type leads to the Record above.
  static constexpr auto fields = std::tuple{
      field("gameDir", &T::gameDir),
      field("preservedEntries", &T::preservedEntries),
      field("deletedEntries", &T::deletedEntries),
      field("modpack", &T::modpack),
  };
};

template <>
struct Record<documents::LaunchResult> {
  using T = documents::LaunchResult;
  static constexpr std::string_view name = "LaunchResult";
  static constexpr auto fields = std::tuple{
      field("pid", &T::pid),
      field("command", &T::command),
      field("workingDirectory", &T::workingDirectory),
      field("javaExecutablePath", &T::javaExecutablePath),
      field("versionId", &T::versionId),
  };
};

// The key names equal the member names, but they are separate strings, so renaming a member does
// not rename its key.
template <>
struct Record<documents::UserModsImportResult> {
  using T = documents::UserModsImportResult;
  static constexpr std::string_view name = "UserModsImportResult";
  static constexpr auto fields = std::tuple{
      field("userModsDir", &T::userModsDir),
      field("importedCount", &T::importedCount),
      field("importedFiles", &T::importedFiles),
  };
};

template <>
struct Record<documents::ResourcePackImportResult> {
  using T = documents::ResourcePackImportResult;
  static constexpr std::string_view name = "ResourcePackImportResult";
  static constexpr auto fields = std::tuple{
      field("targetDir", &T::targetDir),
      field("importedCount", &T::importedCount),
      field("importedFiles", &T::importedFiles),
  };
};

template <>
struct Record<documents::LauncherJavaRuntimeState> {
  using T = documents::LauncherJavaRuntimeState;
  static constexpr std::string_view name = "LauncherJavaRuntimeState";
  // The two extra arguments belong together: OmitWhenAbsent drops the key when there is no value,
  // and Presence::Default lets the reader accept an object without it. With installed false and
  // nothing else set, the object is {"installed":false}.
  static constexpr auto fields = std::tuple{
      field("installed", &T::installed),
      field("distribution", &T::distribution, Presence::Default, Written::OmitWhenAbsent),
      field("version", &T::version, Presence::Default, Written::OmitWhenAbsent),
      field("javaExecutablePath", &T::javaExecutablePath, Presence::Default, Written::OmitWhenAbsent),
      field("runtimeHome", &T::runtimeHome, Presence::Default, Written::OmitWhenAbsent),
      field("installDir", &T::installDir, Presence::Default, Written::OmitWhenAbsent),
      field("packageName", &T::packageName, Presence::Default, Written::OmitWhenAbsent),
      field("packageUrl", &T::packageUrl, Presence::Default, Written::OmitWhenAbsent),
      field("manifestPath", &T::manifestPath, Presence::Default, Written::OmitWhenAbsent),
      field("details", &T::details, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::JavaRuntimeInstallResult> {
  using T = documents::JavaRuntimeInstallResult;
  static constexpr std::string_view name = "JavaRuntimeInstallResult";
  // Optional keys stand between required ones, so the place of a later key, such as versionOutput,
  // depends on which values are set. Readers must go by key, not by position in the written
  // object.
  static constexpr auto fields = std::tuple{
      field("installed", &T::installed),
      field("distribution", &T::distribution, Presence::Default, Written::OmitWhenAbsent),
      field("version", &T::version),
      field("javaExecutablePath", &T::javaExecutablePath),
      field("runtimeHome", &T::runtimeHome),
      field("installDir", &T::installDir),
      field("packageName", &T::packageName, Presence::Default, Written::OmitWhenAbsent),
      field("packageUrl", &T::packageUrl, Presence::Default, Written::OmitWhenAbsent),
      field("packageArchivePath", &T::packageArchivePath, Presence::Default, Written::OmitWhenAbsent),
      field("manifestPath", &T::manifestPath, Presence::Default, Written::OmitWhenAbsent),
      field("versionOutput", &T::versionOutput),
  };
};

template <>
struct Record<documents::VanillaBaseInstallResult> {
  using T = documents::VanillaBaseInstallResult;
  static constexpr std::string_view name = "VanillaBaseInstallResult";
  // Each SHA-1 may be left out by itself; one missing checksum does not affect the keys of the
  // other files.
  static constexpr auto fields = std::tuple{
      field("versionId", &T::versionId),
      field("manifestUrl", &T::manifestUrl),
      field("versionJsonUrl", &T::versionJsonUrl),
      field("versionJsonPath", &T::versionJsonPath),
      field("versionJsonSha1", &T::versionJsonSha1, Presence::Default, Written::OmitWhenAbsent),
      field("clientJarUrl", &T::clientJarUrl),
      field("clientJarPath", &T::clientJarPath),
      field("clientJarSha1", &T::clientJarSha1, Presence::Default, Written::OmitWhenAbsent),
      field("assetsIndexId", &T::assetsIndexId),
      field("assetsIndexUrl", &T::assetsIndexUrl),
      field("assetsIndexPath", &T::assetsIndexPath),
      field("assetsIndexSha1", &T::assetsIndexSha1, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::VanillaDependenciesResult> {
  using T = documents::VanillaDependenciesResult;
  static constexpr std::string_view name = "VanillaDependenciesResult";
  // No line has a Presence or Written argument, so all eleven keys are in each written reply.
  static constexpr auto fields = std::tuple{
      field("versionId", &T::versionId),
      field("assetsIndexId", &T::assetsIndexId),
      field("librariesDir", &T::librariesDir),
      field("assetsIndexPath", &T::assetsIndexPath),
      field("assetsObjectsDir", &T::assetsObjectsDir),
      field("librariesTotal", &T::librariesTotal),
      field("librariesDownloaded", &T::librariesDownloaded),
      field("librariesReused", &T::librariesReused),
      field("assetsTotal", &T::assetsTotal),
      field("assetsDownloaded", &T::assetsDownloaded),
      field("assetsReused", &T::assetsReused),
  };
};

template <>
struct Record<documents::ForgeInstallResult> {
  using T = documents::ForgeInstallResult;
  static constexpr std::string_view name = "ForgeInstallResult";
  // exitCode names its kind because I32Kind is a separate struct, not the default kind of
  // std::int32_t. It has no OmitWhenAbsent, so none is written as null, and Presence::Default lets
  // the reader take an absent key as none too.
  static constexpr auto fields = std::tuple{
      field("forgeVersion", &T::forgeVersion),
      field("versionId", &T::versionId),
      field("installerUrl", &T::installerUrl),
      field("installerPath", &T::installerPath),
      field("javaExecutablePath", &T::javaExecutablePath),
      field("installRoot", &T::installRoot),
      field<documents::ExitCodeField>("exitCode", &T::exitCode, Presence::Default),
      field("command", &T::command),
      field("targetDir", &T::targetDir),
      field("currentDir", &T::currentDir),
      field("verifiedFiles", &T::verifiedFiles),
      field("stdout", &T::stdoutText),
      field("stderr", &T::stderrText),
      field("instance", &T::instance),
  };
};

}  // namespace quorvane::json
