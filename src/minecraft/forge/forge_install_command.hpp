#pragma once
// The Forge installation of the main instance: the page's command, and the
// record of a verified installation in instance.json that the reset shares.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/command_replies.hpp"
#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/forge/installer_acquisition.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"

namespace quorvane::forge {

using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

// Not blank once trimmed, and only ASCII digits and dots (untrimmed).
bool is_valid_forge_version_text(std::string_view forge_version);

// The instance must be the Forge 1.20.1 one, byte for byte.
using minecraft::check_forge_instance_compatibility;

// What a verified installation records.
struct ForgeInstallation {
  std::string forgeVersion;
  std::string versionId;
  std::filesystem::path installerPath;
  std::filesystem::path javaExecutablePath;
};

// Sets forgeVersion and replaces forgeInstallation; every other member stays.
documents::InstanceConfig record_forge_installation(documents::InstanceConfig instance,
                                                    const ForgeInstallation& installation,
                                                    const documents::DirectoryLayout& layout);

// The installer may run for minutes: the instance is read again under the
// configuration lock and only the two Forge members are set before it is
// saved, so a change made to instance.json meanwhile is kept. Answers the
// instance as saved, or `storageError` (instance.json left as it was) when
// another launcher holds the lock past configuration_files_wait.
MinecraftResult<documents::InstanceConfig> save_forge_installation(const Services& services,
                                                                   const storage::LauncherPaths& paths,
                                                                   const ForgeInstallation& installation);

// What the Forge steps produced.
struct ForgeInstallSteps {
  std::filesystem::path javaExecutablePath;
  ForgeInstallerDownload installer;
  minecraft::ForgeInstallerRun run;
  std::vector<std::filesystem::path> verifiedFiles;
  std::string versionId;
  documents::InstanceConfig saved;
};

// The Forge steps that the Forge command and the reset share, in order: the
// launcher's Java, the installer fetched and proven, run against the data
// root, its files verified, and the installation recorded in instance.json.
MinecraftResult<ForgeInstallSteps> install_forge_steps(const Services& services,
                                                       const minecraft::MainInstance& main,
                                                       const std::string& forge_version);

// install_main_instance_forge: checks the version text, waits for the other
// game-side work (refused while a game runs), prepares the data folders,
// requires the launcher's Java before loading the instance, then fetches,
// runs and verifies the installer and records the installation.
MinecraftResult<documents::ForgeInstallResult> install_main_instance_forge(const Services& services,
                                                                           const std::string& forge_version);

}  // namespace quorvane::forge
