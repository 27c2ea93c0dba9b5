#pragma once
// The Minecraft services: the login with an Xbox identity, and the player's
// Java profile with its active skin and cape.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "documents/json/record.hpp"
#include "documents/remote.hpp"
#include "net/http_client.hpp"
#include "settings/settings.hpp"

namespace quorvane::auth {

// The public texture server; its plain-http URLs are upgraded to https.
inline constexpr std::string_view kTextureHost = "textures.minecraft.net";

// The launcher's view of a Java profile. Its JSON form (id, name, skinUrl,
// capeUrl, absent URLs as null) never holds the access token.
struct MinecraftProfileSummary {
  std::string id;
  std::string name;
  std::string minecraftAccessToken;  // the token the profile was read with
  std::optional<std::string> skinUrl;
  std::optional<std::string> capeUrl;
  friend bool operator==(const MinecraftProfileSummary&, const MinecraftProfileSummary&) = default;
};

// POST /authentication/login_with_xbox with "XBL3.0 x={user hash};{XSTS
// token}"; answers the Minecraft access token. Writes the
// "[auth-flow:minecraft_login_with_xbox]" lines. `secrets`: the token values
// the flow knows, the ones sent here among them; they are masked in the
// logged body and in the failure's text.
std::expected<std::string, std::string> login_with_xbox(const net::HttpClient& client,
                                                        const settings::Settings& settings,
                                                        std::string_view user_hash, std::string_view xsts_token,
                                                        std::span<const std::string> secrets);

// GET /minecraft/profile with the token as a bearer token. Writes the
// "[auth-flow:minecraft_profile]" lines. `secrets` as above.
std::expected<documents::MinecraftProfileApiResponse, std::string> fetch_minecraft_profile(
    const net::HttpClient& client, const settings::Settings& settings, std::string_view minecraft_access_token,
    std::span<const std::string> secrets);

// The summary of a profile: the first "ACTIVE" skin and cape (an entry without
// a state counts as active), else the first entry, URLs upgraded to https.
MinecraftProfileSummary find_active_texture(documents::MinecraftProfileApiResponse profile,
                                            std::string minecraft_access_token);

// Every "http://textures.minecraft.net/" in the text becomes
// "https://textures.minecraft.net/".
std::string normalize_texture_url(std::string_view url);

}  // namespace quorvane::auth

namespace quorvane::json {

template <>
struct Record<auth::MinecraftProfileSummary> {
  using T = auth::MinecraftProfileSummary;
  static constexpr std::string_view name = "MinecraftProfileSummary";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("skinUrl", &T::skinUrl, Presence::Optional),
      field("capeUrl", &T::capeUrl, Presence::Optional),
  };
};

}  // namespace quorvane::json
