/*
 * Hashes files on disk through the same incremental hasher that downloads use, and compares digest
 * texts. For vanilla game files it turns an I/O error into a Minecraft validation error that names
 * the file's kind.
 */
#include "download/file_digest.hpp"

#include <memory>
#include <span>

#include <fmt/format.h>

#include "documents/unicode_text.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/io_error.hpp"
#include "errors/minecraft_error_messages.hpp"

namespace quorvane::download {

std::expected<std::string, std::error_code> hash_file_hex(const std::filesystem::path& path,
                                                          ChecksumAlgorithm algorithm) {
  TRY_ASSIGN(file, platform::File::open_read(path));
  FileHasher hasher(algorithm);
  // Left uninitialised, so only the first count bytes of each read may be used.
  auto buffer = std::make_unique_for_overwrite<char[]>(kHashBlockSize);
  for (;;) {
    TRY_ASSIGN(count, file.read_some(std::span<char>(buffer.get(), kHashBlockSize)));
    // A read of zero bytes is the end of the file. With full reads, 300000 bytes arrive as 131072,
    // 131072 and 37856, then 0. An empty file gives the digest of no bytes.
    if (count == 0) break;
    update_file_hasher(hasher, std::string_view(buffer.get(), count));
  }
  return finish_file_hasher_hex(std::move(hasher));
}

bool checksums_match(std::string_view expected, std::string_view computed) {
  return documents::equals_ignoring_ascii_case(expected, computed);
}

std::string_view vanilla_file_kind_name(VanillaFileKind kind) {
  switch (kind) {
    case VanillaFileKind::versionJson:
      return "versionJson";
    case VanillaFileKind::clientJar:
      return "clientJar";
    case VanillaFileKind::assetsIndex:
      return "assetsIndex";
    case VanillaFileKind::libraryArtifact:
      return "libraryArtifact";
    case VanillaFileKind::libraryNative:
      return "libraryNative";
    case VanillaFileKind::assetObject:
      // Leaves the switch for the shared return, which also covers a value outside the
      // enumeration.
      break;
  }
  return "assetObject";
}

minecraft::MinecraftResult<std::string> compute_local_sha1_blocking(const std::filesystem::path& path,
                                                                   VanillaFileKind kind) {
  // The lambda runs only on failure, to turn the system error into the game's error type.
  TRY_ASSIGN(digest, hash_file_hex(path, ChecksumAlgorithm::Sha1), [&](const std::error_code& error) {
    return minecraft::vanilla_file_validation_error(
        path, vanilla_file_kind_name(kind),
        fmt::format("Impossible de calculer le SHA-1 local: {}", storage::io_error_text(error)));
  });
  return digest;
}

}  // namespace quorvane::download
