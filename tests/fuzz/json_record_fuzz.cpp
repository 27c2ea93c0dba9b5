// Every record of the system read from any byte string: the first byte picks
// the record, the rest is the document. A document gives the record or a
// JsonError, never a crash, and a record that was read reads back the same,
// from its compact and its pretty form and from a parsed value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "auth/auth_error_text.hpp"
#include "auth/minecraft_services.hpp"
#include "auth/stored_session.hpp"
#include "discord_rpc/activity.hpp"
#include "discord_rpc/ipc_client.hpp"
#include "documents/command_arguments.hpp"
#include "documents/command_replies.hpp"
#include "documents/local_files.hpp"
#include "documents/metadata.hpp"
#include "documents/remote.hpp"
#include "documents/version.hpp"
#include "storage/storage_commands.hpp"
#include "updater/release_manifest.hpp"
#include "updater/updater.hpp"

namespace {

using namespace quorvane;

template <class T>
void check(std::string_view doc) {
  auto record = json::read_json_record<T>(doc, true);
  auto value = json::parse_json(doc, true);
  if (value) {
    // A parsed value holds one value per key (the last one given), where the
    // text reader stops at the first occurrence of a repeated key (its error,
    // or an error inside it): the two ways in agree on documents without
    // repeated keys, such as the value written back.
    auto from_value = json::read_json_record<T>(*value);
    if (record && !from_value) std::abort();
    if (from_value) {
      auto from_text = json::read_json_record<T>(json::to_compact_json(*value), true);
      if (!from_text) std::abort();
    }
  }
  if (!record) return;
  auto compact = json::write_json_compact(*record);
  auto pretty = json::write_json_pretty(*record);
  if (compact.has_value() != pretty.has_value()) std::abort();
  if (!compact) return;  // a path that is not UTF-8 cannot be written
  for (const std::string* form : {&*compact, &*pretty}) {
    auto again = json::read_json_record<T>(*form, true);
    if (!again) std::abort();
    auto rewritten = json::write_json_compact(*again);
    if (!rewritten || *rewritten != *compact) std::abort();
  }
  auto parsed = json::parse_json(*compact);
  if (!parsed) std::abort();
  auto from_parsed = json::read_json_record<T>(*parsed);
  if (!from_parsed) std::abort();
  auto rewritten = json::write_json_compact(*from_parsed);
  if (!rewritten || *rewritten != *compact) std::abort();
}

using Check = void (*)(std::string_view);

// The seeds in corpus-json_record pick their record by its position here (the
// first byte modulo the count): add new records at the end. Records that are
// only written (signed numbers have no reader) have no place here.

constexpr Check kRecords[] = {
    // Answers of remote services and documents of the content server.
    check<documents::RemoteModpackManifest>,
    check<documents::RemoteModpackFile>,
    check<documents::AdoptiumReleaseAsset>,
    check<documents::AdoptiumBinary>,
    check<documents::AdoptiumPackage>,
    check<documents::AdoptiumVersion>,
    check<documents::MicrosoftTokenResponse>,
    check<documents::MicrosoftErrorResponse>,
    check<documents::XboxAuthResponse>,
    check<documents::XboxDisplayClaims>,
    check<documents::XboxUserClaim>,
    check<documents::XboxErrorResponse>,
    check<documents::MinecraftLoginResponse>,
    check<documents::MinecraftProfileApiResponse>,
    check<documents::MinecraftSkin>,
    check<documents::MinecraftCape>,
    check<documents::MinecraftServicesError>,
    check<updater::ReleaseManifest>,
    check<updater::ReleaseArtifact>,
    check<discord_rpc::IpcReply>,
    check<discord_rpc::IpcErrorData>,
    // Official metadata and version documents.
    check<documents::VersionLibrary>,
    check<documents::LibraryDownloads>,
    check<documents::LibraryDownload>,
    check<documents::LibraryExtract>,
    check<documents::ManifestRule>,
    check<documents::RuleOs>,
    check<documents::AssetIndexReference>,
    check<documents::VersionManifest>,
    check<documents::ManifestArguments>,
    check<documents::ManifestArgument>,
    check<documents::ManifestArgumentValues>,
    check<documents::ConditionalManifestArgument>,
    check<documents::OfficialVersionManifest>,
    check<documents::OfficialVersionEntry>,
    check<documents::OfficialVersionMetadata>,
    check<documents::OfficialVersionDownloads>,
    check<documents::OfficialDownload>,
    check<documents::OfficialAssetIndex>,
    check<documents::AssetsIndexManifest>,
    check<documents::AssetObject>,
    // Command arguments from the page.
    check<documents::LaunchPreparationRequest>,
    check<documents::MicrosoftCodeExchangePayload>,
    check<documents::LegacyAuthSessionPayload>,
    check<documents::MinecraftSkinImportPayload>,
    check<documents::MinecraftSkinRenamePayload>,
    check<documents::MinecraftSkinDeletePayload>,
    check<documents::MinecraftSavedSkinApplyPayload>,
    check<documents::MainInstanceResetOptions>,
    check<documents::DiscordActivityState>,
    check<documents::MinecraftSkinVariant>,
    // Local files, which another program or a crash may have left in any state.
    check<documents::GlobalConfig>,
    check<documents::DirectoryLayout>,
    check<documents::InstanceConfig>,
    check<documents::ForgeInstallationState>,
    check<documents::StoredAuthSession>,
    check<documents::VanillaValidationCache>,
    check<documents::VanillaValidationCacheEntry>,
    check<documents::JavaRuntimeManifest>,
    check<documents::SkinLibraryIndex>,
    check<documents::SavedMinecraftSkin>,
    check<documents::UserModsInjectionManifest>,
    check<documents::UserContentManifestEntry>,
    check<documents::UserContentKind>,
    check<documents::ModpackState>,
    // Request bodies, replies and frames the launcher writes: their readers
    // exist too, and must hold as well.
    check<documents::XboxUserAuthRequest>,
    check<documents::XboxUserAuthProperties>,
    check<documents::XstsAuthorizeRequest>,
    check<documents::XstsAuthorizeProperties>,
    check<documents::MinecraftLoginRequest>,
    check<documents::ModpackStatus>,
    check<documents::ModpackSyncResult>,
    check<documents::MainInstanceResetReport>,
    check<documents::LaunchResult>,
    check<documents::UserModsImportResult>,
    check<documents::ResourcePackImportResult>,
    check<documents::LauncherJavaRuntimeState>,
    check<documents::JavaRuntimeInstallResult>,
    check<documents::VanillaBaseInstallResult>,
    check<documents::VanillaDependenciesResult>,
    check<documents::ForgeInstallResult>,
    check<auth::AuthErrorPayload>,
    check<auth::AuthSessionSummary>,
    check<auth::MinecraftProfileSummary>,
    check<discord_rpc::ActivityAssets>,
    check<discord_rpc::ActivityButton>,
    check<discord_rpc::ActivityParty>,
    check<discord_rpc::HandshakeFrame>,
    check<storage::LauncherStorageState>,
    check<updater::UpdateOffer>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t count = std::size(kRecords);
  kRecords[data[0] % count](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
