/*
 * Streams a file from disk through one reusable buffer into an incremental hasher, and returns the
 * digest as text or the system error that stopped it. The SHA-1 entry point for vanilla files runs
 * the same loop, but turns such an error into a validation error that carries the path and the
 * kind of file.
 */
#include "minecraft/download/file_digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "storage/io_error.hpp"
#include "storage/minecraft_error_messages.hpp"

namespace quorvane::download {
namespace {

// Sole owner of the descriptor, closed on each way out of the scope. Copying is deleted because
// two owners would close the same number twice, and by then it might belong to another file.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::error_code> hash_file_hex(const std::filesystem::path& path,
                                                          ChecksumAlgorithm algorithm) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) return std::unexpected(storage::last_os_error());
  FileHasher hasher(algorithm);
  auto buffer = std::make_unique_for_overwrite<char[]>(kHashBlockSize);
  for (;;) {
    const ssize_t count = ::read(file.fd(), buffer.get(), kHashBlockSize);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;  // a signal, not a failure of the file
      // The error is built before the destructor of `file` calls close, which could overwrite
      // errno.
      return std::unexpected(storage::last_os_error());
    }
    // A read may return less than a full block, so only `count` bytes are hashed; the rest of the
    // buffer is uninitialised or left from the previous block. A 200000-byte file may arrive as
    // 131072 and then 68928 bytes.
    update_file_hasher(hasher, std::string_view(buffer.get(), static_cast<std::size_t>(count)));
  }
  return finish_file_hasher_hex(std::move(hasher));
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
      // Leaves the switch for the final return, so the function has a result on every path.
      break;
  }
  return "assetObject";
}

storage::MinecraftResult<std::string> compute_local_sha1_blocking(const std::filesystem::path& path,
                                                                   VanillaFileKind kind) {
  auto digest = hash_file_hex(path, ChecksumAlgorithm::Sha1);
  if (digest) return std::move(*digest);
  return std::unexpected(storage::vanilla_file_validation_error(
      path, vanilla_file_kind_name(kind),
      fmt::format("Impossible de calculer le SHA-1 local: {}", storage::io_error_text(digest.error()))));
}

}  // namespace quorvane::download
