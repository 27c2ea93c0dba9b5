#pragma once
// The game's command line from the version JSONs: the feature flags the rules
// are judged against, the placeholder values of one launch, the expansion of
// the JVM and game argument lists, and the heap limit.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/command_arguments.hpp"
#include "documents/version.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/launch/version_profile.hpp"
#include "platform/host_platform.hpp"
#include "storage/layout.hpp"

namespace quorvane::launch {

using documents::LaunchPreparationRequest;

// Flag name to value, for the library and argument rules of one launch.
using FeatureFlags = std::map<std::string, bool>;
// Placeholder name (without "${" and "}") to its value.
using PlaceholderValues = std::map<std::string, std::string>;

// The request's flags, with is_demo_user and the quick-play flags false unless
// the request sets them, and has_custom_resolution true exactly when both
// sizes are given.
FeatureFlags launch_feature_flags(const LaunchPreparationRequest& request);

// What one launch knows, for build_placeholder_values.
struct PlaceholderSources {
  const storage::LauncherPaths& paths;
  const std::filesystem::path& game_path;
  const ResolvedVersionProfile& profile;
  std::string_view classpath;
  const std::filesystem::path& natives_directory;
  const LaunchPreparationRequest& request;
  const platform::HostPlatform& host;
};

// The 23 built-in values, then the request's extraPlaceholders over them.
PlaceholderValues build_placeholder_values(const PlaceholderSources& sources);

// Every "${name}" replaced by its value in one pass (values are never scanned
// again). Fails with the name that has no value: the text between "${" and the
// next "}" (possibly empty), or "invalid_placeholder" when no "}" follows.
std::expected<std::string, std::string> substitute_placeholders(std::string_view text,
                                                                const PlaceholderValues& values);

// substitute_placeholders, failing with `placeholderResolutionFailed` that
// quotes the whole argument.
MinecraftResult<std::string> resolve_argument_placeholders(std::string_view argument,
                                                           const PlaceholderValues& values);

// Plain arguments resolved in order; a conditional one only when its rules
// allow it on this host with these flags, its one or several values in order.
MinecraftResult<std::vector<std::string>> expand_launch_arguments(std::span<const documents::ManifestArgument> arguments,
                                                                  const FeatureFlags& flags,
                                                                  const PlaceholderValues& values,
                                                                  const platform::HostPlatform& host);

// The heap limit in MiB within 2048..16384.
std::uint32_t clamp_max_memory_mb(std::uint32_t requested);

// Appends "-Xmx{clamped}M" when a limit is asked for; nothing otherwise.
void push_max_memory_argument(std::vector<std::string>& jvm_args, std::optional<std::uint32_t> max_memory_mb);

}  // namespace quorvane::launch
