/*
 * Carries out the skin library commands: list, import, rename and delete. Each resolves the
 * launcher's paths and ends by loading the library again, so the caller gets the state after the
 * change. The changing commands check their input, read the index, edit a copy of it and write it
 * back together with the index as it was read. A failing step ends the command with a text for the
 * user, so the order of the file and index steps decides what a failure leaves behind.
 */
#include "skins/skin_commands.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "auth/stored_session.hpp"
#include "platform/files.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "skins/skin_files.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::skins {
namespace {

namespace fs = std::filesystem;

// Ids taken within one millisecond by this process differ by their attempt.
constexpr int kImportAttempts = 64;

// The id is also the file name without ".png", which ties the index entry to its file.
struct CopiedSkin {
  std::string id;
  fs::path target;
};

// Ids are made of the clock's milliseconds, the process id and the attempt, such as
// "skin-1700000000000-4242-0". The process id keeps two launchers importing in the same
// millisecond apart, and a taken name moves on to the next attempt.
std::expected<CopiedSkin, std::string> copy_into_library(const storage::LauncherPaths& paths, std::string_view bytes,
                                                         const Clock& clock) {
  for (int attempt = 0; attempt < kImportAttempts; ++attempt) {
    std::string id = fmt::format("skin-{}-{}-{}", unix_millis(clock), platform::current_process_id(), attempt);
    fs::path target = paths.skinsDir / (id + ".png");
    std::error_code ec;
    // is_symlink looks at the link itself, so a link whose target is gone still counts as a taken
    // name.
    if (storage::path_exists(target) || fs::is_symlink(target, ec)) continue;
    // A failed write ends the import at once; further attempts are for taken names, not for disk
    // errors.
    TRY(storage::write_file_atomically(target, bytes), [](const std::error_code& error) {
      return fmt::format("Impossible de copier le skin dans la bibliotheque locale: {}", storage::io_error_text(error));
    });
    return CopiedSkin{std::move(id), std::move(target)};
  }
  return std::unexpected("Impossible de generer un identifiant local unique pour le skin.");
}

// Deletes the file of a removed entry: only a regular file or a link (the link
// itself) directly inside the skins folder; anything else is left alone.
std::expected<void, std::string> delete_skin_file(const storage::LauncherPaths& paths, const fs::path& path) {
  // A path outside the folder is a success with nothing deleted, so the entry can still be removed
  // from the index.
  if (!is_inside_skins_dir(paths.skinsDir, path)) return {};
  std::error_code ec;
  // symlink_status does not follow a link, so the type is that of the path itself. A file already
  // missing ends here as a success too.
  const auto type = fs::symlink_status(path, ec).type();
  if (ec || (type != fs::file_type::regular && type != fs::file_type::symlink)) return {};
  // The file may vanish between the check and the removal; that is the wanted result, not an
  // error.
  if (auto removed = platform::remove_file(path); !removed && removed.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(
        fmt::format("Impossible de supprimer le fichier local du skin: {}", storage::io_error_text(removed.error())));
  }
  return {};
}

}  // namespace

std::expected<SkinLibrarySummary, std::string> list_minecraft_skins(const Services& services) {
  TRY_ASSIGN(paths, auth::resolve_auth_paths(services));
  return load_skin_library(paths, services.clock);
}

std::expected<SkinLibrarySummary, std::string> import_minecraft_skin_to_library(
    const Services& services, const documents::MinecraftSkinImportPayload& payload) {
  TRY_ASSIGN(paths, auth::resolve_auth_paths(services));
  if (auto created = storage::create_folder_chain(paths.skinsDir); !created) {
    return std::unexpected(fmt::format("Impossible de creer la bibliotheque locale de skins: {}",
                                       storage::io_error_text(created.error())));
  }
  // The source is checked before anything is copied, and its bytes come back with it, so the copy
  // is made from the bytes held here rather than from a second read of the path.
  TRY_ASSIGN(source, validate_skin_source_file(payload.skinPath));
  std::string name;
  if (payload.name) {
    TRY_ASSIGN(valid, validate_skin_name(*payload.name));
    name = std::move(valid);
  } else {
    name = default_skin_name(fs::path(source.file_name));
  }
  // Each copy gets a new name, so no later write sweeps the sibling of a copy
  // that was cut short by a killed launcher: the import does.
  storage::remove_abandoned_temp_files(paths.skinsDir);
  TRY_ASSIGN(copied, copy_into_library(paths, source.bytes, services.clock));

  const StoredSkinIndex stored = read_skin_library_index(paths.skinsIndexFile);
  SkinLibraryIndex index = stored.index;
  // The new id was free as a file name, but the index may still list it for a file that is gone.
  // Removing that entry keeps the id from appearing twice.
  std::erase_if(index.skins, [&](const SavedMinecraftSkin& s) { return s.id == copied.id; });
  index.skins.push_back(
      SavedMinecraftSkin{copied.id, std::move(name), copied.target, payload.variant, unix_millis(services.clock)});
  // Written after the copy has succeeded, so the new entry does not name a file that was never
  // made.
  TRY(write_skin_library_index(paths, stored, std::move(index), services.clock));
  return load_skin_library(paths, services.clock);
}

std::expected<SkinLibrarySummary, std::string> rename_minecraft_skin(
    const Services& services, const documents::MinecraftSkinRenamePayload& payload) {
  TRY_ASSIGN(paths, auth::resolve_auth_paths(services));
  TRY(validate_local_skin_id(payload.skinId));
  TRY_ASSIGN(name, validate_skin_name(payload.name));

  const StoredSkinIndex stored = read_skin_library_index(paths.skinsIndexFile);
  SkinLibraryIndex index = stored.index;
  auto entry = std::ranges::find(index.skins, payload.skinId, &SavedMinecraftSkin::id);
  if (entry == index.skins.end()) return std::unexpected(std::string(kSkinGoneText));
  // The id and the file path stay as they are: the displayed name plays no part in the file's
  // name.
  entry->name = std::move(name);
  TRY(write_skin_library_index(paths, stored, std::move(index), services.clock));
  return load_skin_library(paths, services.clock);
}

std::expected<SkinLibrarySummary, std::string> delete_minecraft_skin(
    const Services& services, const documents::MinecraftSkinDeletePayload& payload) {
  TRY_ASSIGN(paths, auth::resolve_auth_paths(services));
  TRY(validate_local_skin_id(payload.skinId));

  const StoredSkinIndex stored = read_skin_library_index(paths.skinsIndexFile);
  SkinLibraryIndex index = stored.index;
  // The file of the last entry with that id is the one deleted.
  const auto last = std::find_if(index.skins.rbegin(), index.skins.rend(),
                                 [&](const SavedMinecraftSkin& s) { return s.id == payload.skinId; });
  if (last == index.skins.rend()) return std::unexpected(std::string(kSkinGoneText));
  // A copy of the path, because the erase below invalidates the iterator it is read through.
  const fs::path file = last->filePath;
  std::erase_if(index.skins, [&](const SavedMinecraftSkin& s) { return s.id == payload.skinId; });
  // Otherwise the active id would point to an entry that no longer exists.
  if (index.activeSkinId == payload.skinId) index.activeSkinId.reset();

  // The file goes before the index is written. If its removal fails, the stored entry stays and
  // the user can try again; if the index write fails instead, a second delete passes over the
  // missing file.
  TRY(delete_skin_file(paths, file));
  TRY(write_skin_library_index(paths, stored, std::move(index), services.clock));
  return load_skin_library(paths, services.clock);
}

}  // namespace quorvane::skins
