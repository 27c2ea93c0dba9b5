/*
 * Sends the two Xbox requests of the sign-in chain and turns each answer into a parsed record or
 * an XboxStepError. Both public calls take the same path: build the body record, write it as JSON,
 * post it through post_xbox_step, then pass the outcome through masked. They differ in address,
 * headers, log and texts. No state is kept between them, so the caller must already hold the user
 * token when it calls authorize_xsts.
 */
#include "auth/xbox.hpp"

#include <optional>

#include <fmt/format.h>

#include "auth/auth_error_text.hpp"
#include "auth/auth_http.hpp"
#include "auth/auth_log.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

// The codes exceed 2147483647, the largest signed 32-bit value, hence the 64-bit field.
struct XErrSentence {
  std::uint64_t xerr;
  std::string_view sentence;
};

// One table per step, because the same code can need different wording: 2148916233 appears in
// both. Keep codes unique within a table.
constexpr XErrSentence kUserAuthSentences[] = {
    {2148916233, "Le compte Microsoft n'a pas de profil Xbox Live."},
    {2148916238, "Le compte Xbox Live est interdit dans ce pays ou cette région."},
};
constexpr XErrSentence kXstsSentences[] = {
    {2148916233, "Le compte Microsoft n'a pas de profil Xbox Live valide."},
    {2148916235, "Le compte Xbox Live est mineur et nécessite une validation familiale."},
    {2148916236, "Le compte Xbox Live doit accepter les conditions d'utilisation."},
    {2148916237, "Le compte Xbox Live est suspendu ou indisponible."},
};

// The texts of one step when it cannot be sent, read or understood.
struct StepTexts {
  // Each text needs exactly one {} for the error detail. They are formatted through fmt::runtime,
  // so the compiler does not check them: a second placeholder would throw when the failure occurs,
  // and a missing one would silently drop the detail.
  std::string_view cannot_send;
  std::string_view cannot_read;
  std::string_view invalid_answer;
};

constexpr StepTexts kUserAuthTexts{
    "Impossible de contacter Xbox Live: {}",
    "Impossible de lire la réponse Xbox Live: {}",
    "Réponse Xbox Live invalide: {}",
};
constexpr StepTexts kXstsTexts{
    "Impossible de contacter le service XSTS: {}",
    "Impossible de lire la réponse XSTS: {}",
    "Réponse XSTS invalide: {}",
};

// A request body that could not be written: the step could not be sent.
XboxStepError cannot_send_error(const StepTexts& texts, const json::JsonError& error) {
  return XboxStepError{fmt::format(fmt::runtime(texts.cannot_send), error.display())};
}

// Checks in order: transport, status, then content. The error text is returned unmasked, so
// callers must wrap the call in masked.
std::expected<documents::XboxAuthResponse, XboxStepError> post_xbox_step(const net::HttpClient& client,
                                                                         net::HttpRequest request, XboxStep step,
                                                                         const AuthLog& log, const StepTexts& texts) {
  auto answer = send_auth_request(client, request);
  if (!answer) {
    const auto& failure = answer.error();
    const std::string_view sentence = failure.body_unreadable() ? texts.cannot_read : texts.cannot_send;
    return std::unexpected(XboxStepError{fmt::format(fmt::runtime(sentence), failure.message)});
  }
  log.status(answer->status);
  // Only this branch fills refused_status: a 401 gives 401, while a transport failure or an
  // unparsable answer leaves 0 and so does not pass for a refusal.
  if (!answer->ok()) {
    log.error_body(answer->body);
    return std::unexpected(XboxStepError{xbox_error_text(step, answer->status, answer->body), answer->status});
  }
  auto read = json::read_json_record<documents::XboxAuthResponse>(answer->body);
  if (!read) {
    log.parse_error_body(answer->body);
    return std::unexpected(XboxStepError{fmt::format(fmt::runtime(texts.invalid_answer), read.error().display())});
  }
  return std::move(*read);
}

// A refused answer's Message may echo the token it was sent.
std::expected<documents::XboxAuthResponse, XboxStepError> masked(
    std::expected<documents::XboxAuthResponse, XboxStepError> outcome, std::span<const std::string> secrets) {
  // Only the text is replaced, so refused_status survives. A success passes through untouched,
  // since its tokens are what the caller needs.
  if (!outcome) outcome.error().text = redaction::mask_secret_values(outcome.error().text, secrets);
  return outcome;
}

}  // namespace

documents::XboxUserAuthRequest xbox_user_auth_request(std::string_view microsoft_access_token) {
  documents::XboxUserAuthRequest request;
  request.properties.SiteName = std::string(kXboxUserAuthHost);
  // The ticket is the token behind a "d=" prefix: "abc" is sent as "d=abc".
  request.properties.RpsTicket = fmt::format("d={}", microsoft_access_token);
  request.relyingParty = std::string(kXboxLiveRelyingParty);
  return request;
}

documents::XstsAuthorizeRequest xsts_authorize_request(std::string user_token) {
  documents::XstsAuthorizeRequest request;
  request.properties.UserTokens.push_back(std::move(user_token));
  request.relyingParty = std::string(kMinecraftServicesRelyingParty);
  return request;
}

std::string xbox_error_text(XboxStep step, std::uint16_t status, std::string_view body) {
  auto answer = json::read_json_record<documents::XboxErrorResponse>(body);
  // A body that does not parse contributes nothing to the text; only the status is reported.
  if (!answer) return auth_http_error_text(status, std::nullopt, std::nullopt);
  if (!answer->XErr) return auth_http_error_text(status, std::nullopt, std::move(answer->Message));
  // The service's Message is the fallback, replaced below when the step's table knows the code.
  // For XSTS, 2148916233 gives the table's sentence; an unlisted 42 keeps Message, if there is
  // one, with "42" as the code.
  std::optional<std::string> sentence = std::move(answer->Message);
  // The arrays differ in length and therefore in type; the explicit span gives both branches a
  // common one.
  const std::span<const XErrSentence> table =
      step == XboxStep::UserAuthentication ? std::span<const XErrSentence>(kUserAuthSentences) : kXstsSentences;
  for (const XErrSentence& known : table) {
    if (known.xerr == *answer->XErr) sentence = std::string(known.sentence);
  }
  return auth_http_error_text(status, std::to_string(*answer->XErr), std::move(sentence));
}

std::expected<documents::XboxAuthResponse, XboxStepError> authenticate_xbox_user(
    const net::HttpClient& client, const settings::Settings& settings, std::string_view microsoft_access_token,
    std::span<const std::string> secrets) {
  TRY_ASSIGN(body, json::write_json_compact(xbox_user_auth_request(microsoft_access_token)),
             [](const json::JsonError& error) { return cannot_send_error(kUserAuthTexts, error); });
  auto request = net::json_post_request(settings.xbox_user_auth_origin + "/user/authenticate", std::move(body),
                                        {accept_json_header(), {"x-xbl-contract-version", "1"}});
  // `secrets` goes in twice because the log and the returned text are masked separately.
  return masked(post_xbox_step(client, std::move(request), XboxStep::UserAuthentication, AuthLog::xbox_live(secrets),
                               kUserAuthTexts),
                secrets);
}

// `user_token` is not added to `secrets` here: the caller must list it there for it to be masked
// too.
std::expected<documents::XboxAuthResponse, XboxStepError> authorize_xsts(const net::HttpClient& client,
                                                                         const settings::Settings& settings,
                                                                         std::string user_token,
                                                                         std::span<const std::string> secrets) {
  TRY_ASSIGN(body, json::write_json_compact(xsts_authorize_request(std::move(user_token))),
             [](const json::JsonError& error) { return cannot_send_error(kXstsTexts, error); });
  auto request =
      net::json_post_request(settings.xsts_origin + "/xsts/authorize", std::move(body), {accept_json_header()});
  return masked(post_xbox_step(client, std::move(request), XboxStep::XstsAuthorization,
                               AuthLog::flow("xsts_authorize", secrets), kXstsTexts),
                secrets);
}

}  // namespace quorvane::auth
