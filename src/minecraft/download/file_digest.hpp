#pragma once
// Digests of files already on disk.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "minecraft/download/file_hasher.hpp"

namespace quorvane::download {

// Blocks of this size are read into one buffer per call.
inline constexpr std::size_t kHashBlockSize = 131072;

// The file's SHA-1 or SHA-256 as lower-case hexadecimal, or the I/O error of
// the open or of the failed read. Blocks the calling thread for the whole file.
std::expected<std::string, std::error_code> hash_file_hex(const std::filesystem::path& path,
                                                          ChecksumAlgorithm algorithm);

}  // namespace quorvane::download
