#pragma once
// Arguments that the page passes to commands. The command surface takes each
// argument out of the command's argument object and reads it from that parsed
// value (failures without position); reading from text works too, for tools.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "documents/json/record.hpp"
#include "documents/skin_variant.hpp"
#include "result/try.hpp"

namespace quorvane::documents {

using json::field;
using json::Presence;

// `request` of validate_main_instance_launch_readiness and launch_main_instance.
// Every text holds a value after reading: absent keys take the defaults below,
// and null for an optional member (access token, client id, xuid, the two maps)
// reads as its empty value.
struct LaunchPreparationRequest {
  std::string authPlayerName;
  std::string authUuid;
  std::string authAccessToken;  // empty: the launch takes the stored session's token
  std::string userType = "msa";
  std::string clientId;
  std::string xuid;
  std::string launcherName = "Launcher Quorvane";
  std::string launcherVersion = "0.1.0";
  std::string userProperties = "{}";
  std::optional<std::uint32_t> resolutionWidth;
  std::optional<std::uint32_t> resolutionHeight;
  std::optional<std::uint32_t> maxMemoryMb;  // none: no heap argument
  bool showLaunchConsole = false;
  std::map<std::string, bool> features;                   // looked up by flag name
  std::map<std::string, std::string> extraPlaceholders;  // set over the built-in values
  friend bool operator==(const LaunchPreparationRequest&, const LaunchPreparationRequest&) = default;
};

// `payload` of complete_auth_login.
struct MicrosoftCodeExchangePayload {
  std::string clientId;
  std::string code;
  std::string redirectUri;
  std::string codeVerifier;
  std::string scope;
  friend bool operator==(const MicrosoftCodeExchangePayload&, const MicrosoftCodeExchangePayload&) = default;
};

// `payload` of import_legacy_auth_session: an older account record kept by the page.
struct LegacyAuthSessionPayload {
  std::string username;
  std::string uuid;
  std::string accessToken;
  std::string minecraftAccessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::uint64_t> expiresAt;  // milliseconds since 1970-01-01 UTC
  std::optional<std::string> tokenType;
  std::optional<std::string> skinUrl;
  std::optional<std::string> capeUrl;
  friend bool operator==(const LegacyAuthSessionPayload&, const LegacyAuthSessionPayload&) = default;
};

// `payload` of the skin commands.
struct MinecraftSkinImportPayload {
  std::filesystem::path skinPath;
  std::optional<std::string> name;  // none: the library derives one from the image
  MinecraftSkinVariant variant = MinecraftSkinVariant::Classic;
  friend bool operator==(const MinecraftSkinImportPayload&, const MinecraftSkinImportPayload&) = default;
};

struct MinecraftSkinRenamePayload {
  std::string skinId;
  std::string name;
  friend bool operator==(const MinecraftSkinRenamePayload&, const MinecraftSkinRenamePayload&) = default;
};

struct MinecraftSkinDeletePayload {
  std::string skinId;
  friend bool operator==(const MinecraftSkinDeletePayload&, const MinecraftSkinDeletePayload&) = default;
};

struct MinecraftSavedSkinApplyPayload {
  std::string skinId;
  friend bool operator==(const MinecraftSavedSkinApplyPayload&, const MinecraftSavedSkinApplyPayload&) = default;
};

// `options` of reset_main_instance: which of the player's entries the reset keeps.
// Each flag is true unless given false.
struct MainInstanceResetOptions {
  bool keepMinecraftSettings = true;
  bool keepWorlds = true;
  bool keepResourcePacks = true;
  bool keepShaderPacks = true;
  bool keepUserMods = true;
  bool keepScreenshots = true;
  friend bool operator==(const MainInstanceResetOptions&, const MainInstanceResetOptions&) = default;
};

// `activity` of set_discord_activity, in declaration order.
enum class DiscordActivityState { OpeningLauncher, PreparingLauncher, InLauncher, LaunchingGame, InGame };

// Resolves a variant name, with the value that came with it in the one-key
// object form (nullptr for the text form; only null is accepted there).
json::Result<DiscordActivityState> parse_discord_activity_state(std::string_view name,
                                                                const json::Value* value = nullptr);

// `activity` as the command surface has it: a variant name, or an object whose
// single key is one.
json::Result<DiscordActivityState> read_discord_activity_state(const json::Value& activity);

// `options` as the command surface has it: absent (nullptr) or null give none,
// which the reset treats as every flag true.
json::Result<std::optional<MainInstanceResetOptions>> read_main_instance_reset_options(
    const json::Value* options);

}  // namespace quorvane::documents

namespace quorvane::json {

// An optional member kept as a plain value: null reads as the empty value, the
// same as an absent key, so a caller may send none either way.
template <class T, class K = Kind<T>>
struct NullAsEmptyKind {
  static Result<T> read(TextReader& r) { return or_empty(OptionalKind<T, K>::read(r)); }
  static Result<T> read(const Value& v) { return or_empty(OptionalKind<T, K>::read(v)); }
  static Result<void> write(Writer& w, const T& value) { return K::write(w, value); }

 private:
  static Result<T> or_empty(Result<std::optional<T>>&& value) {
    TRY_ASSIGN(present, std::move(value));
    return std::move(present).value_or(T{});
  }
};

template <>
struct Record<documents::LaunchPreparationRequest> {
  using T = documents::LaunchPreparationRequest;
  static constexpr std::string_view name = "LaunchPreparationRequest";
  static constexpr auto fields = std::tuple{
      field("authPlayerName", &T::authPlayerName),
      field("authUuid", &T::authUuid),
      field<NullAsEmptyKind<std::string>>("authAccessToken", &T::authAccessToken, Presence::Default),
      field("userType", &T::userType, Presence::Default),
      field<NullAsEmptyKind<std::string>>("clientId", &T::clientId, Presence::Default),
      field<NullAsEmptyKind<std::string>>("xuid", &T::xuid, Presence::Default),
      field("launcherName", &T::launcherName, Presence::Default),
      field("launcherVersion", &T::launcherVersion, Presence::Default),
      field("userProperties", &T::userProperties, Presence::Default),
      field("resolutionWidth", &T::resolutionWidth, Presence::Default),
      field("resolutionHeight", &T::resolutionHeight, Presence::Default),
      field("maxMemoryMb", &T::maxMemoryMb, Presence::Default),
      field("showLaunchConsole", &T::showLaunchConsole, Presence::Default),
      field<NullAsEmptyKind<std::map<std::string, bool>>>("features", &T::features, Presence::Default),
      field<NullAsEmptyKind<std::map<std::string, std::string>>>("extraPlaceholders", &T::extraPlaceholders,
                                                                Presence::Default),
  };
};

template <>
struct Record<documents::MicrosoftCodeExchangePayload> {
  using T = documents::MicrosoftCodeExchangePayload;
  static constexpr std::string_view name = "MicrosoftCodeExchangePayload";
  static constexpr auto fields = std::tuple{
      field("clientId", &T::clientId),
      field("code", &T::code),
      field("redirectUri", &T::redirectUri),
      field("codeVerifier", &T::codeVerifier),
      field("scope", &T::scope),
  };
};

// The optional keys have no default: the array form needs their positions (null for none).
template <>
struct Record<documents::LegacyAuthSessionPayload> {
  using T = documents::LegacyAuthSessionPayload;
  static constexpr std::string_view name = "LegacyAuthSessionPayload";
  static constexpr auto fields = std::tuple{
      field("username", &T::username),
      field("uuid", &T::uuid),
      field("accessToken", &T::accessToken),
      field("minecraftAccessToken", &T::minecraftAccessToken),
      field("refreshToken", &T::refreshToken, Presence::Optional),
      field("expiresAt", &T::expiresAt, Presence::Optional),
      field("tokenType", &T::tokenType, Presence::Optional),
      field("skinUrl", &T::skinUrl, Presence::Optional),
      field("capeUrl", &T::capeUrl, Presence::Optional),
  };
};

template <>
struct Record<documents::MinecraftSkinImportPayload> {
  using T = documents::MinecraftSkinImportPayload;
  static constexpr std::string_view name = "MinecraftSkinImportPayload";
  static constexpr auto fields = std::tuple{
      field("skinPath", &T::skinPath),
      field("name", &T::name, Presence::Optional),
      field("variant", &T::variant),
  };
};

template <>
struct Record<documents::MinecraftSkinRenamePayload> {
  using T = documents::MinecraftSkinRenamePayload;
  static constexpr std::string_view name = "MinecraftSkinRenamePayload";
  static constexpr auto fields = std::tuple{
      field("skinId", &T::skinId),
      field("name", &T::name),
  };
};

template <>
struct Record<documents::MinecraftSkinDeletePayload> {
  using T = documents::MinecraftSkinDeletePayload;
  static constexpr std::string_view name = "MinecraftSkinDeletePayload";
  static constexpr auto fields = std::tuple{
      field("skinId", &T::skinId),
  };
};

template <>
struct Record<documents::MinecraftSavedSkinApplyPayload> {
  using T = documents::MinecraftSavedSkinApplyPayload;
  static constexpr std::string_view name = "MinecraftSavedSkinApplyPayload";
  static constexpr auto fields = std::tuple{
      field("skinId", &T::skinId),
  };
};

template <>
struct Record<documents::MainInstanceResetOptions> {
  using T = documents::MainInstanceResetOptions;
  static constexpr std::string_view name = "MainInstanceResetOptions";
  static constexpr auto fields = std::tuple{
      field("keepMinecraftSettings", &T::keepMinecraftSettings, Presence::Default),
      field("keepWorlds", &T::keepWorlds, Presence::Default),
      field("keepResourcePacks", &T::keepResourcePacks, Presence::Default),
      field("keepShaderPacks", &T::keepShaderPacks, Presence::Default),
      field("keepUserMods", &T::keepUserMods, Presence::Default),
      field("keepScreenshots", &T::keepScreenshots, Presence::Default),
  };
};

template <>
struct EnumNames<documents::DiscordActivityState> {
  static constexpr std::array names{std::string_view("openingLauncher"), std::string_view("preparingLauncher"),
                                    std::string_view("inLauncher"), std::string_view("launchingGame"),
                                    std::string_view("inGame")};
};

// From a parsed value the variant goes through parse_discord_activity_state; the
// text form and the written form are those of every closed value set.
template <>
struct Kind<documents::DiscordActivityState> {
  using E = documents::DiscordActivityState;
  static constexpr const auto& names = EnumNames<E>::names;
  static Result<E> read(TextReader& r) {
    TRY_ASSIGN(index, detail::read_variant_text(r, names.data(), names.size()));
    return static_cast<E>(index);
  }
  static Result<E> read(const Value& v) { return documents::read_discord_activity_state(v); }
  static Result<void> write(Writer& w, E e) {
    w.string(names[static_cast<std::size_t>(e)]);
    return {};
  }
};

}  // namespace quorvane::json
