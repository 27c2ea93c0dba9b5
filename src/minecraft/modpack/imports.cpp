/*
 * Brings files the player picked into a content folder of the game and records their names as
 * imported. Both entry points run the same stages: open the storage, refuse linked folders, make
 * the target folder, check the source, copy it, then write the record. An ImportKind carries what
 * differs between mods and resource packs through the shared helpers. The record comes last, so a
 * name is recorded only once its file is in place.
 */
#include "minecraft/modpack/imports.hpp"

#include <string>

#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/local_folders.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/modpack/mod_paths.hpp"
#include "minecraft/modpack/user_content_manifest.hpp"
#include "minecraft/modpack/user_file_names.hpp"
#include "platform/file_entries.hpp"
#include "result/try.hpp"
#include "storage/file_copy.hpp"
#include "storage/folders.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

// What each import says about its own kind of content.
struct ImportKind {
  // A reference, so the constexpr kinds below compile only because the rules they bind to have
  // static storage; a kind built on a local rule object would dangle.
  const UserContentNameRules& names;
  std::string_view source_missing;
  std::string_view folder_in_the_way;
  std::string_view folder_in_the_way_details;
};

constexpr ImportKind kModImport{kPersonalModNames, "Le fichier de mod personnel selectionne est introuvable.",
                                "Un dossier porte deja le nom de ce mod personnel.",
                                "Supprimez ou renommez ce dossier avant d'importer le mod."};
constexpr ImportKind kResourcePackImport{kResourcePackNames, "Le resource pack selectionne est introuvable.",
                                         "Un dossier porte deja le nom de ce resource pack.",
                                         "Supprimez ou renommez ce dossier avant d'importer le resource pack."};

// The source's name, checked against the rules, and the source a regular
// file (links followed).
MinecraftResult<std::string> checked_source(const fs::path& source, const ImportKind& kind,
                                            const platform::HostPlatform& host) {
  // The name is checked before the disk is looked at, so a file with a refused name gets the name
  // error even when it is also missing.
  TRY_ASSIGN(name, user_content_file_name(source, host));
  TRY(validate_user_content_file_name(name, source, kind.names));
  auto status = platform::followed_entry_status(source);
  // A failed status and a non-regular entry such as a folder share one message; a link passes when
  // it leads to a regular file.
  if (!status || status->type != platform::EntryType::regularFile) {
    return std::unexpected(user_mods_invalid_file_error(source, kind.source_missing, std::nullopt));
  }
  return name;
}

// The source copied over `folder/name`. A folder (or anything but a file) in
// the way is refused; the source itself, picked from that folder, is left
// alone.
MinecraftResult<void> copy_into(const fs::path& source, const fs::path& folder, const std::string& name,
                                const ImportKind& kind) {
  const fs::path target = folder / name;
  // A status that cannot be had, as when the name is still free, skips both checks and goes
  // straight to the copy.
  if (auto existing = platform::followed_entry_status(target)) {
    if (existing->type != platform::EntryType::regularFile) {
      return std::unexpected(
          user_mods_invalid_file_error(target, kind.folder_in_the_way, std::string(kind.folder_in_the_way_details)));
    }
    // Both statuses follow links, so picking a link that leads to the target also counts as
    // picking the target. Returning success lets the caller record the name all the same.
    auto picked = platform::followed_entry_status(source);
    if (picked && picked->same_file_as(*existing)) return {};
  }
  TRY(storage::copy_file_atomically(source, target),
      [&](const std::error_code& error) { return user_mod_copy_error(target, error); });
  return {};
}

}  // namespace

MinecraftResult<documents::UserModsImportResult> import_main_instance_user_mods(const Services& services,
                                                                                std::vector<fs::path> source_paths) {
  TRY_ASSIGN(paths, open_launcher_storage(services));
  TRY(refuse_linked_folders({paths.gameDir, paths.userModsDir}));
  TRY(create_user_content_folder(paths.userModsDir));
  if (source_paths.empty()) {
    return std::unexpected(
        user_mods_invalid_file_error(std::nullopt, "Aucun fichier de mod personnel n'a ete selectionne.", std::nullopt));
  }
  // names[i] belongs to source_paths[i] until the copies are done. The sources are all checked in
  // this loop first, so with three files and a bad third one, nothing is copied.
  std::vector<std::string> names;
  for (const fs::path& source : source_paths) {
    TRY_ASSIGN(name, checked_source(source, kModImport, services.host));
    names.push_back(std::move(name));
  }
  for (std::size_t i = 0; i < source_paths.size(); ++i) {
    TRY(copy_into(source_paths[i], paths.userModsDir, names[i], kModImport));
  }
  // Sorting waits until here because it breaks the pairing with source_paths.
  sort_by_bytes(names);
  TRY(record_imported_user_content(paths.gameDir, documents::UserContentKind::Mod, names));
  documents::UserModsImportResult result;
  result.userModsDir = paths.userModsDir;
  result.importedCount = names.size();
  result.importedFiles = std::move(names);
  return result;
}

MinecraftResult<documents::ResourcePackImportResult> add_custom_resource_pack(const Services& services,
                                                                              fs::path source_path) {
  TRY_ASSIGN(paths, open_launcher_storage(services));
  TRY(refuse_linked_folders({paths.gameDir, paths.resourcePacksDir}));
  TRY(create_user_content_folder(paths.resourcePacksDir));
  TRY_ASSIGN(name, checked_source(source_path, kResourcePackImport, services.host));
  TRY(copy_into(source_path, paths.resourcePacksDir, name, kResourcePackImport));
  // The braces copy the name, which keeps it whole for the move into the reply below.
  TRY(record_imported_user_content(paths.gameDir, documents::UserContentKind::ResourcePack, {name}));
  documents::ResourcePackImportResult result;
  result.targetDir = paths.resourcePacksDir;
  result.importedCount = 1;
  result.importedFiles = {std::move(name)};
  return result;
}

}  // namespace quorvane::minecraft
