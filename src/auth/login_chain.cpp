/*
 * Trades a Microsoft access token for a Minecraft profile in four dependent requests, each built
 * from what the one before it returned. The first failure ends the chain. All steps read one
 * growing list of secrets, so a new token must join it before the next request goes out.
 */
#include "auth/login_chain.hpp"

#include "auth/xbox.hpp"
#include "redaction/redaction.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

bool refuses_the_token(std::uint16_t status) { return status == 400 || status == 401 || status == 403; }

// This is the step that sends the Microsoft token, so its 400, 401 or 403 sets the flag, while a
// 500 leaves it false.
LoginChainError from_user_authentication(XboxStepError&& error) {
  return {std::move(error.text), refuses_the_token(error.refused_status)};
}
LoginChainError from_step(XboxStepError&& error) { return {std::move(error.text)}; }
LoginChainError from_text(std::string&& text) { return {std::move(text)}; }

}  // namespace

std::expected<MinecraftProfileSummary, LoginChainError> run_xbox_minecraft_login(const Services& services,
                                                                                 std::string microsoft_access_token) {
  const net::HttpClient client = services.http();
  const settings::Settings& settings = services.settings;
  // Every token the chain has sent or received so far: no answer may echo one
  // into a log line or a text for the page.
  redaction::SecretValues secrets;
  redaction::add_secret_value(secrets, microsoft_access_token);

  TRY_ASSIGN(user, authenticate_xbox_user(client, settings, microsoft_access_token, secrets), from_user_authentication);
  // Calling front() on an empty list would be undefined behaviour.
  if (user.DisplayClaims.xui.empty()) {
    return std::unexpected(LoginChainError{"Xbox Live n'a retourné aucun identifiant utilisateur."});
  }
  std::string user_hash = user.DisplayClaims.xui.front().uhs;
  // Recorded before the token is moved into the XSTS request below.
  redaction::add_secret_value(secrets, user.Token);
  redaction::add_secret_value(secrets, user_hash);

  TRY_ASSIGN(xsts, authorize_xsts(client, settings, std::move(user.Token), secrets), from_step);
  // The XSTS hash takes precedence; without one, the hash from user authentication stays in use.
  if (!xsts.DisplayClaims.xui.empty()) user_hash = xsts.DisplayClaims.xui.front().uhs;
  redaction::add_secret_value(secrets, xsts.Token);
  redaction::add_secret_value(secrets, user_hash);

  TRY_ASSIGN(minecraft_token, login_with_xbox(client, settings, user_hash, xsts.Token, secrets), from_text);
  redaction::add_secret_value(secrets, minecraft_token);
  TRY_ASSIGN(profile, fetch_minecraft_profile(client, settings, minecraft_token, secrets), from_text);
  return find_active_texture(std::move(profile), std::move(minecraft_token));
}

}  // namespace quorvane::auth
