#pragma once
// ".quorvane-user-mods.json" in the game folder: which personal mods the last
// injection copied into `mods`, and every personal file the launcher knows
// (imported resource packs, personal mods). It is only ever read to merge a
// change into it; each change is one read-modify-write under a process-wide
// lock, so two commands that change it at once never drop each other's entry.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"

namespace quorvane::minecraft {

inline constexpr std::string_view kUserContentManifestName = ".quorvane-user-mods.json";

std::filesystem::path user_content_manifest_path(const std::filesystem::path& game_dir);

// Creates a folder of personal files and its missing parents; a failure is a
// personal-file write error naming the folder.
MinecraftResult<void> create_user_content_folder(const std::filesystem::path& folder);

// The manifest as stored, or an empty one when it is absent (silently), or
// unreadable or invalid (with a "[user-mods]" line). Never fails.
documents::UserModsInjectionManifest read_user_content_manifest(const std::filesystem::path& game_dir);

// Appends the entry ('\' written '/') unless one of the same kind has the
// same path ignoring ASCII case.
void add_tracked_user_content(documents::UserModsInjectionManifest& manifest, documents::UserContentKind kind,
                              std::string_view relative_path);

// `injectedFiles` in byte order; `trackedFiles` by kind, then path, in byte order.
void sort_user_content_manifest(documents::UserModsInjectionManifest& manifest);

// Adds "mods/{name}" or "resourcepacks/{name}" for each name and writes the
// file; an empty list touches nothing.
MinecraftResult<void> record_imported_user_content(const std::filesystem::path& game_dir,
                                                   documents::UserContentKind kind,
                                                   const std::vector<std::string>& names);

// `injectedFiles` becomes `names` and the mod entries one per name; the
// resource-pack entries stay.
MinecraftResult<void> write_injected_user_mods(const std::filesystem::path& game_dir,
                                               const std::vector<std::string>& names);

}  // namespace quorvane::minecraft
