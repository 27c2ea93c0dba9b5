/*
 * Puts a library skin on the player's Minecraft profile and brings the local records in line with
 * it. The session, the skin entry, the token and the file are settled first, so a refusal there
 * leaves the profile untouched. Then the PNG is uploaded, the profile is read back into the stored
 * session, and the skin is marked active in the library. The upload is the turning point: an error
 * returned after it does not mean that the skin stayed the same.
 */
#include "skins/skin_upload.hpp"

#include <array>

#include <fmt/format.h>

#include "auth/auth_error_text.hpp"
#include "auth/auth_http.hpp"
#include "auth/auth_log.hpp"
#include "auth/stored_session.hpp"
#include "documents/unicode_text.hpp"
#include "result/try.hpp"
#include "skins/skin_files.hpp"

namespace quorvane::skins {
namespace {

namespace fs = std::filesystem;
using documents::MinecraftSkinVariant;

// The sentence for a 401, where the player has to sign in again. The other statuses have none of
// their own here.
constexpr std::array<auth::StatusMessage, 1> kSkinChangeStatusMessages{{
    {401, "Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez."},
}};

// The failure text returned here is not masked yet, so callers go through upload_skin. The file is
// taken by value so that its bytes, up to 512 KiB, can be moved into the request.
std::expected<void, std::string> send_skin(const net::HttpClient& client, const settings::Settings& settings,
                                           const std::string& minecraft_token, MinecraftSkinVariant variant,
                                           SkinSourceFile file, std::span<const std::string> secrets) {
  std::vector<net::MultipartPart> parts;
  // The model travels as a plain text part, with neither a file name nor a content type.
  parts.push_back({"variant", std::string(json::enum_name(variant)), std::nullopt, std::nullopt});
  parts.push_back({"file", std::move(file.bytes), std::move(file.file_name), std::string("image/png")});
  const auto request =
      net::multipart_post_request(settings.minecraft_services_origin + "/minecraft/profile/skins", std::move(parts),
                                  {{"Authorization", fmt::format("Bearer {}", minecraft_token)}});

  auto answer = auth::send_auth_request(client, request);
  if (!answer) {
    const auto& failure = answer.error();
    // An unreadable answer has its own sentence, because the services were reached and may already
    // have changed the skin.
    if (failure.body_unreadable()) {
      return std::unexpected(fmt::format(
          "Impossible de lire la reponse Minecraft Services apres changement de skin: {}", failure.message));
    }
    return std::unexpected(
        fmt::format("Impossible de contacter Minecraft Services pour changer le skin: {}", failure.message));
  }
  // The status is logged for accepted and refused uploads alike, the body only for a refusal and
  // together with the secrets.
  auth::log_auth_status(kSkinChangeFlow, answer->status);
  if (!answer->ok()) {
    auth::log_auth_error_body(kSkinChangeFlow, answer->body, secrets);
    return std::unexpected(auth::minecraft_services_error_text(answer->status, answer->body,
                                                               "minecraft_skin_change_failed",
                                                               kSkinChangeStatusMessages,
                                                               "Minecraft Services a refuse le changement de skin."));
  }
  return {};
}

// Sends the file and its model; answers nothing on a 2xx answer, else the
// French text of the failure, the token masked in it (a refusal may echo it).
std::expected<void, std::string> upload_skin(const net::HttpClient& client, const settings::Settings& settings,
                                             const std::string& minecraft_token, MinecraftSkinVariant variant,
                                             SkinSourceFile file) {
  // One list serves both the log inside send_skin and the mask around its result. It has to
  // outlive the call, since send_skin only holds a span over it.
  const redaction::SecretValues secrets{minecraft_token};
  return auth::mask_failure_text(send_skin(client, settings, minecraft_token, variant, std::move(file), secrets),
                                 secrets);
}

// The profile read back after the upload, and its names and textures recorded
// in the session as it stands now. The services have changed the skin by
// then, so a session file held by another launcher does not make it a
// failure: the profile is kept in this launcher until the file takes it.
std::expected<auth::MinecraftProfileSummary, std::string> record_new_profile(const Services& services,
                                                                             const storage::LauncherPaths& paths,
                                                                             const net::HttpClient& client,
                                                                             const std::string& minecraft_token) {
  // If the profile cannot be read back, this returns before the session is touched.
  TRY_ASSIGN(profile, auth::fetch_minecraft_profile(client, services.settings, minecraft_token,
                                                    redaction::SecretValues{minecraft_token}));
  auth::MinecraftProfileSummary summary = auth::find_active_texture(std::move(profile), minecraft_token);
  // The change is passed as a function that sets four fields of the session it is given. Writing
  // back the copy read before the upload could undo what has changed in it since.
  TRY(auth::record_remote_session_change(services, paths, [&](documents::StoredAuthSession& session) {
    session.username = summary.name;
    session.uuid = summary.id;
    session.skin_url = summary.skinUrl;
    session.cape_url = summary.capeUrl;
  }));
  return summary;
}

}  // namespace

std::expected<SkinApplyResult, std::string> apply_saved_minecraft_skin(
    const Services& services, const documents::MinecraftSavedSkinApplyPayload& payload) {
  TRY_ASSIGN(paths, auth::resolve_auth_paths(services));
  auto session = auth::read_current_auth_session(services, paths);
  if (!session) return std::unexpected(std::string(auth::kNoStoredSessionText));
  // This runs the repairing load, so the entry is known to be in the stored index when
  // set_active_library_skin looks for it further down.
  TRY_ASSIGN(skin, find_saved_skin(paths, payload.skinId, services.clock));
  const net::HttpClient client = services.http();
  const std::string token = session->minecraft_access_token;
  // A stored token of nothing but white space counts as none and is caught before a request is
  // made.
  if (documents::trim_unicode_white_space(token).empty()) {
    return std::unexpected(
        "Aucun token Minecraft valide n'est disponible. Reconnectez-vous avant de changer de skin.");
  }
  // The load has already checked this file but kept no bytes. It is checked again here, so what is
  // uploaded is exactly what passed.
  TRY_ASSIGN(file, validate_skin_source_file(skin.filePath));
  TRY(upload_skin(client, services.settings, token, skin.variant, std::move(file)));

  // The profile has changed from here on.
  auto profile = record_new_profile(services, paths, client, token);
  // The skin is marked active before the profile's result is looked at. Returning early on a
  // failed read-back would leave the library naming the previous skin although the upload went
  // through.
  auto library = set_active_library_skin(paths, skin.id, services.clock);
  // When both steps fail, the profile's error is the one reported.
  if (!profile) return std::unexpected(std::move(profile.error()));
  if (!library) return std::unexpected(std::move(library.error()));
  return SkinApplyResult{std::move(*profile), std::move(*library)};
}

}  // namespace quorvane::skins
