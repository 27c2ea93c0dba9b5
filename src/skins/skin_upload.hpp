#pragma once
// Puts a skin of the library on the player's Minecraft profile: the upload
// with the stored session's Minecraft token, the profile read back, the
// session's profile fields and the library's active skin.

#include <expected>
#include <string>

#include "auth/minecraft_services.hpp"
#include "documents/command_arguments.hpp"
#include "documents/json/record.hpp"
#include "services/services.hpp"
#include "skins/skin_library.hpp"

namespace quorvane::skins {

// The reply: the profile after the upload and the library with the skin active.
struct SkinApplyResult {
  auth::MinecraftProfileSummary profile;
  SkinLibrarySummary library;
  friend bool operator==(const SkinApplyResult&, const SkinApplyResult&) = default;
};

inline constexpr std::string_view kSkinChangeFlow = "minecraft_skin_change";

// Once the services accepted the file the profile has changed, whatever
// follows: the skin is then always marked active, even when the profile
// cannot be read back (whose error is the reply). The session is re-read
// under its lock after the exchange and only its profile fields change, so a
// renewal made meanwhile (a rotated refresh token) is kept; a session file
// that another launcher holds longer than a remote result's record waits, or
// that cannot be written, leaves the profile kept in this launcher, and the
// skin is answered applied.
std::expected<SkinApplyResult, std::string> apply_saved_minecraft_skin(
    const Services& services, const documents::MinecraftSavedSkinApplyPayload& payload);

}  // namespace quorvane::skins

namespace quorvane::json {

template <>
struct Record<skins::SkinApplyResult> {
  using T = skins::SkinApplyResult;
  static constexpr std::string_view name = "SkinApplyResult";
  static constexpr auto fields = std::tuple{
      field("profile", &T::profile),
      field("library", &T::library),
  };
};

}  // namespace quorvane::json
