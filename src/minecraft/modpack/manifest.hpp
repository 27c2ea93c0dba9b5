#pragma once
// The server's modpack manifest: fetched afresh by every operation that needs
// it, checked against the main instance, reduced to the files that belong in
// `mods`, each with the URL it comes from and the path it goes to.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/remote.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/modpack/mod_paths.hpp"
#include "net/http_client.hpp"
#include "services/services.hpp"
#include "storage/config_files.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

inline constexpr std::string_view kModpackManifestPath = "/quorvane/manifests/stable.json";

// The content server's origin followed by the manifest's path.
std::string modpack_manifest_url(const settings::Settings& settings);

struct ResolvedModpackFile {
  std::string relativePath;  // "mods/…", components as the document writes them
  std::filesystem::path targetPath;
  std::string url;
  std::string sha256;  // as received: 64 hexadecimal digits, either case
  std::uint64_t size = 0;
  friend bool operator==(const ResolvedModpackFile&, const ResolvedModpackFile&) = default;
};

struct ResolvedModpackManifest {
  std::string manifestUrl;
  std::uint32_t manifestVersion = 0;
  std::string packName;
  std::string packVersion;
  std::string channel;
  std::string minecraftVersion;
  std::string forgeVersion;
  std::string baseUrl;
  std::vector<ResolvedModpackFile> files;  // in the order of the document
  OfficialKeySet officialKeys;             // keys under the host profile
};

// GET of the manifest URL through `client`: status 200 only, the body read
// whole up to the client's default cap, parsed and resolved as below.
MinecraftResult<ResolvedModpackManifest> fetch_remote_modpack_manifest(const Services& services,
                                                                       const net::HttpClient& client,
                                                                       const storage::LauncherPaths& paths,
                                                                       const storage::InstanceConfig& instance);

// The checks and the resolution of a parsed document, without the transfer.
MinecraftResult<ResolvedModpackManifest> resolve_modpack_manifest(documents::RemoteModpackManifest document,
                                                                  std::string manifest_url,
                                                                  const std::filesystem::path& mods_dir,
                                                                  const storage::InstanceConfig& instance,
                                                                  const platform::HostPlatform& host);

// Identity values not blank; Minecraft and Forge versions equal to the
// instance's once trimmed.
MinecraftResult<void> validate_modpack_manifest(const documents::RemoteModpackManifest& document,
                                                const storage::InstanceConfig& instance);

// The `sha256` is exactly 64 ASCII hexadecimal digits, as received.
MinecraftResult<void> validate_modpack_file_entry(const documents::RemoteModpackFile& file);

// The normal components of a path below "mods/" (both '/' and '\' separate),
// or the empty-path or invalid-path error.
MinecraftResult<std::vector<std::string>> validate_mod_path(std::string_view path);

}  // namespace quorvane::minecraft
