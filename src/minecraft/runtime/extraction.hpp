#pragma once
// Unpacking the downloaded runtime package (a ZIP on Windows, a tar.gz on
// Linux) into a folder of its own. Entries keep their stored paths, top folder
// included; validation then searches the folder for the Java executable.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "errors/minecraft_error.hpp"
#include "platform/durable_files.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::runtime {

// The bytes all extracted files of a runtime package may add up to, far above
// a real runtime (about 130 MB): an archive that expands past it is refused.
inline constexpr std::uint64_t kRuntimeExtractedMaxBytes = 1ull << 30;

// "ZIP" or "tar.gz": the package kind as messages name it.
std::string_view runtime_archive_word(const platform::HostPlatform& host);

// Extracts every entry into `install_dir`, which exists and is empty. Names
// that would leave the folder, links that lead outside it (relative links
// inside it are kept, as real runtimes carry some under legal/), hard links,
// devices and FIFOs stop the extraction with `javaRuntimeExtractFailed`.
// Executable bits are kept (bin/java must run), setuid and setgid bits never.
// On failure what was written stays inside `install_dir` for the caller to
// remove; nothing is ever written outside it. Each file is flushed as the
// install's FlushScope rule says.
minecraft::MinecraftResult<void> extract_runtime_archive(
    const std::filesystem::path& archive, const std::filesystem::path& install_dir, const platform::HostPlatform& host,
    const platform::FileSyncRule& file_sync = platform::FileSyncRule::left_to_caller());

}  // namespace quorvane::runtime
