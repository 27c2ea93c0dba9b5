/*
 * Plain structs hold the parsed documents, and a Record specialization for each lists its JSON
 * keys with the member each key fills. Nesting follows the member types: the version metadata
 * holds the downloads, which hold the client file, and beside them the reference to the asset
 * index. The specializations of inner types stand before those of the types that contain them. A
 * new member needs an entry in its table as well, or it takes no part in reading or writing.
 */
#pragma once
// The official metadata: the version manifest, the part of a version JSON that
// the vanilla installation reads right after downloading it, and the asset
// index. Only read by the launcher; the writers exist for the record probe.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "documents/json/record.hpp"

namespace quorvane::documents {

struct OfficialVersionEntry {
  std::string id;
  std::string url;
  // Absent is distinct from an empty text, so test the optional before comparing a hash.
  std::optional<std::string> sha1;
  friend bool operator==(const OfficialVersionEntry&, const OfficialVersionEntry&) = default;
};

// version_manifest_v2.json; `versions` keeps the document's order.
struct OfficialVersionManifest {
  // Equality of two manifests depends on this order too: the same entries in another order compare
  // unequal.
  std::vector<OfficialVersionEntry> versions;
  friend bool operator==(const OfficialVersionManifest&, const OfficialVersionManifest&) = default;
};

struct OfficialDownload {
  std::string url;
  std::optional<std::string> sha1;
  // An absent size means unknown, while a present 0 means an empty file; value_or(0) would merge
  // the two.
  std::optional<std::uint64_t> size;
  friend bool operator==(const OfficialDownload&, const OfficialDownload&) = default;
};

struct OfficialVersionDownloads {
  // The one download kept from this object; the file's address is reached as downloads.client.url.
  OfficialDownload client;
  friend bool operator==(const OfficialVersionDownloads&, const OfficialVersionDownloads&) = default;
};

struct OfficialAssetIndex {
  // Names the index, and so the {id} part of the file name under indexes.
  std::string id;
  std::string url;
  std::optional<std::string> sha1;
  // Size of the index document itself, not of the assets it lists.
  std::optional<std::uint64_t> size;
  friend bool operator==(const OfficialAssetIndex&, const OfficialAssetIndex&) = default;
};

struct OfficialVersionMetadata {
  std::string id;
  OfficialVersionDownloads downloads;
  OfficialAssetIndex assetIndex;
  friend bool operator==(const OfficialVersionMetadata&, const OfficialVersionMetadata&) = default;
};

struct AssetObject {
  // Required, unlike the sha1 members above, because the object is identified by this hash and not
  // by its name in the map.
  std::string hash;
  std::optional<std::uint64_t> size;
  friend bool operator==(const AssetObject&, const AssetObject&) = default;
};

// indexes/{id}.json under `assets`: every asset object by its name.
struct AssetsIndexManifest {
  // Sorted by name, so iteration does not follow the document's order. Two names may carry the
  // same hash, so the number of entries can exceed the number of distinct objects.
  std::map<std::string, AssetObject> objects;
  friend bool operator==(const AssetsIndexManifest&, const AssetsIndexManifest&) = default;
};

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct Record<documents::OfficialVersionEntry> {
  using T = documents::OfficialVersionEntry;
  static constexpr std::string_view name = "OfficialVersionEntry";
  // The order is also the order of the array form; sha1 comes last because a member with
  // Presence::Default may be left off the end there.
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("url", &T::url),
      field("sha1", &T::sha1, Presence::Default),
  };
};

template <>
struct Record<documents::OfficialVersionManifest> {
  using T = documents::OfficialVersionManifest;
  static constexpr std::string_view name = "OfficialVersionManifest";
  static constexpr auto fields = std::tuple{
      field("versions", &T::versions),
  };
};

template <>
struct Record<documents::OfficialDownload> {
  using T = documents::OfficialDownload;
  static constexpr std::string_view name = "OfficialDownload";
  static constexpr auto fields = std::tuple{
      field("url", &T::url),
      field("sha1", &T::sha1, Presence::Default),
      field("size", &T::size, Presence::Default),
  };
};

template <>
struct Record<documents::OfficialVersionDownloads> {
  using T = documents::OfficialVersionDownloads;
  static constexpr std::string_view name = "OfficialVersionDownloads";
  static constexpr auto fields = std::tuple{
      field("client", &T::client),
  };
};

template <>
struct Record<documents::OfficialAssetIndex> {
  using T = documents::OfficialAssetIndex;
  static constexpr std::string_view name = "OfficialAssetIndex";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("url", &T::url),
      field("sha1", &T::sha1, Presence::Default),
      field("size", &T::size, Presence::Default),
  };
};

template <>
struct Record<documents::OfficialVersionMetadata> {
  using T = documents::OfficialVersionMetadata;
  static constexpr std::string_view name = "OfficialVersionMetadata";
  // Keys are matched to members by these texts, so a C++ member can be renamed freely while its
  // key must stay as the service spells it.
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("downloads", &T::downloads),
      field("assetIndex", &T::assetIndex),
  };
};

template <>
struct Record<documents::AssetObject> {
  using T = documents::AssetObject;
  static constexpr std::string_view name = "AssetObject";
  static constexpr auto fields = std::tuple{
      field("hash", &T::hash),
      field("size", &T::size, Presence::Default),
  };
};

template <>
struct Record<documents::AssetsIndexManifest> {
  using T = documents::AssetsIndexManifest;
  static constexpr std::string_view name = "AssetsIndexManifest";
  // With Presence::Default a document without this key gives an empty map, not an error.
  static constexpr auto fields = std::tuple{
      field("objects", &T::objects, Presence::Default),
  };
};

}  // namespace quorvane::json
