#pragma once
// The official Forge installer jar for one Minecraft and Forge version: fetched
// from the Forge Maven repository on every call (a file left by an earlier
// call is replaced, never reused), required to start like a ZIP archive, and
// proven against the SHA-1 the repository publishes beside it.

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::forge {

using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

// The companion holds one SHA-1 and perhaps a file name; anything longer is
// not a checksum file and is not read further.
inline constexpr std::size_t kSha1CompanionMaxBytes = 64 * 1024;

// Far above any real installer (about 7 MB): a body past it is cut off.
inline constexpr std::uint64_t kForgeInstallerMaxBytes = 256ull << 20;

struct ForgeInstallerDownload {
  std::string installerUrl;
  std::filesystem::path installerPath;
};

// {origin}/net/minecraftforge/forge/{mc}-{forge}/forge-{mc}-{forge}-installer.jar,
// both versions inserted unchanged.
std::string forge_installer_url(std::string_view maven_origin, std::string_view minecraft_version,
                                std::string_view forge_version);

// temp/forge/forge-{mc}-{forge}-installer.jar.
std::filesystem::path forge_installer_path(std::string_view minecraft_version, std::string_view forge_version,
                                           const documents::DirectoryLayout& layout);

// The first white-space separated word that is 40 hexadecimal digits (ASCII
// letters in any case), lower-cased; none without one.
std::optional<std::string> parse_forge_installer_sha1(std::string_view body);

// Compares the file's SHA-1 with the expected one; on a mismatch the file is
// deleted and both checksums are reported.
MinecraftResult<void> verify_forge_installer_sha1(const std::filesystem::path& installer,
                                                  std::string_view expected_sha1);

// Downloads the installer (with retry) from the Forge Maven origin of the
// settings, then reads its ".sha1" companion once and verifies the file.
MinecraftResult<ForgeInstallerDownload> fetch_forge_installer(const Services& services,
                                                              const documents::DirectoryLayout& layout,
                                                              std::string_view minecraft_version,
                                                              std::string_view forge_version);

}  // namespace quorvane::forge
