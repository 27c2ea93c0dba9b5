/*
 * Turns a launch request and the main instance into a complete launch specification, or the first
 * error met on the way. Data flows one way: the request is completed and checked, the recorded
 * Forge version leads to a version chain, the chain is folded into a profile, and the profile
 * drives the classpath, the natives folder and the argument lists. The natives folder is shared
 * state on disk, so callers take the process-wide lock first and pass it in as proof. The
 * readiness check runs the same preparation and keeps just its success or error.
 */
#include "minecraft/launch/launch_spec.hpp"

#include <fmt/format.h>

#include <set>
#include <system_error>

#include "auth/stored_session.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/instance/process_slot.hpp"
#include "minecraft/launch/classpath.hpp"
#include "minecraft/launch/launch_arguments.hpp"
#include "minecraft/launch/launch_redaction.hpp"
#include "minecraft/launch/natives.hpp"
#include "minecraft/launch/version_profile.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/runtime/selection.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/path_text.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using documents::InstanceConfig;
using minecraft::instance_state_invalid_error;
using minecraft::launch_configuration_missing_error;

namespace {

// Trims Unicode white space first, so a field made of spaces alone counts as missing.
bool is_blank(std::string_view text) { return documents::trim_unicode_white_space(text).empty(); }

// A request without a token takes the stored session's.
MinecraftResult<void> fill_access_token(const Services& services, LaunchPreparationRequest& request) {
  // Tests for a strictly empty token. One made of spaces skips the stored session and is refused
  // later by require_player_fields.
  if (!request.authAccessToken.empty()) return {};
  TRY_ASSIGN(token, auth::load_session_for_launch(services), [](const std::string& error) {
    return launch_configuration_missing_error(
        fmt::format("Impossible de lire le token Minecraft depuis la session enregistrée: {}", error), std::nullopt,
        std::nullopt);
  });
  request.authAccessToken = std::move(token);
  return {};
}

// Checks the name, then the UUID, then the token, and reports the first blank one. It has to run
// after fill_access_token, or a request relying on the stored session would be refused for its
// empty token.
MinecraftResult<void> require_player_fields(const LaunchPreparationRequest& request) {
  // Refers to the request's own strings instead of copying them, so the table must not outlive the
  // request.
  struct Required {
    const std::string& value;
    std::string_view message;
    std::string_view details;
  };
  const Required fields[] = {
      {request.authPlayerName, "Le joueur Minecraft est requis pour preparer le lancement.",
       "Le champ authPlayerName ne peut pas etre vide."},
      {request.authUuid, "Le UUID Minecraft est requis pour preparer le lancement.",
       "Le champ authUuid ne peut pas etre vide."},
      {request.authAccessToken, "Le token d'acces Minecraft est requis pour preparer le lancement.",
       "Le champ authAccessToken ne peut pas etre vide."},
  };
  for (const Required& field : fields) {
    if (is_blank(field.value)) {
      return std::unexpected(launch_configuration_missing_error(field.message, std::nullopt, std::string(field.details)));
    }
  }
  return {};
}

// The Forge version recorded by the Forge installation. Its id names
// folders under `versions`, so it must be one plain name.
MinecraftResult<std::string> recorded_forge_version(const InstanceConfig& instance, const fs::path& instance_file) {
  // The checks below go from the outside in: the record exists, it is marked installed, it has a
  // version id, the id is a plain name. Each one makes the next dereference valid.
  const auto& forge = instance.forgeInstallation;
  if (!forge) {
    return std::unexpected(instance_state_invalid_error(
        "L'instance principale ne contient pas encore de metadonnees d'installation Forge.", instance_file,
        "Le champ forgeInstallation est requis pour preparer la specification de lancement."));
  }
  if (!forge->installed) {
    return std::unexpected(instance_state_invalid_error(
        "L'instance principale n'est pas marquee comme installee pour Forge.", instance_file,
        "Le champ forgeInstallation.installed doit etre vrai avant de preparer le lancement."));
  }
  if (!forge->versionId) {
    return std::unexpected(instance_state_invalid_error(
        "L'instance principale ne contient pas de version Forge resolvable.", instance_file,
        "Le champ forgeInstallation.versionId est requis pour charger le JSON Forge local."));
  }
  // An id such as '../other' would lead out of the versions folder once joined to it, so it is
  // refused before a path is built from it.
  if (!minecraft::is_plain_file_name(*forge->versionId)) {
    return std::unexpected(instance_state_invalid_error(
        "L'instance principale contient une version Forge invalide.", instance_file,
        fmt::format("Le champ forgeInstallation.versionId doit etre un nom simple, sans separateur ni '..': '{}'.",
                    *forge->versionId)));
  }
  return *forge->versionId;
}

// Runs before the version chain is read, so a preparation that fails later can still leave a newly
// created game folder behind.
MinecraftResult<void> create_game_folder(const fs::path& game_path) {
  TRY(storage::create_folder_chain(game_path), [&](const std::error_code& error) {
    return launch_configuration_missing_error("Impossible de preparer le dossier de jeu de l'instance principale.",
                                              game_path, error.message());
  });
  return {};
}

struct LaunchFiles {
  fs::path version_jar;
  fs::path asset_index;
};

// The version jar (needed even when BootstrapLauncher leaves it off the
// classpath) and the asset index must be there before the game starts.
MinecraftResult<LaunchFiles> required_launch_files(const storage::LauncherPaths& paths,
                                                   const ResolvedVersionProfile& profile) {
  // Both names were checked to be plain names with the profile.
  const fs::path jar = minecraft::version_jar_path(paths, profile.jar_version_id).value_or(fs::path());
  // Where no path can be formed, the fallback is an empty path. It names no file, so the checks
  // below turn it into a normal missing-file error.
  const fs::path index = minecraft::asset_index_path(paths, profile.asset_index_name).value_or(fs::path());
  if (!storage::names_regular_file(jar)) {
    return std::unexpected(
        minecraft::launch_library_missing_error(jar, "Le jar principal de la version a lancer est introuvable."));
  }
  if (!storage::names_regular_file(index)) {
    return std::unexpected(launch_configuration_missing_error(
        "L'index d'assets local requis pour le lancement est introuvable.", index,
        "Installez d'abord la base vanilla locale de Minecraft 1.20.1 dans l'environnement du launcher."));
  }
  return LaunchFiles{jar, index};
}

// The answer is a snapshot: the slot is let go on return, and the game may end right after. The
// reverse case, a game about to start, is covered by the NativesFolderLock its launch holds.
bool game_is_running() {
  auto slot = minecraft::lock_game_process_state();
  return minecraft::game_process_still_running(slot);
}

// The natives folder emptied and refilled from the native archives. A running
// game reads its natives from this folder, and Linux lets a folder be emptied
// under it: the archives are then only checked.
MinecraftResult<void> prepare_natives(const fs::path& natives_dir, const LaunchClasspath& classpath,
                                      const fs::path& scratch_dir) {
  // Decided here, just before the folder would be emptied. In this branch the natives folder is
  // left as it is and the archives' errors are still reported.
  if (game_is_running()) return check_native_archives(classpath.native_archives, scratch_dir);
  TRY(extract_natives(natives_dir, classpath.native_archives));
  return {};
}

// Writes the number of arguments and not their text, because the expanded arguments can carry the
// access token.
void log_spec_ready(const LaunchSpec& spec, std::optional<std::uint32_t> max_memory_mb) {
  diagnostics::write_diagnostic_line("[launch] LaunchSpec ready");
  diagnostics::write_diagnostic_line("[launch]   versionId: " + spec.version_id);
  diagnostics::write_diagnostic_line("[launch]   mainClass: " + spec.main_class);
  diagnostics::write_diagnostic_line(fmt::format("[launch]   classpathEntries: {}", spec.classpath_entries.size()));
  diagnostics::write_diagnostic_line("[launch]   versionJarPath: " + storage::display_path(spec.version_jar_path));
  diagnostics::write_diagnostic_line(fmt::format("[launch]   fullArgs count: {}", spec.full_args.size()));
  diagnostics::write_diagnostic_line(fmt::format("[launch]   showLaunchConsole: {}", spec.show_launch_console));
  // Shows the value after clamping, which may differ from the number requested. Without a
  // requested limit the line is left out.
  if (max_memory_mb) {
    diagnostics::write_diagnostic_line(fmt::format("[launch]   maxMemoryMb: {}", clamp_max_memory_mb(*max_memory_mb)));
  }
}

// A function-local static is built once, at first use, even when several threads arrive together.
// All the locks of this process therefore share one mutex; another process has its own.
std::mutex& natives_folder_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// Blocks until the current holder lets go. The mutex is not recursive, so a thread that already
// holds one of these locks must not construct a second.
NativesFolderLock::NativesFolderLock() : lock_(natives_folder_mutex()) {}

// Unlocking a unique_lock that owns nothing throws, hence the test: a second call does nothing.
// After a release the destructor has nothing left to unlock.
void NativesFolderLock::release() {
  if (lock_.owns_lock()) lock_.unlock();
}

// The loaded instance lives in this frame for the whole inner call, which takes it by reference.
MinecraftResult<LaunchSpec> prepare_launch_spec(const Services& services, LaunchPreparationRequest request,
                                                const NativesFolderLock& held) {
  TRY_ASSIGN(main, minecraft::load_main_instance(services));
  return prepare_launch_spec(services, std::move(request), main, held);
}

// The lock parameter is unnamed because its presence is the point: a caller needs a lock object to
// call this. Ownership is not tested here, so the caller must not have released it yet.
MinecraftResult<LaunchSpec> prepare_launch_spec(const Services& services, LaunchPreparationRequest request,
                                                const minecraft::MainInstance& main,
                                                const NativesFolderLock& /*held*/) {
  const storage::LauncherPaths& paths = main.paths;
  const InstanceConfig& instance = main.instance;
  // The request is a by-value copy, so the token filled in here stays out of the caller's object.
  // The later steps (field check, placeholders, secrets) read it from this copy.
  TRY(fill_access_token(services, request));
  TRY_ASSIGN(java, runtime::require_launcher_java_runtime(services, paths));
  TRY(require_player_fields(request));
  TRY_ASSIGN(forge_version_id, recorded_forge_version(instance, paths.mainInstanceConfigFile));
  TRY(create_game_folder(instance.gamePath));

  // Starts empty: the set tracks the ids of this one resolution, and an id left over from another
  // would be reported as a loop.
  std::set<std::string> in_progress;
  TRY_ASSIGN(chain, resolve_version_inheritance(paths, forge_version_id, in_progress));
  TRY_ASSIGN(profile, resolve_launch_main_class(chain));
  TRY_ASSIGN(files, required_launch_files(paths, profile));

  // One set of flags serves the libraries and both argument lists, so they are all selected for
  // the same features.
  const FeatureFlags flags = launch_feature_flags(request);
  TRY_ASSIGN(classpath, resolve_launch_classpath(paths.libraries, profile.libraries, flags, services.host));
  add_version_jar(classpath.classpath_entries, profile.main_class, files.version_jar, services.host);
  // Tested after the version jar had its chance to be added, so this error means that neither a
  // library nor the jar supplied an entry.
  if (classpath.classpath_entries.empty()) {
    return std::unexpected(launch_configuration_missing_error(
        "Le classpath de lancement Forge est vide.", chain.back().path,
        "Aucune bibliotheque ni aucun jar principal n'ont pu etre resolves pour le lancement."));
  }
  // The id comes from the child JSON and was checked as a plain name by resolve_launch_main_class.
  // That matters because extract_natives deletes this folder recursively: an id 'forge-a' gives
  // temp/natives/forge-a, while one with '..' could point at another folder.
  const fs::path natives_dir = paths.temp / "natives" / profile.version_id;
  TRY(prepare_natives(natives_dir, classpath, paths.temp));
  // Joined before the placeholder values are built, since the classpath is one of the values the
  // arguments can refer to.
  const std::string classpath_text = join_classpath(classpath.classpath_entries, services.host);

  const PlaceholderValues values = build_placeholder_values(
      {paths, instance.gamePath, profile, classpath_text, natives_dir, request, services.host});
  TRY_ASSIGN(jvm_args, expand_launch_arguments(profile.jvm_arguments, flags, values, services.host));
  // Added after the expansion, so it follows the JVM arguments from the version JSONs. HotSpot
  // uses the last -Xmx it is given, so the requested limit wins over one in those arguments.
  push_max_memory_argument(jvm_args, request.maxMemoryMb);
  TRY_ASSIGN(game_args, expand_launch_arguments(profile.game_arguments, flags, values, services.host));

  LaunchSpec spec;
  // The full list is copied together before both parts are moved into the specification below;
  // moving them first would leave it without its arguments. With 3 JVM arguments and 4 game
  // arguments it holds 3 + 1 + 4 = 8 entries, the main class at index 3.
  spec.full_args = jvm_args;
  spec.full_args.push_back(profile.main_class);
  spec.full_args.insert(spec.full_args.end(), game_args.begin(), game_args.end());
  spec.java_executable_path = java.javaExecutablePath;
  spec.main_class = profile.main_class;
  spec.jvm_args = std::move(jvm_args);
  spec.game_args = std::move(game_args);
  spec.classpath_entries = std::move(classpath.classpath_entries);
  spec.classpath = classpath_text;
  spec.working_directory = instance.gamePath;
  spec.version_id = profile.version_id;
  spec.version_name = profile.version_name;
  spec.version_type = profile.version_type;
  spec.game_directory = instance.gamePath;
  spec.version_jar_path = files.version_jar;
  spec.version_json_paths = profile.version_json_paths;
  spec.assets_root = paths.assets;
  spec.asset_index_name = profile.asset_index_name;
  spec.libraries_directory = paths.libraries;
  spec.natives_directory = natives_dir;
  spec.show_launch_console = request.showLaunchConsole;
  spec.temp_directory = paths.temp;
  // Taken from the completed request, so a token that came from the stored session is listed as
  // well as one the caller sent.
  spec.secrets = launch_secret_values(request);
  log_spec_ready(spec, request.maxMemoryMb);
  return spec;
}

// Success leaves the same traces on disk as a real preparation: the game folder exists and, when
// no game is running, the natives folder has been refilled.
MinecraftResult<void> validate_main_instance_launch_readiness(const Services& services,
                                                              LaunchPreparationRequest request) {
  TRY_ASSIGN(main, minecraft::load_main_instance(services));
  // The launch refuses these folders as links before it prepares anything:
  // ready must mean that the launch would go through.
  TRY(minecraft::refuse_linked_mod_folders(main.paths));
  // Held until the function returns, so a launch that wants the natives folder waits for the check
  // to finish, and the other way round.
  NativesFolderLock held;
  // Passes the instance already loaded, so the preparation works on the same state whose folders
  // were just checked.
  TRY(prepare_launch_spec(services, std::move(request), main, held));
  return {};
}

}  // namespace quorvane::launch
