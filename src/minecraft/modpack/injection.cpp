/*
 * Puts copies of the player's mods into the modpack's folder, takes them out again and keeps a
 * record of what is injected. Personal and official mods are told apart by key, built from the
 * name under the host's rule, and not by content. Collecting, ejecting and injecting each refuse
 * linked folders first, make user-mods if needed, then work from a fresh listing of it. Injection
 * starts with an ejection, so copies from an earlier run do not block the exclusive copies that
 * follow.
 */
#include "minecraft/modpack/injection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/local_folders.hpp"
#include "minecraft/modpack/user_content_manifest.hpp"
#include "minecraft/modpack/user_file_names.hpp"
#include "platform/file_entries.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/file_copy.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

bool is_official_named(const UserModFile& mod, const OfficialKeySet& official_keys,
                       const platform::HostPlatform& host) {
  return official_keys.contains(user_mod_key(mod.name, host));
}

}  // namespace

MinecraftResult<void> refuse_linked_mod_folders(const storage::LauncherPaths& paths) {
  return refuse_linked_folders({paths.gameDir, paths.userModsDir, paths.modsDir});
}

MinecraftResult<std::vector<UserModFile>> list_user_mods(const fs::path& user_mods_dir,
                                                         const platform::HostPlatform& host) {
  TRY_ASSIGN(entries, platform::list_folder(user_mods_dir, true), [&](const std::error_code& error) {
    return user_mods_sync_error("Impossible d'inspecter le dossier des mods personnels.", user_mods_dir,
                                storage::io_error_text(error));
  });
  std::vector<UserModFile> mods;
  for (const platform::FolderEntry& entry : entries) {
    const fs::path path = user_mods_dir / entry.name;
    auto status = platform::followed_entry_status(path);
    // A link to a jar counts as a mod, while a broken link or a folder named like a jar is passed
    // over without an error.
    if (!status || status->type != platform::EntryType::regularFile) continue;
    TRY_ASSIGN(name, user_content_file_name(path, host));
    // Tested before the name rules, so a stray text file is ignored where a badly named jar fails
    // the listing.
    if (!has_extension(name, kPersonalModNames.extension)) continue;
    TRY(validate_user_content_file_name(name, path, kPersonalModNames));
    mods.push_back(UserModFile{path, std::move(name)});
  }
  // Folder order is up to the file system; sorting fixes the copy order and which conflict is
  // reported first.
  std::ranges::stable_sort(mods, {}, &UserModFile::name);
  return mods;
}

std::string user_mod_key(std::string_view name, const platform::HostPlatform& host) {
  // "extra.jar" becomes "mods/extra.jar" before the key rule is applied, the same form as a
  // manifest path, so the two can be compared.
  return modpack_key(fmt::format("{}{}", kModsPrefix, name), host);
}

// A mod with an official name is left out of the set so that the state scan, which drops these
// keys, still checks the official file of that name.
MinecraftResult<OfficialKeySet> collect_user_mod_keys(const storage::LauncherPaths& paths,
                                                      const OfficialKeySet& official_keys,
                                                      const platform::HostPlatform& host) {
  TRY(refuse_linked_mod_folders(paths));
  TRY(create_user_content_folder(paths.userModsDir));
  TRY_ASSIGN(mods, list_user_mods(paths.userModsDir, host));
  OfficialKeySet keys;
  for (const UserModFile& mod : mods) {
    std::string key = user_mod_key(mod.name, host);
    if (!official_keys.contains(key)) keys.insert(std::move(key));
  }
  return keys;
}

// Copies are found by the names now in user-mods, not through the record: a copy whose original
// has left user-mods is not touched here.
MinecraftResult<std::size_t> eject_injected_user_mods(const storage::LauncherPaths& paths,
                                                      const OfficialKeySet& official_keys,
                                                      const platform::HostPlatform& host) {
  TRY(refuse_linked_mod_folders(paths));
  TRY(create_user_content_folder(paths.userModsDir));
  TRY_ASSIGN(mods, list_user_mods(paths.userModsDir, host));
  std::size_t removed = 0;
  for (const UserModFile& mod : mods) {
    // A file under an official name in mods is taken for the modpack's own and stays.
    if (is_official_named(mod, official_keys, host)) continue;
    const fs::path copy = paths.modsDir / mod.name;
    // Only a plain file is taken for the mod's copy: the injection never
    // makes a link or a folder.
    auto status = platform::entry_status(copy);
    if (!status || status->type != platform::EntryType::regularFile) continue;
    // A failed deletion returns before the record is cleared, so the record keeps its earlier
    // content.
    TRY(platform::remove_file(copy),
        [&](const std::error_code& error) { return user_mods_file_write_error(copy, error); });
    ++removed;
  }
  TRY(write_injected_user_mods(paths.gameDir, {}));
  return removed;
}

MinecraftResult<std::vector<std::string>> inject_user_mods(const storage::LauncherPaths& paths,
                                                           const OfficialKeySet& official_keys,
                                                           const platform::HostPlatform& host) {
  TRY(refuse_linked_mod_folders(paths));
  TRY(create_user_content_folder(paths.userModsDir));
  TRY(create_user_content_folder(paths.modsDir));
  TRY(eject_injected_user_mods(paths, official_keys, host));
  TRY_ASSIGN(mods, list_user_mods(paths.userModsDir, host));
  std::vector<std::string> injected;
  for (const UserModFile& mod : mods) {
    // Mods copied before a conflict stay in mods while the record is empty. If alpha.jar was
    // copied and beta.jar is refused, the next ejection still finds alpha.jar by its name, as long
    // as it is in user-mods, and deletes it.
    if (is_official_named(mod, official_keys, host)) {
      return std::unexpected(user_mods_sync_error(
          "Un mod personnel porte le meme nom qu'un mod officiel du modpack.", mod.path,
          fmt::format("Conflit detecte sur '{}'. Renommez ou retirez ce mod personnel.", mod.name)));
    }
    // Created exclusively: whatever appeared at the target, even since the
    // ejection, is never replaced.
    const fs::path target = paths.modsDir / mod.name;
    // The ejection leaves links and folders alone, so one of them can still hold the target name
    // here.
    if (auto copied = storage::copy_file_exclusively(mod.path, target); !copied) {
      if (copied.error() == std::errc::file_exists) {
        return std::unexpected(user_mods_sync_error(
            "Un mod personnel ne peut pas etre injecte sans ecraser un fichier existant dans mods/.", target,
            fmt::format("Conflit detecte sur '{}'. Le fichier existant n'a pas ete remplace.", mod.name)));
      }
      return std::unexpected(user_mod_copy_error(target, copied.error()));
    }
    injected.push_back(mod.name);
  }
  sort_by_bytes(injected);
  TRY(write_injected_user_mods(paths.gameDir, injected));
  return injected;
}

}  // namespace quorvane::minecraft
