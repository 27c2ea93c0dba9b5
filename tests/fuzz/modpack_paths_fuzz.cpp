// The modpack manifest from any bytes, and the URLs and paths made of it: a
// kept file always lands inside `mods` under a name with no climbing, empty or
// control component, and always comes from the manifest's own server, below
// the folder of its base URL. The names of personal files obey the same
// discipline. Modes (first byte): a manifest document under the Linux or the
// Windows profile; a base URL and a file path (one line each) resolved as the
// manifest does; a source path of a personal mod or resource pack.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "documents/json/record.hpp"
#include "minecraft/modpack/manifest.hpp"
#include "minecraft/modpack/user_file_names.hpp"
#include "net/url.hpp"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

const fs::path kModsDir = "/game/mods";

void require(bool condition) {
  if (!condition) std::abort();
}

storage::InstanceConfig main_instance() {
  storage::InstanceConfig instance;
  instance.loader = "forge";
  instance.minecraftVersion = "1.20.1";
  instance.forgeVersion = "47.4.10";
  return instance;
}

bool plain_component(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.find_first_of("/\\") == std::string_view::npos &&
         !minecraft::has_control_character(c);
}

// The URL stays on the base's scheme, host and port, below the base's folder
// (as the resolution writes it: bytes that cannot stand in a URL come out
// percent-encoded, in the base's part as in the file's).
void check_url_from(const net::BaseUrl& base, std::string_view url) {
  auto folder_url = net::resolve_url_reference(base, "./");
  require(folder_url.has_value());
  auto folder = net::parse_absolute_url(*folder_url);
  auto parts = net::parse_absolute_url(url);
  require(folder.has_value() && parts.has_value());
  require(parts->scheme == folder->scheme && parts->host == folder->host && parts->port == folder->port);
  require(parts->path.starts_with(folder->path));
}

void check_resolved_file(const minecraft::ResolvedModpackFile& file, const net::BaseUrl& base) {
  require(file.relativePath.starts_with(minecraft::kModsPrefix));
  std::string_view rest = std::string_view(file.relativePath).substr(minecraft::kModsPrefix.size());
  for (std::size_t start = 0;;) {
    const std::size_t end = rest.find('/', start);
    require(plain_component(rest.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const fs::path inside = file.targetPath.lexically_relative(kModsDir);
  require(!inside.empty());
  for (const auto& component : inside) require(plain_component(component.native()));
  check_url_from(base, file.url);
}

void check_manifest(std::string_view doc, const platform::HostPlatform& host) {
  auto document = json::read_json_record<documents::RemoteModpackManifest>(doc, true);
  if (!document) return;
  const std::string base_text = document->baseUrl;
  auto resolved = minecraft::resolve_modpack_manifest(std::move(*document), "https://content.example/m.json",
                                                       kModsDir, main_instance(), host);
  if (!resolved) return;
  auto base = net::parse_base_url(base_text);
  require(base.has_value());
  require(resolved->officialKeys.size() == resolved->files.size());
  for (const auto& file : resolved->files) check_resolved_file(file, *base);
}

// A base URL on the first line, a file path after it, as the manifest's
// resolution takes them.
void check_join(std::string_view text) {
  const std::size_t line = text.find('\n');
  if (line == std::string_view::npos) return;
  const std::string_view base_text = text.substr(0, line);
  std::string path(text.substr(line + 1));
  if (!path.starts_with(minecraft::kModsPrefix)) path.insert(0, minecraft::kModsPrefix);
  auto components = minecraft::validate_mod_path(path);
  if (components) {
    for (const auto& c : *components) require(plain_component(c));
  }
  auto base = net::parse_base_url(base_text);
  if (!base || !components) return;
  std::ranges::replace(path, '\\', '/');
  auto url = net::resolve_url_reference(*base, path);
  if (!url) return;
  check_url_from(*base, *url);
}

void check_personal_name(std::string_view text) {
  const fs::path source{std::string(text)};
  for (const auto* host : {&platform::kLinuxPlatform, &platform::kWindowsPlatform}) {
    auto name = minecraft::user_content_file_name(source, *host);
    if (!name) continue;
    require(!name->empty() && *name != "." && *name != ".." && name->find('/') == std::string::npos);
    for (const auto* rules : {&minecraft::kPersonalModNames, &minecraft::kResourcePackNames}) {
      if (minecraft::validate_user_content_file_name(*name, source, *rules)) {
        require(plain_component(*name));
        require(minecraft::has_extension(*name, rules->extension));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: check_manifest(rest, platform::kLinuxPlatform); break;
    case 1: check_manifest(rest, platform::kWindowsPlatform); break;
    case 2: check_join(rest); break;
    default: check_personal_name(rest); break;
  }
  return 0;
}
