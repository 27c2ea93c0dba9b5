#pragma once
// The natives folder of a launch: emptied, then filled with the files of the
// native archives, each entry kept inside the folder (names that climb out
// are refused, links are never made), its excluded prefixes and folders
// skipped.

#include <cstdint>
#include <filesystem>
#include <span>

#include "errors/minecraft_error.hpp"
#include "minecraft/launch/classpath.hpp"

namespace quorvane::launch {

// The bytes the extracted files of one natives archive may add up to, far
// above real natives (a few MB): an archive that expands past it is refused.
inline constexpr std::uint64_t kNativesExtractedMaxBytes = 256ull << 20;

// Removes the folder with everything in it, creates it again and extracts the
// archives in order (a later archive's file replaces an earlier one of the
// same path). Answers the folder, or `nativesExtractionFailed` at the first
// problem, leaving what was already written.
MinecraftResult<std::filesystem::path> extract_natives(const std::filesystem::path& natives_dir,
                                                       std::span<const NativeArchive> archives);

// Reads every archive's entry names the way extract_natives would, writing
// nothing: for a preparation made while a game runs from the natives folder.
// `scratch_dir` is any existing folder (nothing is written into it).
MinecraftResult<void> check_native_archives(std::span<const NativeArchive> archives,
                                            const std::filesystem::path& scratch_dir);

}  // namespace quorvane::launch
