#pragma once
// From the ordered candidates to the answers the launcher asks for: the runtime
// to run, whether one is installed, what the page shows, and whether a freshly
// extracted runtime works. Every answer searches and validates again.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "documents/command_replies.hpp"
#include "minecraft/runtime/discovery.hpp"
#include "platform/host_platform.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"

namespace quorvane::runtime {

// What the page is told about the launcher's runtime.
using documents::LauncherJavaRuntimeState;

// The package an install chose; validation only reads these two.
struct ExtractedPackage {
  std::string packageName;
  std::string packageUrl;
};

// The first candidate that passes, or why none does: the earliest failure in
// trial order (runtime.json, then the candidates, then an unreadable folder
// of the walk), or none when nothing could be tried.
struct RuntimeTrial {
  std::optional<LocalJavaRuntime> runtime;
  std::optional<MinecraftErrorPayload> failure;
  LocalRuntimeSearch search;
};
RuntimeTrial try_runtime_candidates(const std::filesystem::path& runtime_dir, const platform::HostPlatform& host,
                                    const JavaCheckOptions& options = {});

// The validated runtime to run Java with. Without one: the first failure met,
// or `javaRuntimeMissing` listing the four fixed places when nothing was tried.
MinecraftResult<LocalJavaRuntime> require_launcher_java_runtime(const Services& services,
                                                                const storage::LauncherPaths& paths);
MinecraftResult<LocalJavaRuntime> require_launcher_java_runtime(const platform::HostPlatform& host,
                                                                const storage::LauncherPaths& paths);

// The installed runtime when one passes; failures are not reported.
std::optional<LocalJavaRuntime> probe_installed_java_runtime(const platform::HostPlatform& host,
                                                             const storage::LauncherPaths& paths);

// `installed` with the runtime, or `installed` false with the reason in
// `details` (never a failure).
LauncherJavaRuntimeState launcher_java_runtime_state(const platform::HostPlatform& host,
                                                     const storage::LauncherPaths& paths);

// Validates the best-ranked executable under a freshly extracted folder; the
// others are never tried.
MinecraftResult<LocalJavaRuntime> validate_extracted_runtime(const std::filesystem::path& install_dir,
                                                             const ExtractedPackage& package,
                                                             const platform::HostPlatform& host,
                                                             const JavaCheckOptions& options = {});

// The first `limit` characters, "..." when some were cut, line breaks written
// as \n and \r so the preview stays on one line.
std::string text_preview(std::string_view text, std::size_t limit);

}  // namespace quorvane::runtime
