#pragma once
// Putting the launcher's own Java 17 runtime in place: reuse a valid one, or
// query Adoptium, download and verify the package, extract it beside the
// other installs, validate it, move it into place and record it in
// runtime.json. One install at a time, across launcher processes too.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "documents/command_replies.hpp"
#include "download/download_file.hpp"
#include "minecraft/runtime/adoptium.hpp"
#include "minecraft/runtime/discovery.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"

namespace quorvane::runtime {

using documents::JavaRuntimeInstallResult;

// Waited for by a second install while the first one runs.
inline constexpr std::string_view kInstallLockName = ".install.lock";

// How long a second install waits for the first: long enough for another
// launcher's install to end on an ordinary connection (this one then finds
// that runtime), short enough that a launcher stopped while it installs does
// not hold this one for ever. The player can press again.
inline constexpr std::chrono::seconds kRuntimeInstallWaitLimit{120};

// Far above any real runtime package (about 45 MB): a body past it, or a
// package size above it, is refused.
inline constexpr std::uint64_t kRuntimeArchiveMaxBytes = 512ull << 20;

// "temurin-{semver, every + as _}-{host suffix}-jre".
std::string java_install_dir_name(std::string_view semver, const platform::HostPlatform& host);

// The error of a failed package download, with every known fact about the
// package after the download's own diagnostics.
MinecraftErrorPayload java_package_diagnostics(const download::DownloadError& error,
                                               const ResolvedJavaPackage& package,
                                               const std::filesystem::path& archive);

// Writes runtime/java/runtime.json (every key, absent values as null) and
// gives its path.
MinecraftResult<std::filesystem::path> write_runtime_manifest(const storage::LauncherPaths& paths,
                                                              const ResolvedJavaPackage& package,
                                                              const LocalJavaRuntime& runtime);

// The whole install. A failure leaves no partly extracted folder behind; the
// archive stays in temp/java (a later download to the same name replaces it).
MinecraftResult<JavaRuntimeInstallResult> install_java_runtime(const Services& services,
                                                               const storage::LauncherPaths& paths);

}  // namespace quorvane::runtime
