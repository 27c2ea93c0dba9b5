/*
 * Runs both Microsoft token grants through one shared POST routine. Each public function builds
 * its form, collects the secret values it sends, and passes the outcome through masking, so an
 * error text that echoes one of them is masked before it is returned. The set of sentences handed
 * to the routine decides how a failure is worded.
 */
#include "auth/microsoft.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "auth/auth_error_text.hpp"
#include "auth/auth_http.hpp"
#include "auth/auth_log.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// The sentences of one grant; the refresh's are written without accents.
struct GrantTexts {
  // This text and invalid_answer are format strings resolved at run time, so their placeholders
  // are not checked at compile time: each must keep a single {} for the error message.
  std::string_view network_failure;
  std::string_view invalid_answer;
  std::string_view fallback_code;
};

constexpr GrantTexts kExchangeTexts{
    "Échec réseau pendant l'échange OAuth: {}",
    "Réponse token Microsoft invalide: {}",
    "token_exchange_failed",
};
constexpr GrantTexts kRefreshTexts{
    "Echec reseau pendant le rafraichissement OAuth Microsoft: {}",
    "Reponse de rafraichissement Microsoft invalide: {}",
    "token_refresh_failed",
};

// An unreadable body gives the fallback code and no description, so the text opens with the plain
// status sentence. Once the body reads as an error record, its own fields are passed on and the
// fallback code is not used.
std::string refused_grant_text(std::uint16_t status, std::string_view body, const GrantTexts& texts) {
  auto answer = json::read_json_record<documents::MicrosoftErrorResponse>(body);
  if (!answer) return auth_http_error_text(status, std::string(texts.fallback_code), std::nullopt);
  return auth_http_error_text(status, std::move(answer->error), std::move(answer->error_description));
}

std::expected<documents::MicrosoftTokenResponse, std::string> post_grant(const Services& services, const Form& form,
                                                                         const GrantTexts& texts) {
  const net::HttpClient client = services.http();
  const auto request =
      net::form_post_request(services.settings.microsoft_login_origin + std::string(kMicrosoftTokenPath), form);
  auto answer = send_auth_request(client, request);
  if (!answer) {
    // Without a status no usable answer head arrived, so the text is the network failure. With
    // one, a 200 whose body could not be read counts as an invalid answer, and any other status is
    // worded as a refusal.
    const AuthSendFailure& failure = answer.error();
    if (!failure.body_unreadable()) return std::unexpected(fmt::format(fmt::runtime(texts.network_failure), failure.message));
    const std::uint16_t status = *failure.status;
    if (status >= 200 && status <= 299) {
      return std::unexpected(fmt::format(fmt::runtime(texts.invalid_answer), failure.message));
    }
    return std::unexpected(auth_http_error_text(status, std::string(texts.fallback_code), std::nullopt));
  }
  if (!answer->ok()) return std::unexpected(refused_grant_text(answer->status, answer->body, texts));
  TRY_ASSIGN(tokens, json::read_json_record<documents::MicrosoftTokenResponse>(answer->body),
             [&](const json::JsonError& error) { return fmt::format(fmt::runtime(texts.invalid_answer), error.display()); });
  return tokens;
}

}  // namespace

std::expected<documents::MicrosoftTokenResponse, std::string> exchange_microsoft_code(
    const Services& services, const documents::MicrosoftCodeExchangePayload& payload) {
  // The client id comes from the page's payload here, whereas the refresh grant takes it from the
  // settings.
  const Form form{
      {"client_id", payload.clientId},         {"grant_type", "authorization_code"},
      {"code", payload.code},                  {"redirect_uri", payload.redirectUri},
      {"code_verifier", payload.codeVerifier}, {"scope", payload.scope},
  };
  redaction::SecretValues secrets;
  redaction::add_secret_value(secrets, payload.code);
  redaction::add_secret_value(secrets, payload.codeVerifier);
  // A refused grant may echo what it was sent in its description.
  return mask_failure_text(post_grant(services, form, kExchangeTexts), secrets);
}

std::expected<documents::MicrosoftTokenResponse, std::string> refresh_microsoft_token(const Services& services,
                                                                                      std::string_view refresh_token) {
  const Form form{
      {"client_id", services.settings.microsoft_client_id},
      {"grant_type", "refresh_token"},
      {"redirect_uri", std::string(kMicrosoftDesktopRedirectUrl)},
      {"refresh_token", std::string(refresh_token)},
  };
  redaction::SecretValues secrets;
  redaction::add_secret_value(secrets, refresh_token);
  auto tokens = mask_failure_text(post_grant(services, form, kRefreshTexts), secrets);
  // The outcome is tested first, because reaching into a failed one would be undefined behaviour.
  if (tokens && !tokens->expires_in) tokens->expires_in = kDefaultAccessTokenLifetimeSeconds;
  return tokens;
}

}  // namespace quorvane::auth
