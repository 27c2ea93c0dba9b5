#pragma once
// The version chain of a launch and the profile merged from it: the Forge
// version JSON and every parent it names through `inheritsFrom`, root first,
// folded into one main class, asset index, jar, library list and argument
// lists.
//
// Version ids become folder names under `versions` (and the launched id the
// natives folder, which is emptied recursively), so every id taken from a
// document must be one plain name.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "documents/local_files.hpp"
#include "documents/version.hpp"
#include "errors/minecraft_error.hpp"

namespace quorvane::launch {

using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

// One version JSON of the chain with the file it was read from.
struct VersionChainEntry {
  documents::VersionManifest manifest;
  std::filesystem::path path;
};

// Root first (the version without `inheritsFrom`), the requested version last.
using VersionChain = std::vector<VersionChainEntry>;

struct ResolvedVersionProfile {
  std::string version_id;    // the child's id
  std::string version_name;  // the child's id again
  std::string version_type = "release";
  std::string main_class;
  std::string asset_index_name;
  std::string jar_version_id;
  std::vector<documents::ManifestArgument> jvm_arguments;
  std::vector<documents::ManifestArgument> game_arguments;
  std::vector<documents::VersionLibrary> libraries;
  std::vector<std::filesystem::path> version_json_paths;
};

// Loads versions/{id}/{id}.json and, recursively, its parents. `in_progress`
// holds the ids being resolved (empty at the first call); an id met twice is
// a loop. A parent id that is not one plain name is refused before any file
// is read.
MinecraftResult<VersionChain> resolve_version_inheritance(const documents::DirectoryLayout& layout,
                                                          std::string_view version_id,
                                                          std::set<std::string>& in_progress);

// Folds the chain (never empty) into the launch profile: the child-most main
// class, asset index and type, the jar's version id, the libraries merged by
// name (a later one replaces an earlier one in place), the argument lists
// root first.
MinecraftResult<ResolvedVersionProfile> resolve_launch_main_class(const VersionChain& chain);

}  // namespace quorvane::launch
