#pragma once
// Names of the vanilla game's local files under the data folders. Pure path
// arithmetic: nothing is touched on disk.
//
// Ids, hashes and library paths come from downloaded documents, so every
// helper here refuses a name that could lead out of its folder rather than
// trusting its callers to check first: a refused name gives no path at all.

#include <filesystem>
#include <optional>
#include <string_view>

#include "documents/local_files.hpp"

namespace quorvane::minecraft {

// One file or folder name: not empty, not "." or "..", and free of '/', '\',
// ':' (a drive or a stream on Windows) and control characters.
bool is_plain_file_name(std::string_view name);

// True for exactly 40 hexadecimal digits (either letter case).
bool is_sha1_text(std::string_view text);

// A relative path of plain names, '/' and '\' both separating them, or none
// when any component is not a plain name (which also refuses a root, a drive,
// an empty component, "." and ".."). The components are kept as written.
std::optional<std::filesystem::path> enclosed_relative_path(std::string_view text);

// versions/{id}/{id}.jar; none unless the id is a plain name.
std::optional<std::filesystem::path> version_jar_path(const documents::DirectoryLayout& layout,
                                                      std::string_view version_id);
// versions/{id}/{id}.json; none unless the id is a plain name.
std::optional<std::filesystem::path> version_json_path(const documents::DirectoryLayout& layout,
                                                       std::string_view version_id);
// assets/indexes/{id}.json; none unless the id is a plain name.
std::optional<std::filesystem::path> asset_index_path(const documents::DirectoryLayout& layout,
                                                      std::string_view index_id);
// assets/objects/{first two}/{hash}; none unless the hash is 40 hexadecimal
// digits. Given the data folders or the assets folder itself.
std::optional<std::filesystem::path> asset_object_path(const documents::DirectoryLayout& layout,
                                                       std::string_view hash);
std::optional<std::filesystem::path> asset_object_path(const std::filesystem::path& assets_dir,
                                                       std::string_view hash);
// Appends "/{first two}/{hash}" to the native text of an assets/objects
// folder: the text of `asset_object_path` without building a path object.
// The hash must already be checked (`is_sha1_text`).
void append_asset_object_name(std::filesystem::path::string_type& objects_dir_text, std::string_view hash);

}  // namespace quorvane::minecraft
