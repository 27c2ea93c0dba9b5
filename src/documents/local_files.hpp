#pragma once
// The launcher's own files: config.json, instance.json, auth_session.json,
// runtime.json, the vanilla validation cache, skins.json and the user content
// manifest of the game folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/skin_variant.hpp"

namespace quorvane::documents {

using json::field;
using json::Presence;
using json::Written;

// The nine data folders, stored in config.json as `paths`.
struct DirectoryLayout {
  std::filesystem::path root;
  std::filesystem::path accounts;
  std::filesystem::path instances;
  std::filesystem::path runtime;
  std::filesystem::path assets;
  std::filesystem::path libraries;
  std::filesystem::path versions;
  std::filesystem::path temp;
  std::filesystem::path logs;
  friend bool operator==(const DirectoryLayout&, const DirectoryLayout&) = default;
};

// config.json in the data root.
struct GlobalConfig {
  std::string launcherName;
  std::uint32_t configVersion = 0;
  std::string mainInstanceId;
  bool discordRichPresenceEnabled = true;
  DirectoryLayout paths;
  friend bool operator==(const GlobalConfig&, const GlobalConfig&) = default;
};

// The Forge installation recorded in instance.json after a verified install.
struct ForgeInstallationState {
  bool installed = false;
  std::optional<std::string> versionId;
  std::optional<std::filesystem::path> installerJarPath;
  std::optional<std::filesystem::path> javaExecutablePath;
  std::optional<std::filesystem::path> minecraftRoot;
  std::optional<std::filesystem::path> librariesDir;
  std::optional<std::filesystem::path> versionsDir;
  friend bool operator==(const ForgeInstallationState&, const ForgeInstallationState&) = default;
};

// instance.json of the main instance.
struct InstanceConfig {
  std::string id;
  std::string name;
  std::string minecraftVersion;
  std::string loader;
  std::string forgeVersion;
  std::filesystem::path localPath;
  std::filesystem::path gamePath;
  std::optional<std::string> lastUsedAt;
  std::optional<ForgeInstallationState> forgeInstallation;
  friend bool operator==(const InstanceConfig&, const InstanceConfig&) = default;
};

// auth_session.json in the data root: the only own file with snake_case keys.
// Optional keys are left out of the file when absent, never written as null.
struct StoredAuthSession {
  std::string username;
  std::string uuid;
  std::string access_token;
  std::string minecraft_access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::uint64_t> expires_at;  // Unix time in milliseconds
  std::optional<std::string> token_type;
  std::optional<std::string> skin_url;
  std::optional<std::string> cape_url;
  friend bool operator==(const StoredAuthSession&, const StoredAuthSession&) = default;
};

// What a vanilla file looked like when it was last found valid.
struct VanillaValidationCacheEntry {
  std::string sha1;
  std::uint64_t size = 0;
  std::uint64_t modifiedAtMillis = 0;
  friend bool operator==(const VanillaValidationCacheEntry&, const VanillaValidationCacheEntry&) = default;
};

// Hashes a key's text, so that a map keyed by std::string is searched with a
// std::string_view without making a string of it.
struct KeyTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// vanilla-validation-cache.json in `temp`, keyed by the lower-cased full path.
// Held by hash: a run looks up thousands of long paths that share their
// beginning. Written in key order, so the same cache always gives the same file.
struct VanillaValidationCache {
  std::unordered_map<std::string, VanillaValidationCacheEntry, KeyTextHash, std::equal_to<>> entries;
  friend bool operator==(const VanillaValidationCache&, const VanillaValidationCache&) = default;
};

// runtime/java/runtime.json: the runtime installed last. Every key is always
// written, absent values as null.
struct JavaRuntimeManifest {
  std::string distribution;
  std::string version;
  std::uint32_t majorVersion = 0;
  std::optional<std::string> packageName;
  std::optional<std::string> packageUrl;
  std::optional<std::string> checksum;
  std::optional<std::string> checksumSource;  // free text: "api_metadata" or "checksum_link" when we write it
  std::optional<std::string> apiChecksum;
  std::optional<std::string> checksumLink;
  std::optional<std::string> checksumLinkChecksum;
  std::optional<std::uint64_t> packageSize;
  std::filesystem::path installDir;
  std::filesystem::path runtimeHome;
  std::filesystem::path javaExecutablePath;
  friend bool operator==(const JavaRuntimeManifest&, const JavaRuntimeManifest&) = default;
};

struct SavedMinecraftSkin {
  std::string id;
  std::string name;
  std::filesystem::path filePath;
  MinecraftSkinVariant variant = MinecraftSkinVariant::Classic;
  std::uint64_t addedAt = 0;  // Unix time in milliseconds
  friend bool operator==(const SavedMinecraftSkin&, const SavedMinecraftSkin&) = default;
};

// skins.json in the skins folder.
struct SkinLibraryIndex {
  std::uint32_t version = 0;
  std::optional<std::string> activeSkinId;
  std::vector<SavedMinecraftSkin> skins;
  friend bool operator==(const SkinLibraryIndex&, const SkinLibraryIndex&) = default;
};

enum class UserContentKind { Mod, ResourcePack };

struct UserContentManifestEntry {
  UserContentKind type = UserContentKind::Mod;
  std::string relativePath;  // "mods/{name}" or "resourcepacks/{name}"
  friend bool operator==(const UserContentManifestEntry&, const UserContentManifestEntry&) = default;
};

// ".quorvane-user-mods.json" in the game folder. Written in the order given.
struct UserModsInjectionManifest {
  std::vector<std::string> injectedFiles;
  std::vector<UserContentManifestEntry> trackedFiles;
  friend bool operator==(const UserModsInjectionManifest&, const UserModsInjectionManifest&) = default;
};

// Reads the `variant` of a skin entry from skins.json at the cursor: "classic"
// or "slim", or the one-key object form {"slim": null}.
json::Result<MinecraftSkinVariant> deserialize_minecraft_skin_variant(json::TextReader& reader);

// Reads the `type` of a user content entry at the cursor: the variant name as a
// text, or the one-key object form {"mod": null}.
json::Result<UserContentKind> read_user_content_kind_field(json::TextReader& reader);
// Reads one variant name text at the cursor: "mod" or "resourcePack".
json::Result<UserContentKind> deserialize_user_content_kind(json::TextReader& reader);

// The whole content of ".quorvane-user-mods.json", indented, without a final line feed.
json::Result<std::string> serialize_user_mods_injection_manifest(const UserModsInjectionManifest& manifest);
// One element of `trackedFiles`, at the writer's current place.
json::Result<void> serialize_user_content_manifest_entry(json::Writer& writer, const UserContentManifestEntry& entry);
// The member `type` of an entry.
void serialize_user_content_kind_field(json::Writer& writer, UserContentKind kind);

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct EnumNames<documents::UserContentKind> {
  static constexpr std::array<std::string_view, 2> names{"mod", "resourcePack"};
};

}  // namespace quorvane::json

namespace quorvane::documents {

// The `variant` of a skin entry: the skin library's own reader in files, the
// closed-set reader for parsed values ("string or map").
struct SkinVariantField {
  static json::Result<MinecraftSkinVariant> read(json::TextReader& r) { return deserialize_minecraft_skin_variant(r); }
  static json::Result<MinecraftSkinVariant> read(const json::Value& v) {
    return json::Kind<MinecraftSkinVariant>::read(v);
  }
  static json::Result<void> write(json::Writer& w, MinecraftSkinVariant variant) {
    return json::Kind<MinecraftSkinVariant>::write(w, variant);
  }
};

// The `type` of a user content entry.
struct UserContentKindField {
  static json::Result<UserContentKind> read(json::TextReader& r) { return read_user_content_kind_field(r); }
  static json::Result<UserContentKind> read(const json::Value& v) { return json::Kind<UserContentKind>::read(v); }
  static json::Result<void> write(json::Writer& w, UserContentKind kind) {
    return json::Kind<UserContentKind>::write(w, kind);
  }
};

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct Record<documents::DirectoryLayout> {
  using T = documents::DirectoryLayout;
  static constexpr std::string_view name = "DirectoryLayout";
  static constexpr auto fields = std::tuple{
      field("root", &T::root),           field("accounts", &T::accounts),   field("instances", &T::instances),
      field("runtime", &T::runtime),     field("assets", &T::assets),       field("libraries", &T::libraries),
      field("versions", &T::versions),   field("temp", &T::temp),           field("logs", &T::logs),
  };
};

template <>
struct Record<documents::GlobalConfig> {
  using T = documents::GlobalConfig;
  static constexpr std::string_view name = "GlobalConfig";
  static constexpr auto fields = std::tuple{
      field("launcherName", &T::launcherName),
      field("configVersion", &T::configVersion),
      field("mainInstanceId", &T::mainInstanceId),
      field("discordRichPresenceEnabled", &T::discordRichPresenceEnabled, Presence::Default),
      field("paths", &T::paths),
  };
};

template <>
struct Record<documents::ForgeInstallationState> {
  using T = documents::ForgeInstallationState;
  static constexpr std::string_view name = "ForgeInstallationState";
  static constexpr auto fields = std::tuple{
      field("installed", &T::installed, Presence::Default),
      field("versionId", &T::versionId, Presence::Default, Written::OmitWhenAbsent),
      field("installerJarPath", &T::installerJarPath, Presence::Default, Written::OmitWhenAbsent),
      field("javaExecutablePath", &T::javaExecutablePath, Presence::Default, Written::OmitWhenAbsent),
      field("minecraftRoot", &T::minecraftRoot, Presence::Default, Written::OmitWhenAbsent),
      field("librariesDir", &T::librariesDir, Presence::Default, Written::OmitWhenAbsent),
      field("versionsDir", &T::versionsDir, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::InstanceConfig> {
  using T = documents::InstanceConfig;
  static constexpr std::string_view name = "InstanceConfig";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("minecraftVersion", &T::minecraftVersion),
      field("loader", &T::loader),
      field("forgeVersion", &T::forgeVersion, Presence::Default),
      field("localPath", &T::localPath),
      field("gamePath", &T::gamePath),
      field("lastUsedAt", &T::lastUsedAt, Presence::Default),
      field("forgeInstallation", &T::forgeInstallation, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::StoredAuthSession> {
  using T = documents::StoredAuthSession;
  static constexpr std::string_view name = "StoredAuthSession";
  static constexpr auto fields = std::tuple{
      field("username", &T::username),
      field("uuid", &T::uuid),
      field("access_token", &T::access_token),
      field("minecraft_access_token", &T::minecraft_access_token),
      field("refresh_token", &T::refresh_token, Presence::Default, Written::OmitWhenAbsent),
      field("expires_at", &T::expires_at, Presence::Default, Written::OmitWhenAbsent),
      field("token_type", &T::token_type, Presence::Default, Written::OmitWhenAbsent),
      field("skin_url", &T::skin_url, Presence::Default, Written::OmitWhenAbsent),
      field("cape_url", &T::cape_url, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::VanillaValidationCacheEntry> {
  using T = documents::VanillaValidationCacheEntry;
  static constexpr std::string_view name = "VanillaValidationCacheEntry";
  static constexpr auto fields = std::tuple{
      field("sha1", &T::sha1),
      field("size", &T::size),
      field("modifiedAtMillis", &T::modifiedAtMillis),
  };
};

template <>
struct Record<documents::VanillaValidationCache> {
  using T = documents::VanillaValidationCache;
  static constexpr std::string_view name = "VanillaValidationCache";
  static constexpr auto fields = std::tuple{
      field("entries", &T::entries, Presence::Default),
  };
};

// packageName, packageUrl and checksum have no declared default: the array form
// needs their positions (null standing for none).
template <>
struct Record<documents::JavaRuntimeManifest> {
  using T = documents::JavaRuntimeManifest;
  static constexpr std::string_view name = "JavaRuntimeManifest";
  static constexpr auto fields = std::tuple{
      field("distribution", &T::distribution),
      field("version", &T::version),
      field("majorVersion", &T::majorVersion),
      field("packageName", &T::packageName, Presence::Optional),
      field("packageUrl", &T::packageUrl, Presence::Optional),
      field("checksum", &T::checksum, Presence::Optional),
      field("checksumSource", &T::checksumSource, Presence::Default),
      field("apiChecksum", &T::apiChecksum, Presence::Default),
      field("checksumLink", &T::checksumLink, Presence::Default),
      field("checksumLinkChecksum", &T::checksumLinkChecksum, Presence::Default),
      field("packageSize", &T::packageSize, Presence::Default),
      field("installDir", &T::installDir),
      field("runtimeHome", &T::runtimeHome),
      field("javaExecutablePath", &T::javaExecutablePath),
  };
};

template <>
struct Record<documents::SavedMinecraftSkin> {
  using T = documents::SavedMinecraftSkin;
  static constexpr std::string_view name = "SavedMinecraftSkin";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("filePath", &T::filePath),
      field<documents::SkinVariantField>("variant", &T::variant),
      field("addedAt", &T::addedAt),
  };
};

template <>
struct Record<documents::SkinLibraryIndex> {
  using T = documents::SkinLibraryIndex;
  static constexpr std::string_view name = "SkinLibraryIndex";
  static constexpr auto fields = std::tuple{
      field("version", &T::version),
      field("activeSkinId", &T::activeSkinId, Presence::Default),
      field("skins", &T::skins),
  };
};

template <>
struct Record<documents::UserContentManifestEntry> {
  using T = documents::UserContentManifestEntry;
  static constexpr std::string_view name = "UserContentManifestEntry";
  static constexpr auto fields = std::tuple{
      field<documents::UserContentKindField>("type", &T::type),
      field("relativePath", &T::relativePath),
  };
};

template <>
struct Record<documents::UserModsInjectionManifest> {
  using T = documents::UserModsInjectionManifest;
  static constexpr std::string_view name = "UserModsInjectionManifest";
  static constexpr auto fields = std::tuple{
      field("injectedFiles", &T::injectedFiles, Presence::Default),
      field("trackedFiles", &T::trackedFiles, Presence::Default),
  };
};

}  // namespace quorvane::json
