/*
 * Logs in to the Minecraft services and reads the player's profile, then reduces that profile to a
 * summary. Both requests follow the same path: send, log the status, log and word a refusal, then
 * parse the body. The inner functions do this work, and the public ones wrap them so that each
 * failure text is masked in one place. The login's token feeds the profile request, and both the
 * profile and the token end up in the summary.
 */
#include "auth/minecraft_services.hpp"

#include <fmt/format.h>

#include "auth/auth_error_text.hpp"
#include "auth/auth_http.hpp"
#include "auth/auth_log.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

constexpr std::string_view kLoginFlow = "minecraft_login_with_xbox";
constexpr std::string_view kProfileFlow = "minecraft_profile";

// Sentences for the profile request alone; the login passes an empty table and relies on the
// answer's explanation or its default sentence.
constexpr StatusMessage kProfileStatusMessages[] = {
    {401, "Le token Minecraft est invalide ou expiré."},
    {404, "Le compte Microsoft est valide, mais aucun profil Minecraft Java n'est associé."},
};

// Falls back to the first entry when none qualifies: states INACTIVE, ACTIVE pick the second,
// while INACTIVE, INACTIVE pick the first. The comparison is case-sensitive, and an empty list
// gives no URL.
template <class Entry>
std::optional<std::string> chosen_texture_url(const std::vector<Entry>& entries) {
  if (entries.empty()) return std::nullopt;
  // Points into the caller's vector, which is not changed while the pointer is in use.
  const Entry* chosen = &entries.front();
  for (const Entry& entry : entries) {
    if (!entry.state || *entry.state == "ACTIVE") {
      chosen = &entry;
      break;
    }
  }
  return normalize_texture_url(chosen->url);
}

std::expected<std::string, std::string> send_login_with_xbox(const net::HttpClient& client,
                                                             const settings::Settings& settings,
                                                             std::string_view user_hash, std::string_view xsts_token,
                                                             std::span<const std::string> secrets) {
  // A hash abc and a token T give the identity string "XBL3.0 x=abc;T".
  const documents::MinecraftLoginRequest login{fmt::format("XBL3.0 x={};{}", user_hash, xsts_token), true};
  TRY_ASSIGN(body, json::write_json_compact(login), [](const json::JsonError& error) {
    return fmt::format("Impossible de contacter Minecraft Services: {}", error.display());
  });
  const auto request = net::json_post_request(settings.minecraft_services_origin + "/authentication/login_with_xbox",
                                              std::move(body), {accept_json_header()});
  auto answer = send_auth_request(client, request);
  // These failures return before the status line is logged, so a request without a usable answer
  // leaves no line from this flow.
  if (!answer) {
    const auto& failure = answer.error();
    if (failure.body_unreadable()) {
      return std::unexpected(fmt::format("Impossible de lire la réponse de connexion Minecraft: {}", failure.message));
    }
    return std::unexpected(fmt::format("Impossible de contacter Minecraft Services: {}", failure.message));
  }
  log_auth_status(kLoginFlow, answer->status);
  if (!answer->ok()) {
    log_auth_error_body(kLoginFlow, answer->body, secrets);
    return std::unexpected(minecraft_services_error_text(answer->status, answer->body, "minecraft_login_failed", {},
                                                         "Échec de la connexion aux services Minecraft."));
  }
  // Reached for 2xx answers only; a body that does not match the record is logged under its own
  // label, apart from refusals.
  auto read = json::read_json_record<documents::MinecraftLoginResponse>(answer->body);
  if (!read) {
    log_auth_parse_error_body(kLoginFlow, answer->body, secrets);
    return std::unexpected(fmt::format("Réponse de connexion Minecraft invalide: {}", read.error().display()));
  }
  return std::move(read->access_token);
}

std::expected<documents::MinecraftProfileApiResponse, std::string> send_profile_request(
    const net::HttpClient& client, const settings::Settings& settings, std::string_view minecraft_access_token,
    std::span<const std::string> secrets) {
  // The token travels in the Authorization header, so it appears in neither the address nor a
  // body.
  const auto request =
      net::get_request(settings.minecraft_services_origin + "/minecraft/profile",
                       {accept_json_header(), {"Authorization", fmt::format("Bearer {}", minecraft_access_token)}});
  auto answer = send_auth_request(client, request);
  if (!answer) {
    const auto& failure = answer.error();
    if (failure.body_unreadable()) {
      return std::unexpected(fmt::format("Impossible de lire la réponse du profil Minecraft: {}", failure.message));
    }
    return std::unexpected(fmt::format("Impossible de récupérer le profil Minecraft: {}", failure.message));
  }
  log_auth_status(kProfileFlow, answer->status);
  if (!answer->ok()) {
    // The body is logged before the error text is built, so the log has the redacted answer even
    // when a fixed sentence, such as the one for 404, replaces its explanation.
    log_auth_error_body(kProfileFlow, answer->body, secrets);
    return std::unexpected(minecraft_services_error_text(answer->status, answer->body, "minecraft_profile_failed",
                                                         kProfileStatusMessages,
                                                         "Échec de la récupération du profil Minecraft."));
  }
  auto read = json::read_json_record<documents::MinecraftProfileApiResponse>(answer->body);
  if (!read) {
    log_auth_parse_error_body(kProfileFlow, answer->body, secrets);
    return std::unexpected(fmt::format("Réponse de profil Minecraft invalide: {}", read.error().display()));
  }
  return std::move(*read);
}

}  // namespace

std::expected<std::string, std::string> login_with_xbox(const net::HttpClient& client,
                                                        const settings::Settings& settings,
                                                        std::string_view user_hash, std::string_view xsts_token,
                                                        std::span<const std::string> secrets) {
  // Wrapping the whole call masks every error return of the inner function, including ones added
  // later; a successful token passes through unmasked.
  return mask_failure_text(send_login_with_xbox(client, settings, user_hash, xsts_token, secrets), secrets);
}

std::expected<documents::MinecraftProfileApiResponse, std::string> fetch_minecraft_profile(
    const net::HttpClient& client, const settings::Settings& settings, std::string_view minecraft_access_token,
    std::span<const std::string> secrets) {
  return mask_failure_text(send_profile_request(client, settings, minecraft_access_token, secrets), secrets);
}

// Takes both arguments by value so their strings can be moved out. Skins and capes are chosen
// independently, so either URL may be absent without affecting the other.
MinecraftProfileSummary find_active_texture(documents::MinecraftProfileApiResponse profile,
                                            std::string minecraft_access_token) {
  return MinecraftProfileSummary{std::move(profile.id), std::move(profile.name), std::move(minecraft_access_token),
                                 chosen_texture_url(profile.skins), chosen_texture_url(profile.capes)};
}

std::string normalize_texture_url(std::string_view url) {
  // The closing slash belongs to the pattern, so a longer host name that merely begins with the
  // texture host is not matched.
  const std::string plain = fmt::format("http://{}/", kTextureHost);
  const std::string secure = fmt::format("https://{}/", kTextureHost);
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = url.find(plain, from);
    if (at == std::string_view::npos) break;
    out.append(url.substr(from, at - from));
    out += secure;
    // Continues after the matched prefix, so replaced text is not scanned again. A match at 0
    // moves the position to 30, the length of the plain prefix.
    from = at + plain.size();
  }
  // Copies the tail after the last match, or the whole text when nothing matched. If the match
  // ended the text, the position equals its size and substr gives an empty view.
  out.append(url.substr(from));
  return out;
}

}  // namespace quorvane::auth
