/*
 * Builds the paths of version jars, version JSONs, asset indexes and asset objects from the folder
 * layout, without touching the disk.
 */
#include "minecraft/local_files/vanilla_files.hpp"

#include <string>

namespace quorvane::minecraft {

namespace fs = std::filesystem;

// The id is joined as given, so the caller must have checked that it is a plain name.
fs::path version_jar_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  return layout.versions / version_id / (std::string(version_id) + ".jar");
}

fs::path version_json_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  return layout.versions / version_id / (std::string(version_id) + ".json");
}

fs::path asset_index_path(const documents::DirectoryLayout& layout, std::string_view index_id) {
  return layout.assets / "indexes" / (std::string(index_id) + ".json");
}

std::optional<fs::path> asset_object_path(const documents::DirectoryLayout& layout, std::string_view hash) {
  // The folder is named by the first two bytes: 'ab12' gives objects/ab/ab12. A shorter hash has
  // no such prefix.
  if (hash.size() < 2) return std::nullopt;
  // A third byte that continues a character means the prefix would split it.
  if (hash.size() > 2 && (static_cast<unsigned char>(hash[2]) & 0xC0) == 0x80) return std::nullopt;
  return layout.assets / "objects" / hash.substr(0, 2) / hash;
}

}  // namespace quorvane::minecraft
