/*
 * Keeps a JSON record in the game folder of the player's own content: the names of the injected
 * mods and the tracked files of each kind. Both functions that update it work alike under one
 * mutex: they read the record, change it in memory, sort it and replace the file atomically. A
 * missing, unreadable or invalid file reads as an empty record, so damage never blocks an update;
 * the next one writes a new record without the lost entries.
 */
#include "minecraft/modpack/user_content_manifest.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/json/record.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/modpack/mod_paths.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

using documents::UserContentKind;
using documents::UserContentManifestEntry;
using documents::UserModsInjectionManifest;

// A function-local static is built on first use, even when threads race for it. The one mutex
// serves every game folder, and only the threads of this process.
std::mutex& manifest_mutex() {
  static std::mutex mutex;
  return mutex;
}

void log_user_mods_line(const std::string& text) {
  diagnostics::write_diagnostic_line(fmt::format("[user-mods] {}", text));
}

std::string_view kind_text(UserContentKind kind) { return json::enum_name(kind); }

// Every kind other than Mod lands under "resourcepacks/", and a kind added later would too until
// it gets its own case.
std::string entry_path(UserContentKind kind, std::string_view name) {
  return fmt::format("{}{}", kind == UserContentKind::Mod ? "mods/" : "resourcepacks/", name);
}

// Sorts, serialises and replaces the file; `unprepared` is the message when
// the JSON text cannot be produced.
MinecraftResult<void> store(const fs::path& game_dir, UserModsInjectionManifest& manifest,
                            std::string_view unprepared) {
  const fs::path path = user_content_manifest_path(game_dir);
  TRY(create_user_content_folder(game_dir));
  // Sorts the caller's record in place, so the order in which names were added does not show in
  // the file.
  sort_user_content_manifest(manifest);
  TRY_ASSIGN(bytes, documents::serialize_user_mods_injection_manifest(manifest),
             [&](auto&& error) { return user_mods_sync_error(unprepared, path, error.display()); });
  TRY(storage::write_file_atomically(path, bytes),
      [&](const std::error_code& error) { return user_mods_file_write_error(path, error); });
  return {};
}

}  // namespace

fs::path user_content_manifest_path(const fs::path& game_dir) { return game_dir / kUserContentManifestName; }

UserModsInjectionManifest read_user_content_manifest(const fs::path& game_dir) {
  const fs::path path = user_content_manifest_path(game_dir);
  // No file yet is an ordinary state and is not logged, unlike the two failures below.
  if (!storage::path_exists(path)) return {};
  auto text = platform::read_whole_file(path);
  // Bytes that are not UTF-8 are turned into a read error here, so that they share the log line
  // and the empty result of the next branch.
  if (text && !json::is_valid_utf8(*text)) text = std::unexpected(make_error_code(platform::FileLayerError::invalidUtf8));
  if (!text) {
    log_user_mods_line(fmt::format("Unable to read local user content manifest '{}': {}", storage::display_path(path),
                                   storage::io_error_text(text.error())));
    return {};
  }
  auto manifest = json::read_json_record<UserModsInjectionManifest>(std::string_view(*text));
  if (!manifest) {
    log_user_mods_line(fmt::format("Ignoring invalid local user content manifest '{}': {}",
                                   storage::display_path(path), manifest.error().display()));
    return {};
  }
  return std::move(*manifest);
}

MinecraftResult<void> create_user_content_folder(const fs::path& folder) {
  TRY(storage::create_folder_chain(folder),
      [&](const std::error_code& error) { return user_mods_file_write_error(folder, error); });
  return {};
}

void add_tracked_user_content(UserModsInjectionManifest& manifest, UserContentKind kind,
                              std::string_view relative_path) {
  std::string path(relative_path);
  std::ranges::replace(path, '\\', '/');
  // Letter case is ignored on every host, unlike in `modpack_key`. If "mods/foo.jar" is tracked,
  // adding "mods\Foo.jar" as the same kind changes nothing and the first spelling stays; under
  // another kind it would be a new entry.
  const bool present = std::ranges::any_of(manifest.trackedFiles, [&](const UserContentManifestEntry& entry) {
    return entry.type == kind && documents::equals_ignoring_ascii_case(entry.relativePath, path);
  });
  if (!present) manifest.trackedFiles.push_back(UserContentManifestEntry{kind, std::move(path)});
}

void sort_user_content_manifest(UserModsInjectionManifest& manifest) {
  sort_by_bytes(manifest.injectedFiles);
  std::ranges::stable_sort(manifest.trackedFiles, [](const UserContentManifestEntry& a, const UserContentManifestEntry& b) {
    // Kinds are ordered by their JSON names, so reordering the enumeration does not reorder the
    // file.
    const std::string_view kind_a = kind_text(a.type);
    const std::string_view kind_b = kind_text(b.type);
    if (kind_a != kind_b) return kind_a < kind_b;
    return a.relativePath < b.relativePath;
  });
}

MinecraftResult<void> record_imported_user_content(const fs::path& game_dir, UserContentKind kind,
                                                   const std::vector<std::string>& names) {
  // Nothing to add means no write, so the file is not created for it.
  if (names.empty()) return {};
  // Held from the read to the replacement. Otherwise two imports could start from the same record,
  // and the later write would lose the entries of the earlier one.
  std::lock_guard lock(manifest_mutex());
  UserModsInjectionManifest manifest = read_user_content_manifest(game_dir);
  for (const std::string& name : names) add_tracked_user_content(manifest, kind, entry_path(kind, name));
  return store(game_dir, manifest, "Impossible de preparer le manifest local du contenu personnel.");
}

MinecraftResult<void> write_injected_user_mods(const fs::path& game_dir, const std::vector<std::string>& names) {
  std::lock_guard lock(manifest_mutex());
  TRY(create_user_content_folder(game_dir));
  UserModsInjectionManifest manifest = read_user_content_manifest(game_dir);
  // The new list replaces the old one, so an empty `names` is meaningful here and clears it. These
  // are bare names such as "a.jar", while the tracked entries carry the folder, "mods/a.jar".
  manifest.injectedFiles = names;
  // Only mods are rebuilt, other kinds stay. With mods/a.jar and resourcepacks/p.zip tracked, the
  // names {b.jar} leave mods/b.jar and resourcepacks/p.zip.
  std::erase_if(manifest.trackedFiles,
                [](const UserContentManifestEntry& entry) { return entry.type == UserContentKind::Mod; });
  for (const std::string& name : names) add_tracked_user_content(manifest, UserContentKind::Mod, entry_path(UserContentKind::Mod, name));
  return store(game_dir, manifest, "Impossible de preparer le manifest local des mods personnels injectes.");
}

}  // namespace quorvane::minecraft
