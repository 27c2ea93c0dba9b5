#pragma once
// From the merged library list to the classpath of the game (in order,
// without duplicates) and the native archives to unpack before Java starts.
// Reads only local files: every library must already be installed.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/version.hpp"
#include "minecraft/launch/launch_arguments.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::launch {

// An archive whose files go into the natives folder, except entries whose
// path starts with one of `exclusions` ("META-INF/" first, then the library's
// own `extract.exclude`).
struct NativeArchive {
  std::filesystem::path archive_path;
  std::vector<std::string> exclusions;
  friend bool operator==(const NativeArchive&, const NativeArchive&) = default;
};

struct LaunchClasspath {
  std::vector<std::filesystem::path> classpath_entries;  // existing files, one per entry key
  std::vector<NativeArchive> native_archives;            // in library order, duplicates kept
};

// Libraries allowed by their rules, in order: each one's artifact (its
// `downloads.artifact.path`, or its Maven path when it has no `downloads`)
// and, when its `natives` map names this host, its native archive. Paths
// from the documents must stay inside the libraries folder.
MinecraftResult<LaunchClasspath> resolve_launch_classpath(const std::filesystem::path& libraries_dir,
                                                          std::span<const documents::VersionLibrary> libraries,
                                                          const FeatureFlags& flags,
                                                          const platform::HostPlatform& host);

// How two classpath entries are found equal: the path's text, with ASCII
// letters lowered on a host whose file names ignore case.
std::string classpath_entry_key(const std::filesystem::path& path, const platform::HostPlatform& host);

// Appends `path` unless an entry with the same key is there.
void push_unique_path(std::vector<std::filesystem::path>& entries, std::filesystem::path path,
                      const platform::HostPlatform& host);

// BootstrapLauncher loads the game jar itself from the module layer, so it
// must not be on the classpath as well.
bool uses_bootstrap_launcher(std::string_view main_class);

// The version jar rule: left off (with a "[launch]" line) for BootstrapLauncher,
// appended unless already there otherwise.
void add_version_jar(std::vector<std::filesystem::path>& entries, std::string_view main_class,
                     const std::filesystem::path& version_jar, const platform::HostPlatform& host);

// The entries' texts (made valid UTF-8) joined with the host's separator.
std::string join_classpath(std::span<const std::filesystem::path> entries, const platform::HostPlatform& host);

}  // namespace quorvane::launch
