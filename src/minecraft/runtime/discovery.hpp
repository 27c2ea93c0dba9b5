#pragma once
// Which Java executables under the runtime folder could be the launcher's
// runtime, in the order they are tried: the one runtime.json records, then the
// four fixed places, then every other one a bounded walk finds. Nothing is run
// here and nothing is cached: every caller searches again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "minecraft/runtime/java_validation.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::runtime {

// The walk looks at the runtime folder and at most this many levels below it.
inline constexpr std::size_t kMaxScanDepth = 8;

struct JavaRuntimeCandidate {
  std::filesystem::path javaExecutablePath;
  std::optional<std::filesystem::path> runtimeHome;  // the folder that holds bin
  std::optional<std::filesystem::path> installDir;
  // Known only for the runtime recorded in runtime.json.
  std::optional<std::string> distribution;
  std::optional<std::string> packageName;
  std::optional<std::string> packageUrl;
  std::optional<std::filesystem::path> manifestPath;
  friend bool operator==(const JavaRuntimeCandidate&, const JavaRuntimeCandidate&) = default;
};

// A runtime that passed `java -version`: what the rest of the launcher runs.
struct LocalJavaRuntime {
  std::filesystem::path javaExecutablePath;
  std::filesystem::path runtimeHome;
  std::filesystem::path installDir;
  std::string version;  // as `java -version` printed it, not as recorded
  std::string versionOutput;
  std::optional<std::string> distribution;
  std::optional<std::string> packageName;
  std::optional<std::string> packageUrl;
  std::optional<std::filesystem::path> manifestPath;
  friend bool operator==(const LocalJavaRuntime&, const LocalJavaRuntime&) = default;
};

struct LocalRuntimeSearch {
  // In trial order, each executable once (see candidate_identity).
  std::vector<JavaRuntimeCandidate> candidates;
  // The four fixed places, whether they exist or not.
  std::vector<std::filesystem::path> fixedLocations;
  // runtime.json that could not be read or used (at most one).
  std::vector<MinecraftErrorPayload> errors;
  // Folders of the walk that could not be listed: skipped, and reported only
  // when no candidate passes.
  std::vector<MinecraftErrorPayload> scanFailures;
};

// The folder an install fills before moving it to `final_name` beside it:
// ".{final_name}.staging-{pid}". The walk never enters one: its runtime is
// not in place yet and is about to move.
std::string staging_folder_name(std::string_view final_name, std::uint32_t process_id);
bool is_staging_folder_name(std::string_view name);

// runtime/java/runtime.json.
std::filesystem::path runtime_manifest_path(const std::filesystem::path& runtime_dir);

// java/current/bin, java/bin, jre/current/bin and jre/bin under the runtime
// folder, each with the host's executable name.
std::vector<std::filesystem::path> fixed_java_locations(const std::filesystem::path& runtime_dir,
                                                        const platform::HostPlatform& host);

LocalRuntimeSearch load_local_runtime(const std::filesystem::path& runtime_dir, const platform::HostPlatform& host);

// Appends every entry named like the host's Java executable (ASCII case
// ignored) in `folder` and its sub-folders down to kMaxScanDepth. Links to
// folders are never followed, so a link loop cannot make the walk longer. A
// folder that cannot be listed is skipped: its failure is appended to
// `failures` and one "[java]" line says so.
void find_java_executables(const std::filesystem::path& folder, std::size_t depth,
                           const platform::HostPlatform& host, std::vector<std::filesystem::path>& found,
                           std::vector<MinecraftErrorPayload>& failures);

// Two paths name the same runtime when their texts match ignoring ASCII case.
std::string candidate_identity(const std::filesystem::path& java);

// Found executables sort by: under a "current" folder first, then under
// "installs", then the shorter path, then the bytes of the lower-cased text.
using JavaPathRank = std::tuple<bool, bool, std::size_t, std::string>;
JavaPathRank java_path_rank(const std::filesystem::path& java);
void sort_by_java_path_rank(std::vector<std::filesystem::path>& paths);

// The runtime home (and install folder) of a bare path is the parent of its
// bin folder; none when the path has fewer than two parents.
JavaRuntimeCandidate runtime_candidate_from_java_path(const std::filesystem::path& java);

MinecraftResult<LocalJavaRuntime> validate_runtime_candidate(JavaRuntimeCandidate candidate,
                                                             const platform::HostPlatform& host,
                                                             const JavaCheckOptions& options = {});

}  // namespace quorvane::runtime
