/*
 * Turns two fixture documents into a complete fake install and scripts a fake HTTP server to serve
 * it. The constructor works from the leaves up: it makes bodies, hashes them, writes the digests
 * into the asset index, hashes that, and only then closes the version document, because each
 * document quotes the SHA-1 of what it lists. The results collect in files_, which the lookup
 * methods scan and hand out by pointer or reference, so callers depend on the mirror staying alive
 * and files_ not growing after construction. A later change of the version document goes through
 * serve_version_json, which hashes it again and publishes a matching manifest.
 */
#include "minecraft/vanilla/vanilla_mirror.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/json/value.hpp"
#include "documents/version.hpp"
#include "minecraft/vanilla/version_rules.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft::testing {

namespace fs = std::filesystem;
using download::VanillaFileKind;
using json::Number;
using json::Value;

namespace {

std::string fixture(const char* name) {
  return quorvane::testing::read_bytes(fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "minecraft" / name);
}

Value parse(const std::string& text) {
  auto value = json::parse_json(text);
  if (!value) throw std::runtime_error("mirror: fixture does not parse: " + value.error().display());
  return std::move(*value);
}

// Returns a reference into the document itself, so callers can assign through it to rewrite a
// field in place. A missing key or a value that is not an object throws, which shows a changed
// fixture at once.
Value& member(Value& object, const char* key) {
  auto* fields = object.as_object();
  if (fields == nullptr || !fields->contains(key)) throw std::runtime_error(std::string("mirror: no member ") + key);
  return fields->at(key);
}

// A small body of its own for each file, a few hundred bytes at most.
std::string body_for(std::string_view seed) {
  std::string body = fmt::format("quorvane mirror file {}\n", seed);
  // Between 1 and 8 copies of the seed, so sizes differ between files. A 40-character seed gives a
  // 62-byte first line plus 40 to 320 bytes. std::hash is only sure to repeat within one run of
  // the program, so digests have to be computed from the body and not written down as constants.
  const std::size_t repeat = 1 + std::hash<std::string_view>{}(seed) % 8;
  for (std::size_t i = 0; i < repeat; ++i) body += seed;
  return body;
}

// The file's body and sha1 must be final before this call, as both are copied into the document.
// Other fields of the download, such as a library's path, stay as they were.
void describe_download(Value& download, const std::string& url, const MirrorFile& file) {
  auto& fields = *download.as_object();
  fields["url"] = Value(url);
  fields["sha1"] = Value(file.sha1);
  fields["size"] = Value(Number::pos(file.body.size()));
}

}  // namespace

VanillaMirror::VanillaMirror(fakes::FakeHttpServer& server, std::size_t asset_count, std::chrono::milliseconds delay)
    : server_(server), delay_(delay) {
  // Asset objects: a slice of the real index, with at least one object that
  // two names share.
  Value index = parse(fixture("5.json"));
  auto& objects = *member(index, "objects").as_object();
  // Grouping names by their hash shows which objects are shared. Both containers are ordered, so
  // the same fixture gives the same choice each time.
  std::map<std::string, std::vector<std::string>> names_by_hash;
  for (auto& [name, object] : objects) names_by_hash[*member(object, "hash").as_string()].push_back(name);
  std::set<std::string> kept;
  for (const auto& [hash, names] : names_by_hash) {
    // Takes all names of the first shared object, even if that is more than asset_count, then
    // stops. These names go in first so that a small slice can't leave the shared case out.
    if (names.size() > 1) {
      kept.insert(names.begin(), names.end());
      break;
    }
  }
  // Tops the slice up in index order. The shared names already count towards asset_count, and
  // meeting one again leaves the set's size unchanged. An index with fewer names than asked for is
  // simply kept whole.
  for (const auto& [name, object] : objects) {
    if (kept.size() >= asset_count) break;
    kept.insert(name);
  }
  Value::Object slice;
  std::set<std::string> served;
  for (const std::string& name : kept) {
    Value object = objects.at(name);
    // Read before the object is overwritten below. Seeding the body with the original hash gives
    // two names that shared an object the same new body, and so the same new hash.
    const std::string original = *member(object, "hash").as_string();
    MirrorFile file;
    file.kind = VanillaFileKind::assetObject;
    file.body = body_for(original);
    file.sha1 = sha1_of(file.body);
    file.urlPath = fmt::format("/{}/{}", file.sha1.substr(0, 2), file.sha1);
    file.relativePath = fs::path("assets") / "objects" / file.sha1.substr(0, 2) / file.sha1;
    *object.as_object() = Value::Object{{"hash", Value(file.sha1)}, {"size", Value(Number::pos(file.body.size()))}};
    slice.emplace(name, std::move(object));
    // Every name gets its index entry, but a body is stored once per digest. With 24 names of
    // which two share an object, the index lists 24 and files_ receives 23.
    if (served.insert(file.sha1).second) files_.push_back(std::move(file));
  }
  // Counted before the slice is moved into the index on the next line.
  asset_names_ = slice.size();
  *member(index, "objects").as_object() = std::move(slice);
  MirrorFile index_file{VanillaFileKind::assetsIndex, kAssetIndexPath, fs::path("assets") / "indexes" / "5.json",
                        json::to_compact_json(index), ""};
  index_file.sha1 = sha1_of(index_file.body);

  // The version document: every library and the client at the fake server.
  Value version = parse(fixture("1.20.1.json"));
  for (Value& library : *member(version, "libraries").as_array()) {
    Value& artifact = member(member(library, "downloads"), "artifact");
    const std::string path = *member(artifact, "path").as_string();
    MirrorFile file;
    file.kind = VanillaFileKind::libraryArtifact;
    file.urlPath = "/libraries/" + path;
    file.relativePath = fs::path("libraries") / path;
    file.body = body_for(path);
    file.sha1 = sha1_of(file.body);
    describe_download(artifact, server.url(file.urlPath), file);
    // A library without rules is read as an empty list, which rules_allow accepts on both
    // profiles.
    auto rules = json::read_json_record<std::vector<documents::ManifestRule>>(
        json::to_compact_json(library.as_object()->contains("rules") ? member(library, "rules") : Value(Value::Array{})));
    // Both profiles are evaluated whatever machine runs the tests, so library_files can answer for
    // either. The URL path is copied here, before the file is moved into files_.
    for (const platform::HostPlatform* host : {&platform::kWindowsPlatform, &platform::kLinuxPlatform}) {
      if (rules_allow(*rules, {}, *host)) libraries_by_os_[std::string(host->os_name)].push_back(file.urlPath);
    }
    files_.push_back(std::move(file));
  }
  MirrorFile jar{VanillaFileKind::clientJar, kClientJarPath, fs::path("versions") / "1.20.1" / "1.20.1.jar",
                 body_for("client.jar"), ""};
  jar.sha1 = sha1_of(jar.body);
  Value& downloads = member(version, "downloads");
  describe_download(member(downloads, "client"), server.url(jar.urlPath), jar);
  // The other downloads are never fetched; they point nowhere real either.
  for (const char* other : {"client_mappings", "server", "server_mappings"}) {
    if (downloads.as_object()->contains(other)) member(member(downloads, other), "url") = Value(server.url("/unused"));
  }
  Value& asset_index = member(version, "assetIndex");
  describe_download(asset_index, server.url(index_file.urlPath), index_file);
  // Whatever the real document holds here is dropped, since the mirror has no file to serve for
  // it.
  member(version, "logging") = Value(Value::Object{});
  files_.push_back(std::move(jar));
  files_.push_back(std::move(index_file));

  // Serialized last, once the libraries, the client and the asset index all carry their new URLs,
  // digests and sizes. An edit to the document after this point would not reach the served body.
  MirrorFile version_file{VanillaFileKind::versionJson, kVersionJsonPath, fs::path("versions") / "1.20.1" / "1.20.1.json",
                          json::to_compact_json(version), ""};
  version_file.sha1 = sha1_of(version_file.body);
  files_.push_back(std::move(version_file));

  for (const MirrorFile& file : files_) server.script("GET", file.urlPath, {answer(file.body)});
  // Publishes the manifest, which needs the version document's digest. The argument is taken by
  // value, so the text is copied before the function replaces the member it was read from.
  serve_version_json(this->version_json());
}

fakes::FakeResponse VanillaMirror::answer(std::string body) const {
  fakes::FakeResponse response = fakes::FakeResponse::ok(std::move(body));
  response.delayBeforeHead = delay_;
  return response;
}

// Does not go through answer(), so the manifest comes without the mirror's delay.
void VanillaMirror::serve_manifest(std::string body) {
  manifest_ = std::move(body);
  server_.script("GET", kManifestPath, {fakes::FakeResponse::json(manifest_)});
}

void VanillaMirror::serve_version_json(std::string body) {
  // The entry is reached through the const lookup, but files_ holds non-const objects and this
  // method is not const, so writing to it is well defined.
  MirrorFile& version = const_cast<MirrorFile&>(file(VanillaFileKind::versionJson));
  version.body = std::move(body);
  // Must come before the manifest is formatted below, which quotes this digest.
  version.sha1 = sha1_of(version.body);
  server_.script("GET", kVersionJsonPath, {answer(version.body)});
  // Doubled braces are fmt's way to write a literal brace; the four plain pairs take the URL and
  // digest of each of the two versions in turn.
  serve_manifest(fmt::format(
      R"({{"latest":{{"release":"1.20.1","snapshot":"1.20.1"}},"versions":[)"
      R"({{"id":"1.20.1","type":"release","url":"{}","time":"2023-06-12T13:25:51+00:00","sha1":"{}","complianceLevel":1}},)"
      R"({{"id":"1.20","type":"release","url":"{}","sha1":"{}"}}]}})",
      server_.url(kVersionJsonPath), version.sha1, server_.url("/unused/1.20.json"), std::string(40, '0')));
}

// Throws std::out_of_range for an os name under which the constructor recorded no library. The
// pointers refer to entries of files_.
std::vector<const MirrorFile*> VanillaMirror::library_files(const platform::HostPlatform& host) const {
  std::vector<const MirrorFile*> out;
  const auto& allowed = libraries_by_os_.at(std::string(host.os_name));
  for (const std::string& path : allowed) out.push_back(&file_at(path));
  return out;
}

std::vector<const MirrorFile*> VanillaMirror::asset_files() const {
  std::vector<const MirrorFile*> out;
  for (const MirrorFile& file : files_) {
    if (file.kind == VanillaFileKind::assetObject) out.push_back(&file);
  }
  return out;
}

// The order is fixed: the three base files, then the libraries, then the asset objects.
std::vector<const MirrorFile*> VanillaMirror::installed_files(const platform::HostPlatform& host) const {
  std::vector<const MirrorFile*> out;
  for (auto kind : {VanillaFileKind::versionJson, VanillaFileKind::clientJar, VanillaFileKind::assetsIndex}) {
    out.push_back(&file(kind));
  }
  for (const MirrorFile* f : library_files(host)) out.push_back(f);
  for (const MirrorFile* f : asset_files()) out.push_back(f);
  return out;
}

// Returns the first match, which is unambiguous only for kinds the mirror holds once. For
// libraries and asset objects use the list methods or file_at.
const MirrorFile& VanillaMirror::file(VanillaFileKind kind) const {
  for (const MirrorFile& f : files_) {
    if (f.kind == kind) return f;
  }
  throw std::runtime_error("mirror: no such base file");
}

const MirrorFile& VanillaMirror::file_at(std::string_view url_path) const {
  for (const MirrorFile& f : files_) {
    if (f.urlPath == url_path) return f;
  }
  throw std::runtime_error("mirror: no file at " + std::string(url_path));
}

}  // namespace quorvane::minecraft::testing
