#pragma once
// Running the Forge installer in client mode with the launcher's own Java
// against the data root (which serves as the Minecraft root it expects), and
// proving afterwards that the three files the launch needs are there.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "platform/child_process.hpp"

namespace quorvane::forge {

using minecraft::ForgeInstallerRun;
using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

// The installer refuses a Minecraft root without a launcher profile file; the
// launcher writes this minimal one when there is none.
inline constexpr std::string_view kLauncherProfileFileName = "launcher_profiles.json";
inline constexpr std::string_view kLauncherProfileContent = "{\n  \"version\": 3\n}\n";

// An installer that prints without end must not fill the launcher's memory:
// each stream is kept whole up to 8 MiB, beyond that its first and last 4 MiB
// with the separator between them.
inline constexpr std::size_t kInstallerOutputHeadBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kInstallerOutputTailBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kTruncationSeparator = "\n...[truncated]...\n";

// An installer that has not ended by then is stuck (waiting for input, a
// download that never ends): it and everything it started are killed, so the
// Forge installation, and the game-side work queued behind it, get an answer.
// Real installs take a few minutes at most.
inline constexpr std::chrono::seconds kForgeInstallerTimeLimit{15 * 60};

// The installer's run ends when the installer itself exits: what it started
// and left behind may hold its output open (even from a session of its own),
// so its output is read on for this long at most, then the rest of its group
// is killed and the run judged on the installer's own exit.
inline constexpr std::chrono::milliseconds kInstallerOutputAfterExit{2000};

struct ForgeInstallerOptions {
  std::chrono::seconds time_limit = kForgeInstallerTimeLimit;
};

// Log excerpts keep this many characters of a stream, half from each end.
inline constexpr std::size_t kExcerptCharacters = 1500;

// The installer's closing sentence after a failure, never the cause itself.
inline constexpr std::string_view kInstallerFailureSentence = "There was an error during installation";

// "{mc}-forge-{forge}".
std::string forge_version_id(std::string_view minecraft_version, std::string_view forge_version);

// The five arguments as texts: Java executable, "-jar", installer,
// "--installClient", install root.
std::vector<std::string> forge_installer_command(const std::filesystem::path& java,
                                                 const std::filesystem::path& installer,
                                                 const std::filesystem::path& install_root);

// The arguments joined by blanks, each one holding a blank in double quotes
// (for the log only: nothing is escaped).
std::string forge_installer_command_text(const std::vector<std::string>& command);

// A captured stream as text: invalid UTF-8 replaced by U+FFFD, and a
// discarded middle marked by the separator.
std::string installer_output_text(const platform::CapturedOutput& output);

// The trimmed text, "<empty>" when nothing is left, or its first and last 750
// characters around the separator when it is longer than 1500.
std::string output_excerpt(std::string_view text);

// The last meaningful line, the installer's closing sentence skipped.
std::optional<std::string> detect_forge_installer_error(std::string_view output);

// Prepares the root and its launcher profile, runs the installer in a process
// group of its own until it ends or the time limit kills the group (standard
// input empty, both outputs drained together, and read at most 2 s past its
// exit) and logs the run. Exit code 0 is the only success.
MinecraftResult<ForgeInstallerRun> run_forge_installer(const std::filesystem::path& java,
                                                       const std::filesystem::path& installer,
                                                       const std::filesystem::path& install_root,
                                                       const ForgeInstallerOptions& options = {});

// The version JSON, the universal jar and the FML loader jar, in that order.
std::vector<std::filesystem::path> forge_install_file_paths(const documents::DirectoryLayout& layout,
                                                            std::string_view minecraft_version,
                                                            std::string_view forge_version);

// Each of the three must be a regular file (links followed): a folder in the
// place of a jar is a failure.
MinecraftResult<std::vector<std::filesystem::path>> verify_forge_install_files(
    const documents::DirectoryLayout& layout, std::string_view minecraft_version, std::string_view forge_version);

}  // namespace quorvane::forge
