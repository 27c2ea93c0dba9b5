/*
 * Empties the instance's game folder while sparing the entries chosen in the options.
 * reset_game_directory first validates the path, then creates the folder if needed, opens it
 * without following a link, lists it and deletes the entries one by one. The checks must come
 * before the creation, because creating folders already changes the disk. Work is done on the
 * resolved path, while errors name the path as configured.
 */
#include "minecraft/launch/game_directory_reset.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/local_folders.hpp"
#include "platform/enclosed_folder.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using minecraft::instance_state_invalid_error;
using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;
using platform::EnclosedFolder;
using storage::display_path;

namespace {

constexpr std::string_view kGameFolderName = "game";

MinecraftErrorPayload reset_error(std::string_view message, const fs::path& path, std::string details) {
  return instance_state_invalid_error(message, path, std::move(details));
}

// The error mapping of a file-system step of the reset: the step's system error
// becomes the details of `message` about `path`.
auto reset_failure(std::string_view message, const fs::path& path) {
  // The returned function holds `path` by reference, so it must be used while that path is alive.
  // The callers here use it within the same statement.
  return [message, &path](const std::error_code& error) { return reset_error(message, path, error.message()); };
}

MinecraftErrorPayload suspicious_path_error(const fs::path& game, const fs::path& instance) {
  return reset_error("Le chemin de reinitialisation de l'instance semble suspect.", game,
                     fmt::format("mainGameDir='{}', mainInstanceDir='{}'.", display_path(game), display_path(instance)));
}

MinecraftErrorPayload not_a_local_folder_error(const fs::path& game) {
  return reset_error("Le chemin de reinitialisation de l'instance n'est pas un dossier local sur.", game,
                     "La reinitialisation refuse de travailler sur un lien symbolique ou un fichier.");
}

// Only the folder "game" (exact case) strictly below the instance may be
// reset; checked on the paths as given and again once the links in the game
// folder's parents are resolved.
MinecraftResult<fs::path> checked_game_folder(const fs::path& game, const fs::path& instance) {
  // A path ending in a slash has no file name and is refused, as is "Game".
  const bool named_game = game.has_filename() && game.filename().native() == kGameFolderName;
  if (game.empty() || instance.empty() || !named_game || !storage::strictly_below(game, instance)) {
    return std::unexpected(suspicious_path_error(game, instance));
  }
  std::error_code error;
  // Only the parent is resolved, so a link at the game folder itself is left for
  // check_existing_folder to detect. weakly_canonical accepts parts that don't exist yet, which
  // allows a first reset before the folders are made.
  const fs::path real_parent = fs::weakly_canonical(game.parent_path(), error);
  // Runs only if the first resolution worked; otherwise it could clear the error that has to be
  // reported.
  const fs::path real_instance = error ? fs::path() : fs::weakly_canonical(instance, error);
  if (error) {
    return std::unexpected(
        reset_error("Impossible de verifier le dossier de jeu avant reinitialisation.", game, error.message()));
  }
  const fs::path real_game = real_parent / kGameFolderName;
  // Catches what the textual check can't. With instance /d/main and game /d/main/x/game, where x
  // links to /e, the first check passes, but the real folder is /e/game and is refused.
  if (!storage::strictly_below(real_game, real_instance)) return std::unexpected(suspicious_path_error(game, instance));
  return real_game;
}

// An existing game folder must be a folder, not a file or a link.
MinecraftResult<void> check_existing_folder(const fs::path& real_game, const fs::path& game) {
  TRY_ASSIGN(kind, minecraft::local_folder_kind(real_game),
             reset_failure("Impossible de verifier le dossier de jeu avant reinitialisation.", game));
  // Only these two kinds are refused; a folder that doesn't exist yet goes on to be created by the
  // caller.
  if (kind == minecraft::LocalFolderKind::link || kind == minecraft::LocalFolderKind::other) {
    return std::unexpected(not_a_local_folder_error(game));
  }
  return {};
}

// Names must be written in lower case here, because reset_game_directory lowers each entry's name
// before looking it up; a capital letter would never match and the entry would be deleted.
std::set<std::string> kept_names(const documents::MainInstanceResetOptions& options) {
  std::set<std::string> kept;
  if (options.keepUserMods) kept.insert("user-mods");
  if (options.keepMinecraftSettings) kept.insert({"options.txt", "config"});
  if (options.keepWorlds) kept.insert("saves");
  if (options.keepScreenshots) kept.insert("screenshots");
  if (options.keepResourcePacks) kept.insert("resourcepacks");
  if (options.keepShaderPacks) kept.insert("shaderpacks");
  return kept;
}

// Deletes one entry of the game folder that the options do not keep.
MinecraftResult<void> delete_entry(const EnclosedFolder& folder, const std::string& name, const fs::path& game) {
  const fs::path entry = game / name;
  // The name must designate a direct child of the folder. Anything that could mean the folder
  // itself, its parent or a deeper path is refused before the file system is touched.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return std::unexpected(reset_error("Une entree a supprimer est en dehors du dossier de jeu autorise.", entry,
                                       fmt::format("Dossier de jeu autorise: '{}'.", display_path(game))));
  }
  TRY_ASSIGN(type, folder.entry_type(name),
             reset_failure("Impossible de lire une entree du dossier de jeu avant suppression.", entry));
  if (type == EnclosedFolder::EntryType::link) {
    return std::unexpected(reset_error("La reinitialisation refuse de supprimer un lien symbolique dans le dossier de jeu.",
                                       entry, "Supprimez ce lien manuellement avant de relancer la reinitialisation."));
  }
  // The type read above only selects the message: whatever is not a folder is reported as a file.
  TRY(folder.remove_entry(name),
      reset_failure(type == EnclosedFolder::EntryType::folder
                        ? "Impossible de supprimer un dossier de l'instance pendant la reinitialisation."
                        : "Impossible de supprimer un fichier de l'instance pendant la reinitialisation.",
                    entry));
  return {};
}

}  // namespace

MinecraftResult<GameDirectoryReset> reset_game_directory(const storage::LauncherPaths& paths,
                                                         const documents::MainInstanceResetOptions& options) {
  const fs::path& game = paths.gameDir;
  TRY_ASSIGN(real_game, checked_game_folder(game, paths.mainInstanceDir));
  TRY(check_existing_folder(real_game, game));
  TRY(storage::create_folder_chain(real_game),
      reset_failure("Impossible de preparer le dossier de jeu avant reinitialisation.", game));
  // Done before the folder is listed, so user-mods appears among the preserved entries even when
  // it did not exist before the reset.
  if (options.keepUserMods) {
    TRY(storage::create_folder_chain(real_game / "user-mods"),
        reset_failure("Impossible de garantir le dossier des mods personnels avant reinitialisation.",
                      paths.userModsDir));
  }
  const std::set<std::string> kept = kept_names(options);

  // Everything below goes through the open folder: a link swapped in for the
  // folder after the checks above fails here instead of being followed.
  auto folder = EnclosedFolder::open_no_follow(real_game);
  if (!folder) {
    // These two codes mean that the path is now a link or not a folder, so they give the same
    // error as the earlier check instead of a general read failure.
    if (folder.error() == std::errc::too_many_symbolic_link_levels || folder.error() == std::errc::not_a_directory) {
      return std::unexpected(not_a_local_folder_error(game));
    }
    return std::unexpected(reset_error("Impossible d'inspecter le dossier de jeu avant reinitialisation.", game,
                                       folder.error().message()));
  }
  // The names are collected before the first deletion, so removing entries can't disturb the
  // listing.
  TRY_ASSIGN(names, folder->entry_names(),
             reset_failure("Impossible d'inspecter le dossier de jeu avant reinitialisation.", game));

  GameDirectoryReset result;
  for (const std::string& name : names) {
    // Letter case is ignored: "Saves" is kept when worlds are kept, and reported with its own
    // spelling. A kept entry is skipped before its type is read, so it stays whatever it is.
    if (kept.contains(documents::ascii_lowercase(name))) {
      result.preserved.push_back(storage::lossy_utf8(name));
      continue;
    }
    // A failure returns only the error: the names already collected in `result` are lost to the
    // caller, even though those entries are gone.
    TRY(delete_entry(*folder, name, game));
    result.deleted.push_back(storage::lossy_utf8(name));
  }
  std::ranges::stable_sort(result.preserved);
  std::ranges::stable_sort(result.deleted);
  return result;
}

}  // namespace quorvane::launch
