/*
 * Tests names taken from version and asset documents and joins the accepted ones to the data
 * folders as paths. Two tests carry the rest: is_plain_file_name guards ids and each component of
 * a relative path, and is_sha1_text guards asset hashes. The path builders test a name before
 * joining it and answer nullopt on a refusal, while append_asset_object_name checks nothing and
 * relies on its caller. No state is shared between calls.
 */
#include "minecraft/vanilla/vanilla_files.hpp"

#include <string>

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes of 0x80 and above pass, so accented names in UTF-8 are accepted.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c == ':' || is_control(c)) return false;
  }
  return true;
}

bool is_sha1_text(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::optional<fs::path> enclosed_relative_path(std::string_view text) {
  fs::path path;
  while (true) {
    // When no separator is left, end is npos and substr takes the whole rest as the last
    // component. "a/b" gives a, then b; "a/", "/a" and "a//b" each meet an empty component and are
    // refused.
    const std::size_t end = text.find_first_of("/\\");
    const std::string_view component = text.substr(0, end);
    if (!is_plain_file_name(component)) return std::nullopt;
    path /= fs::path(std::string(component));
    if (end == std::string_view::npos) return path;
    text.remove_prefix(end + 1);
  }
}

std::optional<fs::path> version_jar_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  if (!is_plain_file_name(version_id)) return std::nullopt;
  const std::string id(version_id);
  return layout.versions / id / (id + ".jar");
}

std::optional<fs::path> version_json_path(const documents::DirectoryLayout& layout, std::string_view version_id) {
  if (!is_plain_file_name(version_id)) return std::nullopt;
  const std::string id(version_id);
  return layout.versions / id / (id + ".json");
}

std::optional<fs::path> asset_index_path(const documents::DirectoryLayout& layout, std::string_view index_id) {
  if (!is_plain_file_name(index_id)) return std::nullopt;
  return layout.assets / "indexes" / (std::string(index_id) + ".json");
}

void append_asset_object_name(fs::path::string_type& objects_dir_text, std::string_view hash) {
  objects_dir_text += fs::path::preferred_separator;
  objects_dir_text.append(hash.substr(0, 2));
  objects_dir_text += fs::path::preferred_separator;
  objects_dir_text.append(hash);
}

std::optional<fs::path> asset_object_path(const fs::path& assets_dir, std::string_view hash) {
  if (!is_sha1_text(hash)) return std::nullopt;
  // Built as one text: thousands of objects per index, and each path append
  // splits the whole path again.
  fs::path::string_type text = (assets_dir / "objects").native();
  append_asset_object_name(text, hash);
  return fs::path(std::move(text));
}

std::optional<fs::path> asset_object_path(const documents::DirectoryLayout& layout, std::string_view hash) {
  return asset_object_path(layout.assets, hash);
}

}  // namespace quorvane::minecraft
