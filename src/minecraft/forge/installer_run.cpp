/*
 * Runs the Forge installer as a child process and turns its outcome into a filled
 * ForgeInstallerRun or into an error. run_forge_installer prepares the root, starts the process
 * and decodes both captured streams with installer_output_text. The decoded texts are shortened by
 * output_excerpt for the log, searched by detect_forge_installer_error when the exit code is not
 * 0, and moved whole into the run. verify_forge_install_files is a separate check of the disk that
 * run_forge_installer does not make itself, so a returned run proves only the exit code. No state
 * is kept between calls.
 */
#include "minecraft/forge/installer_run.hpp"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/unicode_text.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::forge {
namespace {

namespace fs = std::filesystem;
using minecraft::forge_installer_write_error;

// "[forge] {message}" and a line feed in one write, so lines of concurrent
// operations never mix.
void log_forge_line(std::string_view message) {
  std::string line = "[forge] ";
  line += message;
  diagnostics::write_diagnostic_line(line);
}

// Bytes of the form 10xxxxxx carry on a character begun earlier: 0xA9 masks to 0x80 and matches,
// while a lead byte such as 0xC3 masks to 0xC0 and does not.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `count` characters of a well-formed UTF-8 text.
std::string_view last_characters(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  while (count > 0 && start > 0) {
    --start;
    // Only a character's first byte counts, so the loop cannot stop inside one. For "aé" (61 C3
    // A9) and a count of 1, A9 is passed over, C3 brings the count to 0, and the result is "é". A
    // count larger than the text ends at start 0 and gives it whole.
    if (!is_utf8_continuation(text[start])) --count;
  }
  return text.substr(start);
}

// The installer will not run against a root without a launcher profile file.
// One that exists is the player's (or an earlier run's) and is never touched.
MinecraftResult<fs::path> ensure_launcher_profile(const fs::path& install_root) {
  fs::path profile = install_root / kLauncherProfileFileName;
  std::error_code status_error;
  const fs::file_status status = fs::status(profile, status_error);
  // A missing file and a status that cannot be read both go on to the write below, which then
  // reports its own error if the folder is unusable.
  if (!status_error && fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return std::unexpected(
          forge_installer_write_error(profile, std::string("Le fichier launcher_profiles.json attendu est un dossier.")));
    }
    return profile;
  }
  TRY(storage::write_file_atomically(profile, kLauncherProfileContent),
      [&](const std::error_code& error) { return forge_installer_write_error(profile, error); });
  return profile;
}

// "15 minutes", "1 seconde": the time limit as the player reads it.
std::string time_limit_text(std::chrono::seconds limit) {
  const auto count = limit.count();
  // 900 gives "15 minutes" and 60 gives "1 minute", but 90 is not a whole number of minutes and
  // stays "90 secondes". The test for a positive count keeps 0 from reading as "0 minutes".
  if (count > 0 && count % 60 == 0) return fmt::format("{} minute{}", count / 60, count == 60 ? "" : "s");
  return fmt::format("{} seconde{}", count, count == 1 ? "" : "s");
}

// Exit code 1 reads "Some(1)", and a process that left no code reads "None".
std::string exit_code_log_text(const std::optional<int>& code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace

std::string forge_version_id(std::string_view minecraft_version, std::string_view forge_version) {
  return fmt::format("{}-forge-{}", minecraft_version, forge_version);
}

// These texts serve the log and the run record only. run_forge_installer builds the real arguments
// separately, so an argument added or changed here must be changed there too.
std::vector<std::string> forge_installer_command(const fs::path& java, const fs::path& installer,
                                                 const fs::path& install_root) {
  return {storage::display_path(java), "-jar", storage::display_path(installer), "--installClient",
          storage::display_path(install_root)};
}

std::string forge_installer_command_text(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& argument : command) {
    if (!text.empty()) text += ' ';
    // "/opt/my java/bin/java" followed by -jar comes out with the path in quotes and -jar bare.
    if (argument.find(' ') != std::string::npos) {
      text += '"';
      text += argument;
      text += '"';
    } else {
      text += argument;
    }
  }
  return text;
}

std::string installer_output_text(const platform::CapturedOutput& output) {
  if (!output.truncated()) return storage::lossy_utf8(output.bytes);
  // Each side decoded on its own: the cut may fall inside a character.
  const std::string_view bytes = output.bytes;
  // bytes holds the kept head directly followed by the kept tail, and cut_at is where they meet.
  // Decoded in one go, a head ending in 0xC3 and a tail starting with 0xA9 would join into an "é"
  // that was never printed.
  std::string text = storage::lossy_utf8(bytes.substr(0, output.cut_at));
  text += kTruncationSeparator;
  text += storage::lossy_utf8(bytes.substr(output.cut_at));
  return text;
}

std::string output_excerpt(std::string_view text) {
  const std::string_view trimmed = documents::trim_unicode_white_space(text);
  if (trimmed.empty()) return "<empty>";
  const std::size_t half = kExcerptCharacters / 2;
  // The limit counts characters, not bytes. Past this line the text has more than 1500 of them, so
  // the two halves of 750 cannot overlap: a text of 1600 loses the 100 in the middle.
  if (!documents::first_characters(trimmed, kExcerptCharacters).cut) return std::string(trimmed);
  return fmt::format("{}{}{}", documents::first_characters(trimmed, half).prefix, kTruncationSeparator,
                     last_characters(trimmed, half));
}

std::optional<std::string> detect_forge_installer_error(std::string_view output) {
  std::size_t end = output.size();
  while (true) {
    // Lines are taken from the end backwards, with end just past the current line. At end 0, end -
    // 1 would wrap round to the largest index, the search would begin again from the last line
    // feed, and a text holding nothing but line feeds would loop forever.
    const std::size_t feed = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
    const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    const std::string_view line = documents::trim_unicode_white_space(output.substr(start, end - start));
    // For "Disk full\nThere was an error during installation\n" the empty piece after the last
    // feed and the closing sentence are both skipped, and "Disk full" is returned.
    if (!line.empty() && !documents::equals_ignoring_ascii_case(line, kInstallerFailureSentence)) return std::string(line);
    if (feed == std::string_view::npos) return std::nullopt;
    end = feed;
  }
}

MinecraftResult<ForgeInstallerRun> run_forge_installer(const fs::path& java, const fs::path& installer,
                                                       const fs::path& install_root,
                                                       const ForgeInstallerOptions& options) {
  TRY(storage::create_folder_chain(install_root),
      [&](const std::error_code& error) { return forge_installer_write_error(install_root, error); });
  // The profile is written inside the root, so the folder chain has to exist first.
  TRY_ASSIGN(profile, ensure_launcher_profile(install_root));

  // The record gets its paths and command before the process starts, so that each execution error
  // below can carry them.
  ForgeInstallerRun run;
  run.installerJarPath = installer;
  run.javaExecutablePath = java;
  run.targetDir = install_root;
  run.currentDir = install_root;
  run.command = forge_installer_command(java, installer, install_root);
  const std::string root_text = storage::display_path(install_root);
  log_forge_line("Executing Forge installer");
  log_forge_line(fmt::format("  command: {}", forge_installer_command_text(run.command)));
  log_forge_line(fmt::format("  javaExecutablePath: {}", storage::display_path(java)));
  log_forge_line(fmt::format("  installerJarPath: {}", storage::display_path(installer)));
  log_forge_line(fmt::format("  targetDir: {}", root_text));
  log_forge_line(fmt::format("  currentDir: {}", root_text));
  log_forge_line(fmt::format("  launcherProfilePath: {}", storage::display_path(profile)));

  // The process gets the paths' own bytes; the texts above are for people.
  platform::ChildProcessRequest request;
  request.executable = java;
  // The executable has its own field in the request, so it is not repeated here as it is in
  // run.command.
  request.arguments = {"-jar", installer.string(), "--installClient", install_root.string()};
  request.working_folder = install_root;
  // Its own group, so the time limit also ends what the installer started.
  request.grouping = platform::ProcessGrouping::ownGroup;
  platform::CaptureOptions capture;
  capture.time_limit = options.time_limit;
  capture.read_after_exit = kInstallerOutputAfterExit;
  // A stream of 10 MiB keeps 8 and loses the 2 in the middle. The limit applies to each stream
  // separately.
  capture.stdout_limit = platform::OutputLimit::first_and_last(kInstallerOutputHeadBytes, kInstallerOutputTailBytes);
  capture.stderr_limit = platform::OutputLimit::first_and_last(kInstallerOutputHeadBytes, kInstallerOutputTailBytes);
  auto finished = platform::run_and_capture(request, capture);
  // Nothing was captured in this case, so the record carries the system's error text but no
  // output.
  if (!finished) {
    run.details = storage::io_error_text(finished.error().error);
    return std::unexpected(minecraft::forge_installer_execution_error(
        "Impossible de lancer l'installateur Forge avec le runtime Java local.", std::move(run)));
  }

  std::string stdout_text = installer_output_text(finished->standard_output);
  std::string stderr_text = installer_output_text(finished->standard_error);
  // A child ended by a signal has no exit code: that is a failure, never a success.
  const std::optional<int> exit_code = finished->status.exit_code;
  log_forge_line("Forge installer finished");
  log_forge_line(fmt::format("  exitCode: {}", exit_code_log_text(exit_code)));
  log_forge_line(fmt::format("  stdoutExcerpt: {}", output_excerpt(stdout_text)));
  log_forge_line(fmt::format("  stderrExcerpt: {}", output_excerpt(stderr_text)));

  // Tested before the exit code, so a run that hit the limit is a failure whatever status it ended
  // with.
  if (finished->timed_out) {
    log_forge_line(fmt::format("Forge installer stopped: no end within {}s", options.time_limit.count()));
    run.details = fmt::format("L'installateur Forge ne s'est pas termine dans le delai de {} et a ete arrete.",
                              time_limit_text(options.time_limit));
    run.stdoutText = std::move(stdout_text);
    run.stderrText = std::move(stderr_text);
    return std::unexpected(minecraft::forge_installer_execution_error(
        "L'installateur Forge ne s'est pas termine a temps.", std::move(run)));
  }

  run.exitCode = exit_code;
  // An empty optional never equals 0, so a child without an exit code falls through to the failure
  // path.
  if (exit_code == 0) {
    run.stdoutText = std::move(stdout_text);
    run.stderrText = std::move(stderr_text);
    return run;
  }

  // Standard error is searched first, and standard output only when it yields nothing. Both
  // searches must come before the texts are moved into the run below.
  std::optional<std::string> cause = detect_forge_installer_error(stderr_text);
  if (!cause) cause = detect_forge_installer_error(stdout_text);
  const std::string code_text = exit_code ? fmt::format("{}", *exit_code) : std::string("inconnu");
  std::string message = exit_code ? fmt::format("L'installateur Forge a echoue (code de sortie {}).", *exit_code)
                                  : std::string("L'installateur Forge a echoue.");
  // With code 1 and the cause "Disk full" this ends as "Code de sortie: 1. Cause detectee: Disk
  // full"; without a code it reads "Code de sortie: inconnu."
  std::string details = fmt::format("Code de sortie: {}.", code_text);
  if (cause) details = fmt::format("{} Cause detectee: {}", details, *cause);
  run.details = std::move(details);
  run.stdoutText = std::move(stdout_text);
  run.stderrText = std::move(stderr_text);
  return std::unexpected(minecraft::forge_installer_execution_error_owned(std::move(message), std::move(run)));
}

std::vector<fs::path> forge_install_file_paths(const documents::DirectoryLayout& layout,
                                               std::string_view minecraft_version, std::string_view forge_version) {
  // For 1.20.1 and 47.2.0 the version folder and its JSON are named 1.20.1-forge-47.2.0, while the
  // library folders and jars use 1.20.1-47.2.0.
  const std::string id = forge_version_id(minecraft_version, forge_version);
  const std::string mf = fmt::format("{}-{}", minecraft_version, forge_version);
  const fs::path forge_group = layout.libraries / "net" / "minecraftforge";
  return {
      layout.versions / id / fmt::format("{}.json", id),
      forge_group / "forge" / mf / fmt::format("forge-{}-universal.jar", mf),
      forge_group / "fmlloader" / mf / fmt::format("fmlloader-{}.jar", mf),
  };
}

MinecraftResult<std::vector<fs::path>> verify_forge_install_files(const documents::DirectoryLayout& layout,
                                                                  std::string_view minecraft_version,
                                                                  std::string_view forge_version) {
  std::vector<fs::path> files = forge_install_file_paths(layout, minecraft_version, forge_version);
  // The first path that fails ends the check, so the error names one file even when several are
  // missing.
  for (const fs::path& file : files) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A file whose status cannot be read, for lack of permission for example, is reported as
    // missing too.
    if (error || !fs::exists(status)) {
      return std::unexpected(minecraft::forge_installation_verification_error(
          file, fmt::format("Fichier attendu introuvable: '{}'.", storage::display_path(file))));
    }
    if (!fs::is_regular_file(status)) {
      return std::unexpected(minecraft::forge_installation_verification_error(
          file, fmt::format("Le chemin attendu '{}' n'est pas un fichier.", storage::display_path(file))));
    }
  }
  return files;
}

}  // namespace quorvane::forge
