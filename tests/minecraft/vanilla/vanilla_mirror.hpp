#pragma once
// A small mirror of the official game files, made from the real 1.20.1
// version document and asset index "5": every URL rewritten to a fake server,
// every file a small deterministic body whose SHA-1 and size the rewritten
// documents give. Keeps every library and a slice of the asset objects
// (names sharing one object included).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"
#include "download/file_digest.hpp"
#include "platform/host_platform.hpp"
#include "support/digests.hpp"

namespace quorvane::minecraft::testing {

struct MirrorFile {
  download::VanillaFileKind kind;
  std::string urlPath;                 // on the fake server
  std::filesystem::path relativePath;  // below the data root ("libraries/...")
  std::string body;
  std::string sha1;
};

class VanillaMirror {
 public:
  static constexpr const char* kManifestPath = "/mc/game/version_manifest_v2.json";
  static constexpr const char* kVersionJsonPath = "/v1/packages/version/1.20.1.json";
  static constexpr const char* kClientJarPath = "/v1/objects/client/client.jar";
  static constexpr const char* kAssetIndexPath = "/v1/packages/index/5.json";

  // Builds the documents and serves every file (200) on `server`, each
  // answer held back by `delay` (so that transfers overlap).
  explicit VanillaMirror(fakes::FakeHttpServer& server, std::size_t asset_count = 24,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  // The files the install fetches on `host`, without the manifest: the three
  // base files, the libraries allowed there, each distinct asset object once.
  std::vector<const MirrorFile*> installed_files(const platform::HostPlatform& host) const;
  std::vector<const MirrorFile*> library_files(const platform::HostPlatform& host) const;
  std::vector<const MirrorFile*> asset_files() const;
  const MirrorFile& file(download::VanillaFileKind kind) const;  // a base file
  const MirrorFile& file_at(std::string_view url_path) const;

  const std::string& manifest() const { return manifest_; }
  const std::string& version_json() const { return file(download::VanillaFileKind::versionJson).body; }
  // How many asset names the index holds (some share an object).
  std::size_t asset_name_count() const { return asset_names_; }

  // The answer the mirror gives for a file's body.
  fakes::FakeResponse answer(std::string body) const;

  // Serves `body` at the manifest path in place of the mirror's manifest.
  void serve_manifest(std::string body);
  // Serves `body` as the version document; the manifest follows its SHA-1.
  void serve_version_json(std::string body);

 private:
  fakes::FakeHttpServer& server_;
  std::chrono::milliseconds delay_;
  std::vector<MirrorFile> files_;
  // Library URL paths allowed per host profile os name.
  std::map<std::string, std::vector<std::string>> libraries_by_os_;
  std::string manifest_;
  std::size_t asset_names_ = 0;
};

using quorvane::testing::sha1_of;

}  // namespace quorvane::minecraft::testing
