#pragma once
// The one error object of the game-side commands: a closed code, a French
// headline, and the fields the failing step knows (path, details, the outputs,
// exit status and command line of a child process, the paths of an installer run).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/json/value.hpp"
#include "documents/json/writer.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::minecraft {

enum class MinecraftErrorCode {
  storageError,
  invalidForgeVersion,
  unsupportedInstance,
  instanceStateInvalid,
  versionManifestDownloadFailed,
  versionResolutionFailed,
  vanillaDependencyResolutionFailed,
  vanillaFileDownloadFailed,
  vanillaFileWriteFailed,
  vanillaFileValidationFailed,
  javaRuntimeMissing,
  javaRuntimeApiFailed,
  javaRuntimeDownloadFailed,
  javaRuntimeWriteFailed,
  javaRuntimeChecksumFailed,
  javaRuntimeExtractFailed,
  javaRuntimeValidationFailed,
  forgeInstallerDownloadFailed,
  forgeInstallerWriteFailed,
  forgeInstallerChecksumFailed,
  forgeInstallerExecutionFailed,
  forgeInstallationVerificationFailed,
  modpackManifestDownloadFailed,
  modpackManifestParseFailed,
  modpackManifestInvalid,
  modpackDirectoryScanFailed,
  modpackFileDownloadFailed,
  modpackFileWriteFailed,
  modpackFileValidationFailed,
  userModsInvalidFile,
  userModsFileWriteFailed,
  userModsSyncFailed,
  versionManifestMissing,
  versionManifestParseFailed,
  launchConfigurationMissing,
  launchLibraryMissing,
  nativesExtractionFailed,
  placeholderResolutionFailed,
  gameLaunchFailed,
  mainInstanceAlreadyRunning,
};

inline constexpr std::size_t kMinecraftErrorCodeCount = 40;

struct MinecraftErrorPayload {
  MinecraftErrorCode code = MinecraftErrorCode::storageError;
  std::string message;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> details;
  std::optional<std::string> stdoutText;  // written as "stdout"
  std::optional<std::string> stderrText;  // written as "stderr"
  std::optional<std::int32_t> exitCode;
  std::optional<std::vector<std::string>> command;
  std::optional<std::filesystem::path> javaExecutablePath;
  std::optional<std::filesystem::path> installerJarPath;
  std::optional<std::filesystem::path> targetDir;
  std::optional<std::filesystem::path> currentDir;
  friend bool operator==(const MinecraftErrorPayload&, const MinecraftErrorPayload&) = default;
};

template <class T>
using MinecraftResult = std::expected<T, MinecraftErrorPayload>;

// The code's camelCase text.
std::string_view error_code_string(MinecraftErrorCode code);

// Writes the code as a JSON string through any writer.
void serialize_error_code(json::Writer& writer, MinecraftErrorCode code);

// The JSON object of the payload: code and message, then each present field;
// members ordered by key (code, command, currentDir, details, exitCode,
// installerJarPath, javaExecutablePath, message, path, stderr, stdout,
// targetDir). Fails only with "path contains invalid UTF-8 characters".
json::Result<json::Value> serialize_error_payload(MinecraftErrorPayload&& payload);

// A storage failure inside a game-side command: `storageError` with the same
// message, path and details; the storage code is dropped.
MinecraftErrorPayload minecraft_error_from_storage(storage::StorageErrorPayload&& error);

}  // namespace quorvane::minecraft

namespace quorvane::json {
template <>
struct EnumNames<minecraft::MinecraftErrorCode> {
  static constexpr std::array<std::string_view, minecraft::kMinecraftErrorCodeCount> names{
      "storageError",
      "invalidForgeVersion",
      "unsupportedInstance",
      "instanceStateInvalid",
      "versionManifestDownloadFailed",
      "versionResolutionFailed",
      "vanillaDependencyResolutionFailed",
      "vanillaFileDownloadFailed",
      "vanillaFileWriteFailed",
      "vanillaFileValidationFailed",
      "javaRuntimeMissing",
      "javaRuntimeApiFailed",
      "javaRuntimeDownloadFailed",
      "javaRuntimeWriteFailed",
      "javaRuntimeChecksumFailed",
      "javaRuntimeExtractFailed",
      "javaRuntimeValidationFailed",
      "forgeInstallerDownloadFailed",
      "forgeInstallerWriteFailed",
      "forgeInstallerChecksumFailed",
      "forgeInstallerExecutionFailed",
      "forgeInstallationVerificationFailed",
      "modpackManifestDownloadFailed",
      "modpackManifestParseFailed",
      "modpackManifestInvalid",
      "modpackDirectoryScanFailed",
      "modpackFileDownloadFailed",
      "modpackFileWriteFailed",
      "modpackFileValidationFailed",
      "userModsInvalidFile",
      "userModsFileWriteFailed",
      "userModsSyncFailed",
      "versionManifestMissing",
      "versionManifestParseFailed",
      "launchConfigurationMissing",
      "launchLibraryMissing",
      "nativesExtractionFailed",
      "placeholderResolutionFailed",
      "gameLaunchFailed",
      "mainInstanceAlreadyRunning",
  };
};
}  // namespace quorvane::json
