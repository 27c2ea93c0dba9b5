#pragma once
// Names of the vanilla game's local files under the data folders. Pure path
// arithmetic: nothing is touched on disk. Ids and hashes are appended unchanged
// (no trimming, no change of case) and never replace the folder they go into.

#include <filesystem>
#include <optional>
#include <string_view>

#include "documents/local_files.hpp"

namespace quorvane::minecraft {

// versions/{id}/{id}.jar
std::filesystem::path version_jar_path(const documents::DirectoryLayout& layout, std::string_view version_id);
// versions/{id}/{id}.json
std::filesystem::path version_json_path(const documents::DirectoryLayout& layout, std::string_view version_id);
// assets/indexes/{id}.json
std::filesystem::path asset_index_path(const documents::DirectoryLayout& layout, std::string_view index_id);
// assets/objects/{first two}/{hash}; none when the hash is shorter than two
// bytes or its first two bytes do not end on a character boundary. Given the
// data folders or the assets folder itself.
std::optional<std::filesystem::path> asset_object_path(const documents::DirectoryLayout& layout,
                                                       std::string_view hash);
std::optional<std::filesystem::path> asset_object_path(const std::filesystem::path& assets_dir,
                                                       std::string_view hash);

}  // namespace quorvane::minecraft
