// Paths made of official metadata, from any bytes: the libraries and natives
// of a version JSON, the objects of an asset index, the Maven coordinates and
// the version and index ids. Whatever the documents say, every file lands
// inside its folder under plain names. Modes (first byte): a version JSON under
// the Linux or the Windows profile; an asset index; a Maven coordinate (and a
// classifier after a newline); an id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "documents/json/record.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "minecraft/vanilla/vanilla_locations.hpp"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

void require(bool condition) {
  if (!condition) std::abort();
}

documents::DirectoryLayout layout() {
  documents::DirectoryLayout l;
  l.root = "/data";
  l.assets = "/data/assets";
  l.libraries = "/data/libraries";
  l.versions = "/data/versions";
  return l;
}

// Below `folder` by at least one component, each of them a plain name.
void require_inside(const fs::path& path, const fs::path& folder) {
  const fs::path inside = path.lexically_relative(folder);
  require(!inside.empty());
  for (const auto& component : inside) require(minecraft::is_plain_file_name(component.native()));
}

void check_version(std::string_view doc, const platform::HostPlatform& host) {
  auto version = json::read_json_record<documents::VersionManifest>(doc, true);
  if (!version) return;
  const minecraft::LibrarySource source{"https://libraries.example", host};
  auto jobs = minecraft::resolve_vanilla_libraries(layout().libraries, version->libraries, source);
  if (!jobs) return;
  for (const auto& job : *jobs) require_inside(job.path, layout().libraries);
}

void check_assets(std::string_view doc) {
  auto index = json::read_json_record<documents::AssetsIndexManifest>(doc, true);
  if (!index) return;
  auto jobs = minecraft::resolve_asset_objects(layout(), *index, "https://assets.example", platform::kLinuxPlatform);
  if (!jobs) return;
  for (const auto& job : *jobs) require_inside(job.path, layout().assets / "objects");
}

void check_coordinate(std::string_view text) {
  const std::size_t line = text.find('\n');
  std::optional<std::string_view> classifier;
  if (line != std::string_view::npos) classifier = text.substr(line + 1);
  auto path = minecraft::maven_library_path(text.substr(0, line), classifier);
  if (path && *path) require_inside(layout().libraries / **path, layout().libraries);
  if (auto enclosed = minecraft::enclosed_relative_path(text)) {
    require_inside(layout().libraries / *enclosed, layout().libraries);
  }
}

void check_id(std::string_view id) {
  if (auto path = minecraft::version_json_path(layout(), id)) require_inside(*path, layout().versions);
  if (auto path = minecraft::asset_index_path(layout(), id)) require_inside(*path, layout().assets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_version(rest, platform::kLinuxPlatform); break;
    case 1: check_version(rest, platform::kWindowsPlatform); break;
    case 2: check_assets(rest); break;
    case 3: check_coordinate(rest); break;
    default: check_id(rest); break;
  }
  return 0;
}
