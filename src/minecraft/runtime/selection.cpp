/*
 * Turns the ordered candidates of a runtime search into one answer by trying them until one
 * passes. The required runtime, the probe and the page state share that trial and differ in how
 * they report it: an error, an empty optional or a filled state. A fresh extraction takes another
 * way: its folder is walked directly, and the executable ranked first must pass. A helper for
 * one-line text previews stands apart from both.
 */
#include "minecraft/runtime/selection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/path_text.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using minecraft::java_runtime_validation_error;

// No failure means nothing was found to try, so the text names the folder where a runtime is
// expected. Details made only of white space count as absent, otherwise the message would end in
// blanks.
std::string state_details(const std::optional<MinecraftErrorPayload>& failure, const fs::path& runtime_dir) {
  if (!failure) {
    return fmt::format("Aucun runtime Java launcher n'est installe sous '{}'.",
                       storage::display_path(runtime_dir / "java"));
  }
  if (failure->details && !documents::trim_unicode_white_space(*failure->details).empty()) {
    return failure->message + " " + *failure->details;
  }
  return failure->message;
}

}  // namespace

RuntimeTrial try_runtime_candidates(const fs::path& runtime_dir, const platform::HostPlatform& host,
                                    const JavaCheckOptions& options) {
  RuntimeTrial trial;
  trial.search = load_local_runtime(runtime_dir, host);
  // Set before the loop so that a search error outranks the failures of candidates. It does not
  // stop the trial: a later candidate that passes still wins.
  if (!trial.search.errors.empty()) trial.failure = trial.search.errors.front();
  for (const JavaRuntimeCandidate& candidate : trial.search.candidates) {
    auto runtime = validate_runtime_candidate(candidate, host, options);
    if (runtime) {
      trial.runtime = std::move(*runtime);
      // Keeps the rule that `runtime` and `failure` are never both set, since a search error or an
      // earlier candidate may have left one.
      trial.failure.reset();
      return trial;
    }
    // Only the first failure is kept: when candidates A and B both fail, A's error is the one
    // reported.
    if (!trial.failure) trial.failure = std::move(runtime.error());
  }
  // A folder the walk could not list may have held the runtime: say so when
  // nothing else explains the absence.
  if (!trial.failure && !trial.search.scanFailures.empty()) trial.failure = trial.search.scanFailures.front();
  return trial;
}

MinecraftResult<LocalJavaRuntime> require_launcher_java_runtime(const Services& services,
                                                                const storage::LauncherPaths& paths) {
  return require_launcher_java_runtime(services.host, paths);
}

MinecraftResult<LocalJavaRuntime> require_launcher_java_runtime(const platform::HostPlatform& host,
                                                                const storage::LauncherPaths& paths) {
  RuntimeTrial trial = try_runtime_candidates(paths.runtime, host);
  if (trial.runtime) return std::move(*trial.runtime);
  if (trial.failure) return std::unexpected(std::move(*trial.failure));
  // Reached only when the search gave no error, no candidate and no scan failure, because any of
  // these would have set `failure`.
  return std::unexpected(minecraft::java_runtime_missing_error(paths.runtime, trial.search.fixedLocations));
}

std::optional<LocalJavaRuntime> probe_installed_java_runtime(const platform::HostPlatform& host,
                                                             const storage::LauncherPaths& paths) {
  // The trial is a temporary, so its runtime is moved out and the failure and the search are
  // dropped with it.
  return try_runtime_candidates(paths.runtime, host).runtime;
}

LauncherJavaRuntimeState launcher_java_runtime_state(const platform::HostPlatform& host,
                                                     const storage::LauncherPaths& paths) {
  RuntimeTrial trial = try_runtime_candidates(paths.runtime, host);
  LauncherJavaRuntimeState state;
  if (trial.runtime) {
    // The trial is local and not used again, so its strings and paths can be moved into the state.
    // The full version output is not passed on.
    LocalJavaRuntime& runtime = *trial.runtime;
    state.installed = true;
    state.distribution = std::move(runtime.distribution);
    state.version = std::move(runtime.version);
    state.javaExecutablePath = std::move(runtime.javaExecutablePath);
    state.runtimeHome = std::move(runtime.runtimeHome);
    state.installDir = std::move(runtime.installDir);
    state.packageName = std::move(runtime.packageName);
    state.packageUrl = std::move(runtime.packageUrl);
    state.manifestPath = std::move(runtime.manifestPath);
    return state;
  }
  state.installed = false;
  state.details = state_details(trial.failure, paths.runtime);
  const fs::path manifest = runtime_manifest_path(paths.runtime);
  // The manifest path is given even without a usable runtime, but only when the file is there;
  // otherwise it stays unset.
  if (storage::names_regular_file(manifest)) state.manifestPath = manifest;
  return state;
}

// Unlike the candidate trial, one failure here is final. The order matters: unreadable folders are
// refused first, then the list is ranked, and it must be known not to be empty before its front is
// taken.
MinecraftResult<LocalJavaRuntime> validate_extracted_runtime(const fs::path& install_dir,
                                                             const ExtractedPackage& package,
                                                             const platform::HostPlatform& host,
                                                             const JavaCheckOptions& options) {
  std::vector<fs::path> found;
  std::vector<MinecraftErrorPayload> unreadable;
  find_java_executables(install_dir, 0, host, found, unreadable);
  // The launcher's own fresh extraction must be readable whole.
  if (!unreadable.empty()) return std::unexpected(std::move(unreadable.front()));
  sort_by_java_path_rank(found);
  if (found.empty()) {
    return std::unexpected(java_runtime_validation_error(
        fmt::format("Aucun binaire {} n'a ete trouve apres l'extraction du runtime Java.", host.java_executable),
        install_dir, std::nullopt, std::nullopt, "L'archive extraite ne contient pas de binaire Java exploitable."));
  }
  // A reference into `found`, which must not be changed or reordered from here on.
  const fs::path& java = found.front();
  TRY_ASSIGN(check, validate_java_runtime(java, host, options));
  // The home folder is worked out from the place of the executable, not from `install_dir`, since
  // an archive may hold folders of its own above it.
  JavaRuntimeCandidate candidate = runtime_candidate_from_java_path(java);
  if (!candidate.runtimeHome) {
    return std::unexpected(java_runtime_validation_error(
        "Le runtime Java extrait est invalide.", java, std::nullopt, std::nullopt,
        "Impossible de determiner le dossier runtime a partir du binaire extrait."));
  }
  // The version comes from the run just made, and the package name and address from the caller.
  // The manifest path stays empty because this function writes no manifest.
  return LocalJavaRuntime{
      .javaExecutablePath = java,
      .runtimeHome = std::move(*candidate.runtimeHome),
      .installDir = install_dir,
      .version = std::move(check.version),
      .versionOutput = std::move(check.versionOutput),
      .distribution = "temurin",
      .packageName = package.packageName,
      .packageUrl = package.packageUrl,
      .manifestPath = std::nullopt,
  };
}

// The limit counts characters of the input, so the preview can be longer. With limit 3, an 'a', a
// line feed, 'b' and 'c' are cut after 'b' and give a\nb... which is 7 characters.
std::string text_preview(std::string_view text, std::size_t limit) {
  documents::TextPrefix prefix = documents::first_characters(text, limit);
  std::string preview;
  preview.reserve(prefix.prefix.size() + 8);
  // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character are all above 0x7F
  // and never equal a line break.
  for (char c : prefix.prefix) {
    if (c == '\n') {
      preview += "\\n";
    } else if (c == '\r') {
      preview += "\\r";
    } else {
      preview += c;
    }
  }
  if (prefix.cut) preview += "...";
  return preview;
}

}  // namespace quorvane::runtime
