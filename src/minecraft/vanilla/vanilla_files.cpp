#include "minecraft/vanilla/vanilla_files.hpp"

#include <string>

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

// Appends one name to a folder: a separator between them unless the folder is
// empty or already ends with one. Unlike operator/, a name that begins with a
// separator (an id or hash read from a downloaded document) never replaces the
// folder, so the result always lies below it.
fs::path append_name(const fs::path& folder, std::string_view name) {
  std::string text = folder.native();
  if (!text.empty() && text.back() != fs::path::preferred_separator) text += fs::path::preferred_separator;
  text.append(name);
  return fs::path(std::move(text));
}

}  // namespace

fs::path version_jar_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  return append_name(append_name(layout.versions, version_id), std::string(version_id) + ".jar");
}

fs::path version_json_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  return append_name(append_name(layout.versions, version_id), std::string(version_id) + ".json");
}

fs::path asset_index_path(const documents::DirectoryLayout& layout, std::string_view index_id) {
  return append_name(layout.assets / "indexes", std::string(index_id) + ".json");
}

std::optional<fs::path> asset_object_path(const fs::path& assets_dir, std::string_view hash) {
  if (hash.size() < 2) return std::nullopt;
  // A third byte that continues a character means the prefix would split it.
  if (hash.size() > 2 && (static_cast<unsigned char>(hash[2]) & 0xC0) == 0x80) return std::nullopt;
  return append_name(append_name(assets_dir / "objects", hash.substr(0, 2)), hash);
}

std::optional<fs::path> asset_object_path(const documents::DirectoryLayout& layout, std::string_view hash) {
  return asset_object_path(layout.assets, hash);
}

}  // namespace quorvane::minecraft
