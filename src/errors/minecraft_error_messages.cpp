/*
 * Builds the error payloads of the game-side commands. A builder prepares its headline, then hands
 * code, headline, path and details to the four-argument make, which rests on the two-argument one;
 * the installer, Java validation and game launch builders add their extra fields to the returned
 * payload. A path shown in a headline goes through with_path, while the payload keeps the path
 * itself. No state is shared, so the builders can be called in any order. Several wordings share a
 * code, such as write and replace failures, and are then told apart by their headline.
 */
#include "errors/minecraft_error_messages.hpp"

#include <fmt/format.h>

#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;
using Code = MinecraftErrorCode;

namespace {

// Sets the two fields that are always serialized; the optionals stay empty and so produce no key.
MinecraftErrorPayload make(Code code, std::string message) {
  MinecraftErrorPayload payload;
  payload.code = code;
  payload.message = std::move(message);
  return payload;
}

// Path and details come by value: a plain fs::path or std::string is wrapped into its optional at
// the call, and std::nullopt leaves the field absent.
MinecraftErrorPayload make(Code code, std::string message, OptionalPath path, OptionalText details) {
  MinecraftErrorPayload payload = make(code, std::move(message));
  payload.path = std::move(path);
  payload.details = std::move(details);
  return payload;
}

// A headline with the path shown in its one {}.
std::string with_path(fmt::format_string<std::string> headline, const fs::path& path) {
  // The format_string type lets fmt check the headline against one std::string argument at compile
  // time, so the headline has to be a constant. The result is display text only; the caller fills
  // the payload's path field separately.
  return fmt::format(headline, storage::display_path(path));
}

}  // namespace

// ---- instance and versions -------------------------------------------------

MinecraftErrorPayload invalid_forge_version_error(std::string_view version) {
  // Nothing is checked here, and the details are a fixed rule rather than the cause the caller
  // found. Version '47.x' gives the headline "La version Forge '47.x' est invalide."
  return make(Code::invalidForgeVersion, fmt::format("La version Forge '{}' est invalide.", version), std::nullopt,
              "Une version Forge doit contenir uniquement des chiffres et des points.");
}

MinecraftErrorPayload unsupported_instance_error(std::string_view loader, std::string_view minecraft_version) {
  // The expected pair, forge and 1.20.1, is literal text in the details, so it has to follow any
  // change of the supported instance. Loader 'fabric' with version '1.19' gives details that begin
  // "Instance actuelle: loader='fabric', minecraftVersion='1.19'."
  return make(Code::unsupportedInstance, "L'instance principale n'est pas compatible avec l'installation Forge demandee.",
              std::nullopt,
              fmt::format("Instance actuelle: loader='{}', minecraftVersion='{}'. Attendu: loader='forge', "
                          "minecraftVersion='1.20.1'.",
                          loader, minecraft_version));
}

MinecraftErrorPayload instance_state_invalid_error(std::string_view message, OptionalPath path, OptionalText details) {
  // The headline comes whole from the caller and is copied; path and details are moved on and may
  // be absent.
  return make(Code::instanceStateInvalid, std::string(message), std::move(path), std::move(details));
}

MinecraftErrorPayload version_resolution_error(std::string_view version_id, OptionalText details) {
  // Only an id is known at this point, so no path is set and the headline alone names the version.
  return make(Code::versionResolutionFailed,
              fmt::format("La version Minecraft officielle '{}' est introuvable ou invalide.", version_id), std::nullopt,
              std::move(details));
}

MinecraftErrorPayload version_json_missing_error(const fs::path& path, std::string details) {
  // The path is used twice: as display text in the headline and, copied, as the payload's path.
  return make(Code::versionManifestMissing, with_path("Le fichier JSON de version '{}' est introuvable.", path), path,
              std::move(details));
}

MinecraftErrorPayload version_json_invalid_error(const fs::path& path, const json::JsonError& error) {
  // The JSON error is reduced to its display text in details; the error object itself is not kept.
  return make(Code::versionManifestParseFailed, with_path("Le fichier JSON de version '{}' est invalide.", path), path,
              error.display());
}

MinecraftErrorPayload official_version_metadata_error(std::string_view what, std::string details) {
  // Shares versionManifestParseFailed with the local version file above, but sets no path. The
  // headline adds the full stop after the inserted text.
  return make(Code::versionManifestParseFailed,
              fmt::format("Les metadonnees officielles de version Minecraft sont invalides: {}.", what), std::nullopt,
              std::move(details));
}

// ---- vanilla files -----------------------------------------------------------

MinecraftErrorPayload vanilla_dependency_resolution_error(std::string_view message, OptionalPath path,
                                                          OptionalText details) {
  return make(Code::vanillaDependencyResolutionFailed, std::string(message), std::move(path), std::move(details));
}

MinecraftErrorPayload vanilla_file_download_error_text(std::string_view kind_name, std::string_view url,
                                                       const fs::path& target, std::string_view details) {
  // A std::string_view does not convert to std::string implicitly, so the copy is spelled out; the
  // owned builder then moves it on.
  return vanilla_file_download_error(kind_name, url, target, std::string(details));
}

MinecraftErrorPayload vanilla_file_download_error(std::string_view kind_name, std::string_view url,
                                                  const fs::path& target, std::string details) {
  // Kind and URL are shown in the headline; target is stored as the path but not shown.
  return make(Code::vanillaFileDownloadFailed,
              fmt::format("Impossible de telecharger le fichier vanilla '{}' depuis '{}'.", kind_name, url), target,
              std::move(details));
}

MinecraftErrorPayload vanilla_file_write_error(const fs::path& path, const std::error_code& error) {
  return make(Code::vanillaFileWriteFailed, with_path("Impossible d'ecrire un fichier vanilla local dans '{}'.", path),
              path, storage::io_error_text(error));
}

MinecraftErrorPayload vanilla_file_write_error(const fs::path& path, std::string system_error) {
  // Repeats the headline of the std::error_code overload above; change both together, or one
  // failure gets two wordings.
  return make(Code::vanillaFileWriteFailed, with_path("Impossible d'ecrire un fichier vanilla local dans '{}'.", path),
              path, std::move(system_error));
}

MinecraftErrorPayload vanilla_file_replace_error_text(const fs::path& path, std::string_view details) {
  return vanilla_file_replace_error(path, std::string(details));
}

MinecraftErrorPayload vanilla_file_replace_error(const fs::path& path, std::string details) {
  // Uses the write code, not one of its own: the "mettre a jour" headline is what separates a
  // failed replacement from a failed write.
  return make(Code::vanillaFileWriteFailed,
              with_path("Impossible de mettre a jour un fichier vanilla local dans '{}'.", path), path,
              std::move(details));
}

MinecraftErrorPayload vanilla_file_validation_error(const fs::path& path, std::string_view kind_name,
                                                    std::string details) {
  // The headline names the kind of file, not its location, which is found in the path field.
  return make(Code::vanillaFileValidationFailed,
              fmt::format("Le fichier vanilla local '{}' est invalide ou incomplet.", kind_name), path,
              std::move(details));
}

// ---- Java runtime --------------------------------------------------------------

MinecraftErrorPayload java_runtime_missing_error(const fs::path& runtime_dir, const std::vector<fs::path>& searched) {
  std::string details;
  // With no list of searched places to show, the details fall back to naming the runtime folder.
  if (searched.empty()) {
    details = with_path("Aucun binaire Java n'a ete trouve sous '{}'.", runtime_dir);
  } else {
    std::string places;
    for (const fs::path& place : searched) {
      // The separator is added only once some text is there, so /a and /b give "/a, /b" with no
      // comma at either end.
      if (!places.empty()) places += ", ";
      places += storage::display_path(place);
    }
    details = fmt::format("Aucun runtime Java launcher n'est disponible. Emplacements verifies: {}", places);
  }
  // The runtime folder is the path in both cases, even when the details list other places.
  return make(Code::javaRuntimeMissing, "Aucun runtime Java local au launcher n'est disponible pour installer Forge.",
              runtime_dir, std::move(details));
}

MinecraftErrorPayload java_runtime_api_error(std::string details) {
  // The headline is fixed and no path is set, so details is all that tells two such failures
  // apart.
  return make(Code::javaRuntimeApiFailed, "Impossible de recuperer les metadonnees du runtime Java local.",
              std::nullopt, std::move(details));
}

MinecraftErrorPayload java_runtime_download_error(std::string_view url, const fs::path& destination,
                                                  std::string details) {
  // The path is where the download was headed; its source appears in the headline only.
  return make(Code::javaRuntimeDownloadFailed,
              fmt::format("Impossible de telecharger le runtime Java depuis '{}'.", url), destination,
              std::move(details));
}

MinecraftErrorPayload java_runtime_write_error(const fs::path& path, const std::error_code& error) {
  // Shares javaRuntimeWriteFailed with the replace and busy builders below; here the details come
  // from the system error.
  return make(Code::javaRuntimeWriteFailed, with_path("Impossible d'ecrire le runtime Java dans '{}'.", path), path,
              storage::io_error_text(error));
}

MinecraftErrorPayload java_runtime_replace_error(const fs::path& path, std::string details) {
  return make(Code::javaRuntimeWriteFailed, with_path("Impossible de mettre a jour le runtime Java dans '{}'.", path),
              path, std::move(details));
}

MinecraftErrorPayload java_runtime_install_busy_error(const fs::path& lock_file) {
  // The headline does not name the lock and there are no details, so the path field is the only
  // trace of which lock was held.
  return make(Code::javaRuntimeWriteFailed,
              "Une autre installation du runtime Java est deja en cours. Reessayez une fois celle-ci terminee.",
              lock_file, std::nullopt);
}

MinecraftErrorPayload java_runtime_checksum_error(const fs::path& destination, std::string details) {
  // The headline gives no checksum values; expected and actual ones reach the user only if the
  // caller puts them in details.
  return make(Code::javaRuntimeChecksumFailed,
              "Le checksum du runtime Java telecharge ne correspond pas a la valeur attendue.", destination,
              std::move(details));
}

MinecraftErrorPayload java_runtime_extract_error(const fs::path& path, std::string details) {
  // The headline is constant, so the file or folder concerned shows in the path field alone.
  return make(Code::javaRuntimeExtractFailed, "Impossible d'extraire le runtime Java local.", path, std::move(details));
}

MinecraftErrorPayload java_runtime_validation_error(std::string_view message, const fs::path& path,
                                                    OptionalText stdout_text, OptionalText stderr_text,
                                                    OptionalText details) {
  // make covers the common fields, and the two outputs are set afterwards. An output passed as
  // std::nullopt stays absent, while an empty string counts as present and is serialized.
  MinecraftErrorPayload payload = make(Code::javaRuntimeValidationFailed, std::string(message), path, std::move(details));
  payload.stdoutText = std::move(stdout_text);
  payload.stderrText = std::move(stderr_text);
  return payload;
}

// ---- Forge installer -------------------------------------------------------------

MinecraftErrorPayload forge_installer_download_error(std::string_view url, const fs::path& installer,
                                                     std::string details) {
  return make(Code::forgeInstallerDownloadFailed,
              fmt::format("Impossible de telecharger l'installateur Forge depuis '{}'.", url), installer,
              std::move(details));
}

MinecraftErrorPayload forge_installer_write_error(const fs::path& path, const std::error_code& error) {
  // The converted text selects the std::string overload below, which holds the headline for both.
  return forge_installer_write_error(path, storage::io_error_text(error));
}

MinecraftErrorPayload forge_installer_write_error(const fs::path& path, std::string details) {
  return make(Code::forgeInstallerWriteFailed, with_path("Impossible d'ecrire l'installateur Forge dans '{}'.", path),
              path, std::move(details));
}

MinecraftErrorPayload forge_installer_replace_error(const fs::path& path, std::string details) {
  // Keeps the code of a failed write, so callers that switch on the code treat the two alike.
  return make(Code::forgeInstallerWriteFailed,
              with_path("Impossible de mettre a jour l'installateur Forge dans '{}'.", path), path, std::move(details));
}

MinecraftErrorPayload forge_installer_checksum_error(const fs::path& installer, std::string details) {
  // One headline covers both a wrong and an unavailable checksum, so details has to say which it
  // was.
  return make(Code::forgeInstallerChecksumFailed,
              "Le checksum SHA-1 de l'installateur Forge est invalide ou indisponible.", installer, std::move(details));
}

MinecraftErrorPayload forge_installer_execution_error(std::string_view message, ForgeInstallerRun run) {
  // Only the message is copied; the run is moved on to the owned twin, which fills the fields.
  return forge_installer_execution_error_owned(std::string(message), std::move(run));
}

MinecraftErrorPayload forge_installer_execution_error_owned(std::string message, ForgeInstallerRun run) {
  // The order matters: the jar path is copied into path here and moved into its own field only
  // afterwards. Moving it first would leave path with a moved-from value. The same jar thus
  // appears under two keys, path and installerJarPath.
  MinecraftErrorPayload payload =
      make(Code::forgeInstallerExecutionFailed, std::move(message), run.installerJarPath, std::move(run.details));
  payload.installerJarPath = std::move(run.installerJarPath);
  // Each of these assignments makes the optional present, even if the run holds an empty path or
  // an empty command; an empty command is serialized as an empty array.
  payload.javaExecutablePath = std::move(run.javaExecutablePath);
  payload.targetDir = std::move(run.targetDir);
  payload.currentDir = std::move(run.currentDir);
  payload.command = std::move(run.command);
  // Already optional in the run, so a missing exit status stays missing instead of turning into 0.
  payload.exitCode = run.exitCode;
  payload.stdoutText = std::move(run.stdoutText);
  payload.stderrText = std::move(run.stderrText);
  return payload;
}

MinecraftErrorPayload forge_installation_verification_error(const fs::path& missing, std::string details) {
  // The path field holds a single file; if several are missing, the others have to be named in
  // details.
  return make(Code::forgeInstallationVerificationFailed,
              "L'installation Forge ne semble pas avoir produit tous les fichiers attendus.", missing,
              std::move(details));
}

// ---- modpack and personal content ----------------------------------------------

MinecraftErrorPayload modpack_manifest_download_error(std::string_view manifest_url, std::string details) {
  // The URL is no local path, so it goes into the headline and path stays absent.
  return make(Code::modpackManifestDownloadFailed,
              fmt::format("Impossible de recuperer le manifest distant du modpack depuis '{}'.", manifest_url),
              std::nullopt, std::move(details));
}

MinecraftErrorPayload modpack_manifest_parse_error(std::string_view manifest_url, std::string details) {
  return make(Code::modpackManifestParseFailed,
              fmt::format("Le manifest distant du modpack est invalide ou illisible: '{}'.", manifest_url),
              std::nullopt, std::move(details));
}

MinecraftErrorPayload modpack_manifest_invalid_error(std::string_view message, OptionalText details) {
  // Unlike the download and parse errors, no URL is added: the message has to say by itself what
  // is wrong.
  return make(Code::modpackManifestInvalid, std::string(message), std::nullopt, std::move(details));
}

MinecraftErrorPayload modpack_directory_scan_error(const fs::path& folder, std::string details) {
  // The folder is both shown in the headline and stored as the path.
  return make(Code::modpackDirectoryScanFailed,
              with_path("Impossible d'inspecter le dossier local du modpack dans '{}'.", folder), folder,
              std::move(details));
}

MinecraftErrorPayload modpack_file_download_error(std::string_view url, const fs::path& target, std::string details) {
  // The URL is shown and the local target stored, as in the vanilla download error.
  return make(Code::modpackFileDownloadFailed,
              fmt::format("Impossible de telecharger un fichier du modpack depuis '{}'.", url), target,
              std::move(details));
}

MinecraftErrorPayload modpack_file_write_error(const fs::path& path, const std::error_code& error) {
  // Shares modpackFileWriteFailed with the replace builder below; only this one draws its details
  // from a system error.
  return make(Code::modpackFileWriteFailed, with_path("Impossible d'ecrire un fichier du modpack dans '{}'.", path),
              path, storage::io_error_text(error));
}

MinecraftErrorPayload modpack_file_replace_error(const fs::path& path, std::string details) {
  return make(Code::modpackFileWriteFailed,
              with_path("Impossible de mettre a jour un fichier du modpack dans '{}'.", path), path, std::move(details));
}

MinecraftErrorPayload modpack_file_validation_error(const fs::path& path, std::string details) {
  // An invalid file and one that differs from the manifest get the same headline; details is where
  // they can be told apart.
  return make(Code::modpackFileValidationFailed,
              with_path("Le fichier local du modpack '{}' est invalide ou ne correspond pas au manifest.", path), path,
              std::move(details));
}

MinecraftErrorPayload user_mods_invalid_file_error(OptionalPath path, std::string_view message, OptionalText details) {
  // Path and details are already owned and just pass through; the message is the one text copied.
  return user_mods_invalid_file_error_owned(std::move(path), std::string(message), std::move(details));
}

MinecraftErrorPayload user_mods_invalid_file_error_owned(OptionalPath path, std::string message,
                                                         OptionalText details) {
  return make(Code::userModsInvalidFile, std::move(message), std::move(path), std::move(details));
}

MinecraftErrorPayload user_mods_file_write_error(const fs::path& path, const std::error_code& error) {
  // The code for a single file that could not be written; user_mods_sync_error below has its own
  // code and a free headline.
  return make(Code::userModsFileWriteFailed,
              with_path("Impossible d'ecrire un fichier de mod personnel dans '{}'.", path), path, storage::io_error_text(error));
}

MinecraftErrorPayload user_mods_sync_error(std::string_view message, OptionalPath path, OptionalText details) {
  return make(Code::userModsSyncFailed, std::string(message), std::move(path), std::move(details));
}

// ---- launch ------------------------------------------------------------------------

MinecraftErrorPayload launch_configuration_missing_error(std::string_view message, OptionalPath path,
                                                         OptionalText details) {
  // The headline is free because different pieces of the configuration can be missing; path may
  // name the one concerned.
  return make(Code::launchConfigurationMissing, std::string(message), std::move(path), std::move(details));
}

MinecraftErrorPayload launch_library_missing_error(const fs::path& library, std::string details) {
  // The library's path is shown to the user as well as stored, since the code alone does not say
  // which one is missing.
  return make(Code::launchLibraryMissing,
              with_path("Un fichier de bibliotheque necessaire au lancement est introuvable: '{}'.", library), library,
              std::move(details));
}

MinecraftErrorPayload natives_extraction_error(const fs::path& path, std::string details) {
  // The path does not appear in this headline, so it is read from the payload's path field.
  return make(Code::nativesExtractionFailed, "Impossible de preparer les natives pour le lancement Minecraft.", path,
              std::move(details));
}

MinecraftErrorPayload placeholder_resolution_error(std::string_view name, std::string_view source,
                                                   std::optional<std::string_view> extra) {
  // The extra text follows after a blank: source 'jvm' and extra 'Absent.' give "Source: 'jvm'.
  // Absent.", and without extra just "Source: 'jvm'."
  std::string details = extra ? fmt::format("Source: '{}'. {}", source, *extra) : fmt::format("Source: '{}'.", source);
  // In a fmt string a doubled brace stands for one literal brace, so '${{{}}}' with the name
  // auth_uuid prints '${auth_uuid}'.
  return make(Code::placeholderResolutionFailed,
              fmt::format("Impossible de resoudre le placeholder '${{{}}}' dans la specification de lancement.", name),
              std::nullopt, std::move(details));
}

MinecraftErrorPayload game_launch_error(std::string_view message, const fs::path& java_executable,
                                        const fs::path& working_dir, std::vector<std::string> command,
                                        OptionalText details) {
  // The working folder, not the Java executable, becomes path; currentDir is left absent.
  MinecraftErrorPayload payload = make(Code::gameLaunchFailed, std::string(message), working_dir, std::move(details));
  payload.javaExecutablePath = java_executable;
  // Once assigned, the command is present even when the vector is empty.
  payload.command = std::move(command);
  return payload;
}

}  // namespace quorvane::minecraft
