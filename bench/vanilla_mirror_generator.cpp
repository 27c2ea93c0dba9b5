// vanilla-mirror-generator FIXTURES OUT BASE_URL [SIZE_FACTOR]
//
// Writes a loopback mirror with the real shape of Minecraft 1.20.1 into
// OUT/www, served at BASE_URL: every library and the client jar at their real
// sizes, every object of the real asset index "5" at its real size, each file
// deterministic bytes, and the documents rewritten so that every URL points
// at BASE_URL and every SHA-1 and size matches. The client jar is a stored ZIP
// (some peers open it). Also writes OUT/fetch-list.tsv: "URL<TAB>relative
// path<TAB>SHA-1" of each file an install on this host fetches (the raw-limit
// list, and what a peer's files are checked against), and prints the counts
// and bytes.
//
// SIZE_FACTOR (1 by default) scales the number of names in the asset index:
// 0.5 keeps the first half of the real names, 2 adds a copy of every real name
// (under "copy-1/") whose objects have bytes of their own. Two mirrors of
// different factors differ only in the number of objects an install fetches,
// which is how the cost of one more file is measured.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/json/value.hpp"
#include "documents/version.hpp"
#include "download/file_hasher.hpp"
#include "minecraft/vanilla/version_rules.hpp"
#include "platform/host_platform.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane::json::Number;
using quorvane::json::Value;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "vanilla-mirror-generator: %s\n", message.c_str());
  std::exit(1);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + path.string());
}

Value& member(Value& object, const char* key) {
  auto* fields = object.as_object();
  if (fields == nullptr || !fields->contains(key)) die(std::string("missing member ") + key);
  return fields->at(key);
}

std::uint64_t size_of(Value& download) {
  const Number* n = member(download, "size").as_number();
  if (n == nullptr) die("size is not a number");
  return n->u;
}

// Deterministic bytes of `size`, different for every seed.
std::string deterministic_bytes(std::string_view seed, std::uint64_t size) {
  std::uint64_t state = 1469598103934665603ull;
  for (unsigned char c : seed) state = (state ^ c) * 1099511628211ull;
  std::string bytes(size, '\0');
  std::size_t i = 0;
  while (i < size) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    std::uint64_t word = state * 2685821657736338717ull;
    for (int k = 0; k < 8 && i < size; ++k, ++i) bytes[i] = static_cast<char>(word >> (8 * k));
  }
  return bytes;
}

std::string sha1_of(std::string_view bytes) {
  quorvane::download::FileHasher hasher(quorvane::download::ChecksumAlgorithm::Sha1);
  quorvane::download::update_file_hasher(hasher, bytes);
  return quorvane::download::finish_file_hasher_hex(std::move(hasher));
}

std::uint32_t crc32_of(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A ZIP of `total` bytes holding one stored entry.
std::string stored_zip(std::uint64_t total) {
  const std::string name = "data.bin";
  const std::uint64_t overhead = 30 + name.size() + 46 + name.size() + 22;
  if (total < overhead) die("client jar too small for a ZIP");
  const std::string data = deterministic_bytes("client.jar", total - overhead);
  const std::uint32_t crc = crc32_of(data);
  const auto size = static_cast<std::uint32_t>(data.size());
  std::string zip;
  zip.reserve(total);
  put32(zip, 0x04034b50);  // local file header
  put16(zip, 10); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0x21);
  put32(zip, crc); put32(zip, size); put32(zip, size);
  put16(zip, static_cast<std::uint32_t>(name.size())); put16(zip, 0);
  zip += name;
  zip += data;
  const auto central = static_cast<std::uint32_t>(zip.size());
  put32(zip, 0x02014b50);  // central directory header
  put16(zip, 20); put16(zip, 10); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0x21);
  put32(zip, crc); put32(zip, size); put32(zip, size);
  put16(zip, static_cast<std::uint32_t>(name.size())); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0);
  put32(zip, 0); put32(zip, 0);
  zip += name;
  const auto central_size = static_cast<std::uint32_t>(zip.size()) - central;
  put32(zip, 0x06054b50);  // end of central directory
  put16(zip, 0); put16(zip, 0); put16(zip, 1); put16(zip, 1);
  put32(zip, central_size); put32(zip, central); put16(zip, 0);
  if (zip.size() != total) die("stored ZIP has the wrong size");
  return zip;
}

// A file an install fetches: where from, where to under the install's root,
// and what its SHA-1 must be.
struct Fetched {
  std::string url;
  std::string path;
  std::string sha1;
};

struct Written {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) die("usage: vanilla-mirror-generator FIXTURES OUT BASE_URL [SIZE_FACTOR]");
  const fs::path fixtures = argv[1];
  const fs::path out = argv[2];
  const std::string base = argv[3];
  double size_factor = 1;
  if (argc == 5) {
    const std::string_view text = argv[4];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), size_factor);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || !(size_factor > 0))
      die("the size factor must be a number above 0");
  }
  const fs::path www = out / "www";
  const auto& host = quorvane::platform::current_host_platform();

  std::vector<Fetched> fetch;
  Written written;
  auto add_file = [&](const std::string& url_path, std::string_view bytes) {
    write_text(www / url_path.substr(1), bytes);
    ++written.files;
    written.bytes += bytes.size();
  };

  // Asset objects: each real object again at its real size; names sharing an
  // object keep sharing it, in every copy.
  auto index_parsed = quorvane::json::parse_json(read_text(fixtures / "5.json"));
  if (!index_parsed) die("5.json: " + index_parsed.error().display());
  Value index = std::move(*index_parsed);
  const Value::Object& real_names = *member(index, "objects").as_object();
  const auto wanted = static_cast<std::size_t>(std::llround(size_factor * static_cast<double>(real_names.size())));
  if (wanted == 0) die("the size factor leaves no asset object");
  Value::Object names;
  std::map<std::string, std::string> new_hash;  // seed (original hash, copy) -> new hash
  for (std::size_t copy = 0; names.size() < wanted; ++copy) {
    for (const auto& [name, real_object] : real_names) {
      if (names.size() == wanted) break;
      Value object = real_object;
      const std::string original = *member(object, "hash").as_string();
      const std::string seed = copy == 0 ? original : fmt::format("{}/copy-{}", original, copy);
      auto it = new_hash.find(seed);
      if (it == new_hash.end()) {
        const std::string bytes = deterministic_bytes(seed, size_of(object));
        const std::string hash = sha1_of(bytes);
        const std::string url_path = fmt::format("/{}/{}", hash.substr(0, 2), hash);
        add_file(url_path, bytes);
        fetch.push_back({base + url_path, fmt::format("assets/objects/{}/{}", hash.substr(0, 2), hash), hash});
        it = new_hash.emplace(seed, hash).first;
      }
      member(object, "hash") = Value(it->second);
      names.emplace(copy == 0 ? name : fmt::format("copy-{}/{}", copy, name), std::move(object));
    }
  }
  member(index, "objects") = Value(std::move(names));
  const std::string index_text = quorvane::json::to_compact_json(index);
  const std::string index_sha1 = sha1_of(index_text);
  const std::string index_path = fmt::format("/v1/packages/{}/5.json", index_sha1);
  add_file(index_path, index_text);
  fetch.push_back({base + index_path, "assets/indexes/5.json", index_sha1});

  // The version document: libraries and client jar, rewritten.
  auto version_parsed = quorvane::json::parse_json(read_text(fixtures / "1.20.1.json"));
  if (!version_parsed) die("1.20.1.json: " + version_parsed.error().display());
  Value version = std::move(*version_parsed);
  for (Value& library : *member(version, "libraries").as_array()) {
    Value& artifact = member(member(library, "downloads"), "artifact");
    const std::string path = *member(artifact, "path").as_string();
    const std::string bytes = deterministic_bytes(path, size_of(artifact));
    const std::string url_path = "/libraries/" + path;
    add_file(url_path, bytes);
    member(artifact, "url") = Value(base + url_path);
    const std::string sha1 = sha1_of(bytes);
    member(artifact, "sha1") = Value(sha1);
    std::vector<quorvane::documents::ManifestRule> rules;
    if (library.as_object()->contains("rules")) {
      auto read = quorvane::json::read_json_record<std::vector<quorvane::documents::ManifestRule>>(
          quorvane::json::to_compact_json(member(library, "rules")));
      if (!read) die("rules: " + read.error().display());
      rules = std::move(*read);
    }
    if (quorvane::minecraft::rules_allow(rules, {}, host)) fetch.push_back({base + url_path, "libraries/" + path, sha1});
  }
  Value& downloads = member(version, "downloads");
  Value& client = member(downloads, "client");
  const std::string jar = stored_zip(size_of(client));
  const std::string jar_sha1 = sha1_of(jar);
  const std::string jar_path = fmt::format("/v1/objects/{}/client.jar", jar_sha1);
  add_file(jar_path, jar);
  member(client, "url") = Value(base + jar_path);
  member(client, "sha1") = Value(jar_sha1);
  fetch.push_back({base + jar_path, "versions/1.20.1/1.20.1.jar", jar_sha1});
  for (const char* other : {"client_mappings", "server", "server_mappings"}) {
    if (downloads.as_object()->contains(other)) member(member(downloads, other), "url") = Value(base + "/unused");
  }
  Value& asset_index = member(version, "assetIndex");
  member(asset_index, "url") = Value(base + index_path);
  member(asset_index, "sha1") = Value(index_sha1);
  member(asset_index, "size") = Value(Number::pos(index_text.size()));
  member(version, "logging") = Value(Value::Object{});
  const std::string version_text = quorvane::json::to_compact_json(version);
  const std::string version_sha1 = sha1_of(version_text);
  const std::string version_path = fmt::format("/v1/packages/{}/1.20.1.json", version_sha1);
  add_file(version_path, version_text);
  fetch.push_back({base + version_path, "versions/1.20.1/1.20.1.json", version_sha1});

  // The manifest, under both names launchers ask for.
  const std::string manifest = fmt::format(
      R"({{"latest":{{"release":"1.20.1","snapshot":"1.20.1"}},"versions":[{{"id":"1.20.1","type":"release","url":"{}",)"
      R"("time":"2023-06-12T13:25:51+00:00","releaseTime":"2023-06-12T13:25:51+00:00","sha1":"{}","complianceLevel":1}}]}})",
      base + version_path, version_sha1);
  add_file("/mc/game/version_manifest_v2.json", manifest);
  add_file("/mc/game/version_manifest.json", manifest);

  std::string list;
  std::uint64_t fetch_bytes = 0;
  for (const auto& file : fetch) {
    list += file.url + "\t" + file.path + "\t" + file.sha1 + "\n";
    fetch_bytes += fs::file_size(www / file.url.substr(base.size() + 1));
  }
  write_text(out / "fetch-list.tsv", list);
  std::printf("mirror (size factor %g): %llu files, %.1f MB written; an install on %s fetches %zu files, %.1f MB\n",
              size_factor, static_cast<unsigned long long>(written.files), static_cast<double>(written.bytes) / 1e6,
              std::string(host.os_name).c_str(), fetch.size(), static_cast<double>(fetch_bytes) / 1e6);
  return 0;
}
