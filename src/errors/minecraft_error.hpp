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

// The closed list of game-side codes, in their fixed order; the enum, the
// code texts and their tests are all made from it.
#define QUORVANE_MINECRAFT_ERROR_CODES(X) \
  X(storageError) \
  X(invalidForgeVersion) \
  X(unsupportedInstance) \
  X(instanceStateInvalid) \
  X(versionManifestDownloadFailed) \
  X(versionResolutionFailed) \
  X(vanillaDependencyResolutionFailed) \
  X(vanillaFileDownloadFailed) \
  X(vanillaFileWriteFailed) \
  X(vanillaFileValidationFailed) \
  X(javaRuntimeMissing) \
  X(javaRuntimeApiFailed) \
  X(javaRuntimeDownloadFailed) \
  X(javaRuntimeWriteFailed) \
  X(javaRuntimeChecksumFailed) \
  X(javaRuntimeExtractFailed) \
  X(javaRuntimeValidationFailed) \
  X(forgeInstallerDownloadFailed) \
  X(forgeInstallerWriteFailed) \
  X(forgeInstallerChecksumFailed) \
  X(forgeInstallerExecutionFailed) \
  X(forgeInstallationVerificationFailed) \
  X(modpackManifestDownloadFailed) \
  X(modpackManifestParseFailed) \
  X(modpackManifestInvalid) \
  X(modpackDirectoryScanFailed) \
  X(modpackFileDownloadFailed) \
  X(modpackFileWriteFailed) \
  X(modpackFileValidationFailed) \
  X(userModsInvalidFile) \
  X(userModsFileWriteFailed) \
  X(userModsSyncFailed) \
  X(versionManifestMissing) \
  X(versionManifestParseFailed) \
  X(launchConfigurationMissing) \
  X(launchLibraryMissing) \
  X(nativesExtractionFailed) \
  X(placeholderResolutionFailed) \
  X(gameLaunchFailed) \
  X(mainInstanceAlreadyRunning)

enum class MinecraftErrorCode {
#define QUORVANE_ENUM_MEMBER(name) name,
  QUORVANE_MINECRAFT_ERROR_CODES(QUORVANE_ENUM_MEMBER)
#undef QUORVANE_ENUM_MEMBER
};

inline constexpr std::size_t kMinecraftErrorCodeCount = 0
#define QUORVANE_COUNT_CODE(name) +1
    QUORVANE_MINECRAFT_ERROR_CODES(QUORVANE_COUNT_CODE);
#undef QUORVANE_COUNT_CODE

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
#define QUORVANE_CODE_TEXT(name) #name,
      QUORVANE_MINECRAFT_ERROR_CODES(QUORVANE_CODE_TEXT)
#undef QUORVANE_CODE_TEXT
  };
};
}  // namespace quorvane::json
