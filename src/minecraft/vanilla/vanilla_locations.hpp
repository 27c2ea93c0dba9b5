#pragma once
// From the official metadata to locations: the target version's entry of the
// version manifest, the library and natives archives a version JSON needs on
// this host and where each comes from and goes, and the asset objects of an
// asset index. Also loads the local version JSON and asset index. Transfers
// nothing: the jobs go to the per-file task.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/local_files.hpp"
#include "documents/metadata.hpp"
#include "documents/version.hpp"
#include "download/file_digest.hpp"
#include "errors/minecraft_error.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::minecraft {

using download::VanillaFileKind;
using download::vanilla_file_kind_name;

// One file to make present and valid.
struct VanillaFileJob {
  VanillaFileKind kind = VanillaFileKind::libraryArtifact;
  std::string url;
  std::filesystem::path path;         // absolute
  std::optional<std::string> sha1;    // hexadecimal, any letter case
  std::optional<std::uint64_t> size;  // bytes
  friend bool operator==(const VanillaFileJob&, const VanillaFileJob&) = default;
};

// Documents read whole (the version JSON, the asset index) stop at this size,
// the HTTP client's cap for whole bodies.
std::uint64_t vanilla_document_size_cap();

// The most bytes an official file of each kind may have, far above every real
// one (a client jar is about 25 MB, the largest library or asset a few tens of
// MB): a download past it, or announced above it, is refused.
inline constexpr std::uint64_t kClientJarMaxBytes = 256ull << 20;
inline constexpr std::uint64_t kLibraryMaxBytes = 256ull << 20;
inline constexpr std::uint64_t kAssetObjectMaxBytes = 256ull << 20;
std::uint64_t vanilla_file_size_cap(VanillaFileKind kind);

// The first entry whose id equals `version_id` exactly, or
// `versionResolutionFailed`.
MinecraftResult<documents::OfficialVersionEntry> find_official_version(
    const documents::OfficialVersionManifest& manifest, std::string_view version_id);

// The downloaded version JSON read as metadata: `versionManifestParseFailed`
// when it does not parse, `versionResolutionFailed` when its id is blank.
MinecraftResult<documents::OfficialVersionMetadata> official_version_id(std::string_view version_id,
                                                                        const std::filesystem::path& path,
                                                                        std::string_view content);

// A local version JSON: `versionManifestMissing` when there is no such
// regular file, `vanillaDependencyResolutionFailed` when it cannot be read,
// `versionManifestParseFailed` when it does not parse.
MinecraftResult<documents::VersionManifest> load_local_version_json(const std::filesystem::path& path);
// The same for versions/{id}/{id}.json, with that path; an id that is not a
// plain name is `versionResolutionFailed`.
MinecraftResult<std::pair<documents::VersionManifest, std::filesystem::path>> load_local_version_json(
    const documents::DirectoryLayout& layout, std::string_view version_id);

// A local asset index, or `vanillaDependencyResolutionFailed`.
MinecraftResult<documents::AssetsIndexManifest> load_local_asset_index(const std::filesystem::path& path);

// The entry's url when it has one; otherwise the library's own base (or
// `default_base`) without its trailing slashes, "/", and the relative path
// with '\' turned into '/'.
std::string library_download_url(const documents::VersionLibrary& library, const documents::LibraryDownload* entry,
                                 std::string_view relative_path, std::string_view default_base);

// A Maven coordinate ("group:artifact:version[:classifier][@extension]")
// whose parts would not stay plain names inside the libraries folder.
struct UnsafeMavenName {
  std::string relative_path;  // the path it would have named
};

// group/as/folders/artifact/version/artifact-version[-classifier].extension;
// none when the coordinate has fewer than three parts; refused when a part
// would lead out of the libraries folder.
std::expected<std::optional<std::filesystem::path>, UnsafeMavenName> maven_library_path(
    std::string_view coordinate, std::optional<std::string_view> classifier);

// Where the libraries come from and how this host reads their rules.
struct LibrarySource {
  std::string_view default_base;  // the libraries repository, no trailing slash
  const platform::HostPlatform& host;
};

// The artifact and native jobs of the libraries allowed on this host, in
// order, one job per path key; or `vanillaDependencyResolutionFailed`.
MinecraftResult<std::vector<VanillaFileJob>> resolve_vanilla_libraries(
    const std::filesystem::path& libraries_dir, std::span<const documents::VersionLibrary> libraries,
    const LibrarySource& source);

// One job per distinct asset object; or `vanillaDependencyResolutionFailed`
// for a hash that is not 40 hexadecimal digits.
MinecraftResult<std::vector<VanillaFileJob>> resolve_asset_objects(const documents::DirectoryLayout& layout,
                                                                   const documents::AssetsIndexManifest& index,
                                                                   std::string_view assets_base,
                                                                   const platform::HostPlatform& host);

// The asset list before its jobs are written out: the distinct objects of an
// index (the first of several names sharing a path key), in the index's
// order, every hash checked. Thousands of jobs are mostly never needed (an
// installed object is settled on a look), so each is written out only on
// demand. Points into the index, which must outlive it.
struct AssetObjectList {
  std::filesystem::path objects_dir;  // assets/objects
  std::string assets_base;            // the asset object store, no trailing slash
  std::vector<const documents::AssetObject*> objects;
};

// The list of `resolve_asset_objects`, with the same errors.
MinecraftResult<AssetObjectList> list_asset_objects(const documents::DirectoryLayout& layout,
                                                    const documents::AssetsIndexManifest& index,
                                                    std::string_view assets_base, const platform::HostPlatform& host);

// The job of one object of the list.
VanillaFileJob asset_object_job(const AssetObjectList& list, const documents::AssetObject& object);

// Jobs run at once: libraries 2 x processors within 4..8, assets 4 x
// processors within 8..24; 8 and 24 when the count is unknown (none or 0).
std::size_t vanilla_library_concurrency(std::optional<unsigned> processors);
std::size_t vanilla_library_concurrency();
std::size_t asset_object_concurrency(std::optional<unsigned> processors);
std::size_t asset_object_concurrency();

}  // namespace quorvane::minecraft
