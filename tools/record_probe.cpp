/*
 * Reads a JSON document as a record type chosen by name at run time and gives it back as the
 * record's own writer puts it. A table maps each name to an instance of one template, which reads
 * the document into its type and writes it out again. probe_record looks the name up and runs that
 * instance. An unknown name gives an empty optional, while a document that cannot be read or
 * written gives a text starting with "ERR ". The only shared state is the table, which is not
 * changed once built.
 */
#include "record_probe.hpp"

#include <functional>
#include <map>

#include "documents/command_arguments.hpp"
#include "documents/remote.hpp"
#include "documents/command_replies.hpp"
#include "documents/local_files.hpp"
#include "documents/metadata.hpp"
#include "documents/version.hpp"

namespace quorvane::documents {
namespace {

using Probe = std::function<std::string(std::string_view, ProbeOptions)>;

// One instance per record type, all with the same signature, so that they fit in one table.
// Instantiating it needs both a JSON reader and a JSON writer for T, so a type that lacks either
// should fail at build time.
template <class T>
std::string probe(std::string_view document, ProbeOptions options) {
  // The result type is spelled out because the branches return different things: a record result
  // or a bare unexpected error.
  json::Result<T> record = [&]() -> json::Result<T> {
    if (!options.from_value) return json::read_json_record<T>(document, true);
    // The other way in: the text is parsed to a generic value first and the record is read from
    // that value. Comparing the output with and without this option shows whether the two readers
    // agree.
    auto value = json::parse_json(document, true);
    if (!value) return std::unexpected(value.error());
    return json::read_json_record<T>(*value);
  }();
  // No JSON text starts with "ERR ", so a caller can tell a failure from a written record although
  // both are plain strings.
  if (!record) return "ERR " + record.error().display();
  // Writing can fail even after a good read, and that failure is reported in the same form.
  auto written = json::write_json(*record, options.style);
  if (!written) return "ERR " + written.error().display();
  return *written;
}

// The keys are views of string literals, which live as long as the program, so the map owns no
// text and a lookup needs no temporary string.
const std::map<std::string_view, Probe>& probes() {
  // Built on the first call and kept until exit; C++ makes this initialisation safe between
  // threads. Each name is typed by hand next to its type and nothing checks that the two match. If
  // a name were listed twice, the map would silently keep the first entry.
  static const std::map<std::string_view, Probe> table = {
      // Remote answers, request bodies and command arguments.
      {"RemoteModpackManifest", probe<RemoteModpackManifest>},
      {"RemoteModpackFile", probe<RemoteModpackFile>},
      {"AdoptiumReleaseAsset", probe<AdoptiumReleaseAsset>},
      {"AdoptiumBinary", probe<AdoptiumBinary>},
      {"AdoptiumPackage", probe<AdoptiumPackage>},
      {"AdoptiumVersion", probe<AdoptiumVersion>},
      {"MicrosoftTokenResponse", probe<MicrosoftTokenResponse>},
      {"MicrosoftErrorResponse", probe<MicrosoftErrorResponse>},
      {"XboxAuthResponse", probe<XboxAuthResponse>},
      {"XboxDisplayClaims", probe<XboxDisplayClaims>},
      {"XboxUserClaim", probe<XboxUserClaim>},
      {"XboxErrorResponse", probe<XboxErrorResponse>},
      {"XboxUserAuthRequest", probe<XboxUserAuthRequest>},
      {"XboxUserAuthProperties", probe<XboxUserAuthProperties>},
      {"XstsAuthorizeRequest", probe<XstsAuthorizeRequest>},
      {"XstsAuthorizeProperties", probe<XstsAuthorizeProperties>},
      {"MinecraftLoginRequest", probe<MinecraftLoginRequest>},
      {"MinecraftLoginResponse", probe<MinecraftLoginResponse>},
      {"MinecraftProfileApiResponse", probe<MinecraftProfileApiResponse>},
      {"MinecraftSkin", probe<MinecraftSkin>},
      {"MinecraftCape", probe<MinecraftCape>},
      {"MinecraftServicesError", probe<MinecraftServicesError>},
      {"LaunchPreparationRequest", probe<LaunchPreparationRequest>},
      {"MicrosoftCodeExchangePayload", probe<MicrosoftCodeExchangePayload>},
      {"LegacyAuthSessionPayload", probe<LegacyAuthSessionPayload>},
      {"MinecraftSkinImportPayload", probe<MinecraftSkinImportPayload>},
      {"MinecraftSkinRenamePayload", probe<MinecraftSkinRenamePayload>},
      {"MinecraftSkinDeletePayload", probe<MinecraftSkinDeletePayload>},
      {"MinecraftSavedSkinApplyPayload", probe<MinecraftSavedSkinApplyPayload>},
      {"MainInstanceResetOptions", probe<MainInstanceResetOptions>},
      {"DiscordActivityState", probe<DiscordActivityState>},
      // End of remote answers, request bodies and command arguments.
      {"GlobalConfig", probe<GlobalConfig>},
      {"DirectoryLayout", probe<DirectoryLayout>},
      {"InstanceConfig", probe<InstanceConfig>},
      {"ForgeInstallationState", probe<ForgeInstallationState>},
      {"StoredAuthSession", probe<StoredAuthSession>},
      {"VanillaValidationCache", probe<VanillaValidationCache>},
      {"VanillaValidationCacheEntry", probe<VanillaValidationCacheEntry>},
      {"JavaRuntimeManifest", probe<JavaRuntimeManifest>},
      {"SkinLibraryIndex", probe<SkinLibraryIndex>},
      {"SavedMinecraftSkin", probe<SavedMinecraftSkin>},
      {"MinecraftSkinVariant", probe<MinecraftSkinVariant>},
      {"UserModsInjectionManifest", probe<UserModsInjectionManifest>},
      {"UserContentManifestEntry", probe<UserContentManifestEntry>},
      {"UserContentKind", probe<UserContentKind>},
      {"ManifestRule", probe<ManifestRule>},
      {"RuleOs", probe<RuleOs>},
      {"VersionLibrary", probe<VersionLibrary>},
      {"LibraryDownloads", probe<LibraryDownloads>},
      {"LibraryDownload", probe<LibraryDownload>},
      {"LibraryExtract", probe<LibraryExtract>},
      {"AssetIndexReference", probe<AssetIndexReference>},
      {"VersionManifest", probe<VersionManifest>},
      {"ManifestArguments", probe<ManifestArguments>},
      {"ManifestArgument", probe<ManifestArgument>},
      {"ManifestArgumentValues", probe<ManifestArgumentValues>},
      {"ConditionalManifestArgument", probe<ConditionalManifestArgument>},
      {"OfficialVersionManifest", probe<OfficialVersionManifest>},
      {"OfficialVersionEntry", probe<OfficialVersionEntry>},
      {"OfficialVersionMetadata", probe<OfficialVersionMetadata>},
      {"OfficialVersionDownloads", probe<OfficialVersionDownloads>},
      {"OfficialDownload", probe<OfficialDownload>},
      {"OfficialAssetIndex", probe<OfficialAssetIndex>},
      {"AssetsIndexManifest", probe<AssetsIndexManifest>},
      {"AssetObject", probe<AssetObject>},
      {"ModpackStatus", probe<ModpackStatus>},
      {"ModpackState", probe<ModpackState>},
      {"ModpackSyncResult", probe<ModpackSyncResult>},
      {"MainInstanceResetReport", probe<MainInstanceResetReport>},
      {"LaunchResult", probe<LaunchResult>},
      {"UserModsImportResult", probe<UserModsImportResult>},
      {"ResourcePackImportResult", probe<ResourcePackImportResult>},
      {"LauncherJavaRuntimeState", probe<LauncherJavaRuntimeState>},
      {"JavaRuntimeInstallResult", probe<JavaRuntimeInstallResult>},
      {"VanillaBaseInstallResult", probe<VanillaBaseInstallResult>},
      {"VanillaDependenciesResult", probe<VanillaDependenciesResult>},
      {"ForgeInstallResult", probe<ForgeInstallResult>},
  };
  return table;
}

}  // namespace

// The name must match a table entry exactly, including case. The options go to the instance
// unchanged.
std::optional<std::string> probe_record(std::string_view record, std::string_view document, ProbeOptions options) {
  auto it = probes().find(record);
  // Kept apart from the "ERR " texts so that a caller can tell a wrong name from a bad document:
  // quorvane-docprobe exits with 2 for the first and 0 for the second.
  if (it == probes().end()) return std::nullopt;
  return it->second(document, options);
}

}  // namespace quorvane::documents
