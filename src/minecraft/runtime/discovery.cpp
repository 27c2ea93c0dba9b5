/*
 * Collects the Java executables under the runtime folder as candidates and turns a chosen one into
 * a validated runtime. load_local_runtime takes them from three sources in a fixed order: the
 * recorded manifest, the usual locations, then a recursive scan. A source that fails adds an error
 * to the result and does not stop the others. Candidates are only listed there;
 * validate_runtime_candidate checks one at a time and is called separately.
 */
#include "minecraft/runtime/discovery.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "documents/json/record.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/local_files.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/runtime/java_log.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using minecraft::java_runtime_validation_error;

// Shared by staging_folder_name, which writes it, and is_staging_folder_name, which looks for it;
// the scan relies on the two agreeing.
constexpr std::string_view kStagingMarker = ".staging-";
constexpr std::string_view kManifestReadFailed = "Impossible de lire le manifeste du runtime Java local.";
constexpr std::string_view kManifestInvalid = "Le manifeste du runtime Java local est invalide.";
constexpr std::string_view kFolderUnreadable = "Impossible d'inspecter le dossier du runtime Java local.";

// Adds candidates to a list it does not own, which must outlive it, and drops repeats by path
// identity. The first one added stays: a runtime recorded in the manifest keeps its distribution
// and package details when a later source finds the same executable with the path alone.
class CandidateList {
 public:
  explicit CandidateList(std::vector<JavaRuntimeCandidate>& list) : list_(list) {}
  void add(JavaRuntimeCandidate candidate) {
    if (seen_.insert(candidate_identity(candidate.javaExecutablePath)).second) list_.push_back(std::move(candidate));
  }

 private:
  std::vector<JavaRuntimeCandidate>& list_;
  std::unordered_set<std::string> seen_;
};

// The runtime recorded in runtime.json, or why it cannot be used. Its paths
// must lie under the runtime folder: the file names a program that is run.
std::expected<JavaRuntimeCandidate, MinecraftErrorPayload> recorded_candidate(const fs::path& manifest_path,
                                                                             const fs::path& runtime_dir) {
  const auto failure = [&](std::string_view message, std::string details) {
    return std::unexpected(
        java_runtime_validation_error(message, manifest_path, std::nullopt, std::nullopt, std::move(details)));
  };
  auto bytes = platform::read_whole_file(manifest_path);
  if (!bytes) return failure(kManifestReadFailed, storage::io_error_text(bytes.error()));
  // Checked before parsing so that bad bytes are reported as a file that cannot be read, not as a
  // manifest with invalid content.
  if (!json::is_valid_utf8(*bytes)) {
    return failure(kManifestReadFailed,
                   storage::io_error_text(platform::make_error_code(platform::FileLayerError::invalidUtf8)));
  }
  auto manifest = json::read_json_record<documents::JavaRuntimeManifest>(*bytes);
  if (!manifest) return failure(kManifestInvalid, manifest.error().display());
  // One bad path refuses the whole manifest, even if the executable itself is in place. A relative
  // path is refused too, because its meaning would depend on the current folder of the process.
  for (const fs::path* recorded : {&manifest->javaExecutablePath, &manifest->runtimeHome, &manifest->installDir}) {
    if (!recorded->is_absolute() || !storage::strictly_below(*recorded, runtime_dir)) {
      return failure(kManifestInvalid, fmt::format("Le chemin '{}' n'est pas sous le dossier runtime '{}'.",
                                                   storage::display_path(*recorded),
                                                   storage::display_path(runtime_dir)));
    }
  }
  return JavaRuntimeCandidate{
      .javaExecutablePath = std::move(manifest->javaExecutablePath),
      .runtimeHome = std::move(manifest->runtimeHome),
      .installDir = std::move(manifest->installDir),
      .distribution = std::move(manifest->distribution),
      .packageName = std::move(manifest->packageName),
      .packageUrl = std::move(manifest->packageUrl),
      .manifestPath = manifest_path,
  };
}

// Logs the folder and keeps the failure for the caller. The scan then goes on, so one unreadable
// folder does not hide a Java found elsewhere.
void skip_unreadable_folder(const fs::path& folder, const std::error_code& error,
                            std::vector<MinecraftErrorPayload>& failures) {
  const std::string cause = storage::io_error_text(error);
  log_java_line(fmt::format("Skipping unreadable runtime folder {}: {}", storage::display_path(folder), cause));
  failures.push_back(java_runtime_validation_error(kFolderUnreadable, folder, std::nullopt, std::nullopt, cause));
}

}  // namespace

// "current" and process 42 give ".current.staging-42". The process id keeps two launchers
// preparing the same folder apart.
std::string staging_folder_name(std::string_view final_name, std::uint32_t process_id) {
  return fmt::format(".{}{}{}", final_name, kStagingMarker, process_id);
}

// The marker may stand anywhere after the leading dot, so folders left by any process and for any
// final name are recognised.
bool is_staging_folder_name(std::string_view name) {
  return name.starts_with('.') && name.find(kStagingMarker) != std::string_view::npos;
}

fs::path runtime_manifest_path(const fs::path& runtime_dir) { return runtime_dir / "java" / "runtime.json"; }

// The order counts: the locations are tried and added to the candidates as listed, "current" ahead
// of the plain folder and "java" ahead of "jre".
std::vector<fs::path> fixed_java_locations(const fs::path& runtime_dir, const platform::HostPlatform& host) {
  const fs::path executable(host.java_executable);
  return {
      runtime_dir / "java" / "current" / "bin" / executable,
      runtime_dir / "java" / "bin" / executable,
      runtime_dir / "jre" / "current" / "bin" / executable,
      runtime_dir / "jre" / "bin" / executable,
  };
}

LocalRuntimeSearch load_local_runtime(const fs::path& runtime_dir, const platform::HostPlatform& host) {
  LocalRuntimeSearch search;
  CandidateList candidates(search.candidates);

  const fs::path manifest_path = runtime_manifest_path(runtime_dir);
  // A missing manifest is no error; the search simply goes on with the fixed locations.
  if (storage::names_regular_file(manifest_path)) {
    auto recorded = recorded_candidate(manifest_path, runtime_dir);
    if (recorded) {
      candidates.add(std::move(*recorded));
    } else {
      // Manifest problems go to errors, while folders the scan could not read go to scanFailures.
      search.errors.push_back(std::move(recorded.error()));
    }
  }

  search.fixedLocations = fixed_java_locations(runtime_dir, host);
  for (const fs::path& location : search.fixedLocations) {
    if (storage::names_regular_file(location)) candidates.add(runtime_candidate_from_java_path(location));
  }

  std::vector<fs::path> found;
  find_java_executables(runtime_dir, 0, host, found, search.scanFailures);
  // Directory order is unspecified, so the scan results are ranked before they are added. Those
  // already listed from the manifest or a fixed location are dropped by the candidate list and
  // keep their earlier place.
  sort_by_java_path_rank(found);
  for (const fs::path& java : found) candidates.add(runtime_candidate_from_java_path(java));
  return search;
}

// Depth 0 is the starting folder and kMaxScanDepth is still read; deeper folders are ignored
// without a failure. Matches are appended in the order the disk gives them, so the caller has to
// sort.
void find_java_executables(const fs::path& folder, std::size_t depth, const platform::HostPlatform& host,
                           std::vector<fs::path>& found, std::vector<MinecraftErrorPayload>& failures) {
  if (depth > kMaxScanDepth) return;
  std::error_code error;
  (void)fs::status(folder, error);
  if (error) return;  // a missing folder holds nothing

  fs::directory_iterator entries(folder, error);
  if (error) return skip_unreadable_folder(folder, error, failures);
  // A failed increment sets the error and makes the iterator equal to the end, which stops the
  // loop. The test after the loop tells that from a normal end, and what was found before it is
  // kept.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::error_code type_error;
    // The entry itself, not what a link names: a link to a folder is never
    // walked into (a loop, or a tree elsewhere on the disk).
    const fs::file_status own_status = entry.symlink_status(type_error);
    if (type_error) {
      skip_unreadable_folder(folder, type_error, failures);
      continue;
    }
    if (fs::is_directory(own_status)) {
      // A Java inside a staging folder is not listed, so an install still being put together is
      // not picked up.
      if (is_staging_folder_name(entry.path().filename().string())) continue;
      find_java_executables(entry.path(), depth + 1, host, found, failures);
      continue;
    }
    const std::string name = entry.path().filename().string();
    // Only the name is compared here, on every host without regard to ASCII case. Whether the file
    // is a working Java is left to the validation.
    if (json::is_valid_utf8(name) && documents::equals_ignoring_ascii_case(name, host.java_executable)) {
      found.push_back(entry.path());
    }
  }
  if (error) skip_unreadable_folder(folder, error, failures);
}

// The key for dropping repeats and for ranking: paths that differ only in ASCII case count as the
// same executable.
std::string candidate_identity(const fs::path& java) { return documents::ascii_lowercase(storage::display_path(java)); }

// false sorts before true, so a path through "current" comes first, then one through "installs",
// then the shorter, then byte order. With '/' as separator, "/r/java/current/bin/java" precedes
// "/r/java/installs/17/bin/java". The separators on both sides keep a folder such as "current-old"
// from counting.
JavaPathRank java_path_rank(const fs::path& java) {
  constexpr char kSeparator = fs::path::preferred_separator;
  const std::string current = fmt::format("{0}current{0}", kSeparator);
  const std::string installs = fmt::format("{0}installs{0}", kSeparator);
  std::string text = candidate_identity(java);
  const bool lacks_current = text.find(current) == std::string::npos;
  const bool lacks_installs = text.find(installs) == std::string::npos;
  const std::size_t length = text.size();
  return {lacks_current, lacks_installs, length, std::move(text)};
}

void sort_by_java_path_rank(std::vector<fs::path>& paths) {
  std::ranges::stable_sort(paths, [](const fs::path& a, const fs::path& b) { return java_path_rank(a) < java_path_rank(b); });
}

// Expects the layout home/bin/java: "/r/java/current/bin/java" gives "/r/java/current" as both
// home and install folder. The parent of a root is the root itself, hence the inequality tests:
// "/java" or a bare "java" leaves the home unset, and validation then refuses the candidate.
JavaRuntimeCandidate runtime_candidate_from_java_path(const fs::path& java) {
  JavaRuntimeCandidate candidate;
  candidate.javaExecutablePath = java;
  const fs::path bin = java.parent_path();
  if (!bin.empty() && bin != java) {
    const fs::path home = bin.parent_path();
    if (!home.empty() && home != bin) {
      candidate.runtimeHome = home;
      candidate.installDir = home;
    }
  }
  return candidate;
}

MinecraftResult<LocalJavaRuntime> validate_runtime_candidate(JavaRuntimeCandidate candidate,
                                                             const platform::HostPlatform& host,
                                                             const JavaCheckOptions& options) {
  // Runs before the test for a home folder, so an executable that fails the check is reported for
  // that reason first.
  TRY_ASSIGN(check, validate_java_runtime(candidate.javaExecutablePath, host, options));
  if (!candidate.runtimeHome) {
    return std::unexpected(java_runtime_validation_error(
        "Le runtime Java local est invalide.", candidate.javaExecutablePath, std::nullopt, std::nullopt,
        fmt::format("Impossible de determiner le dossier runtime a partir du chemin {}.", host.java_executable)));
  }
  // Copied now because runtimeHome is moved from in the result below. A candidate without an
  // install folder of its own uses its home.
  fs::path install_dir = candidate.installDir.value_or(*candidate.runtimeHome);
  return LocalJavaRuntime{
      .javaExecutablePath = std::move(candidate.javaExecutablePath),
      .runtimeHome = std::move(*candidate.runtimeHome),
      .installDir = std::move(install_dir),
      .version = std::move(check.version),
      .versionOutput = std::move(check.versionOutput),
      .distribution = std::move(candidate.distribution),
      .packageName = std::move(candidate.packageName),
      .packageUrl = std::move(candidate.packageUrl),
      .manifestPath = std::move(candidate.manifestPath),
  };
}

}  // namespace quorvane::runtime
