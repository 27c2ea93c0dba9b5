#pragma once
// Digests of files already on disk.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "download/file_hasher.hpp"
#include "errors/minecraft_error.hpp"

namespace quorvane::download {

// Blocks of this size are read into one buffer per call.
inline constexpr std::size_t kHashBlockSize = 131072;

// The file's SHA-1 or SHA-256 as lower-case hexadecimal, or the I/O error of
// the open or of the failed read. Blocks the calling thread for the whole file.
std::expected<std::string, std::error_code> hash_file_hex(const std::filesystem::path& path,
                                                          ChecksumAlgorithm algorithm);

// Two checksum texts are the same digest: same length, same bytes once ASCII
// letters are folded to one case. Nothing is trimmed.
bool checksums_match(std::string_view expected, std::string_view computed);

// The kinds of vanilla game files, named in the messages about them. The
// game installation owns their meaning; they live here because the local
// SHA-1 check below reports them.
enum class VanillaFileKind { versionJson, clientJar, assetsIndex, libraryArtifact, libraryNative, assetObject };

// "versionJson", "clientJar", "assetsIndex", "libraryArtifact",
// "libraryNative" or "assetObject".
std::string_view vanilla_file_kind_name(VanillaFileKind kind);

// The SHA-1 of a local vanilla file, or a `vanillaFileValidationFailed` error
// naming its kind. Blocking: meant for a worker thread of the file checks.
minecraft::MinecraftResult<std::string> compute_local_sha1_blocking(const std::filesystem::path& path,
                                                                   VanillaFileKind kind);

}  // namespace quorvane::download
