#pragma once
// Xbox Live user authentication and XSTS authorization: the first two steps of
// the chain from a Microsoft access token to a Minecraft identity.

#include <cstdint>
#include <span>
#include <expected>
#include <string>
#include <string_view>

#include "documents/remote.hpp"
#include "net/http_client.hpp"
#include "settings/settings.hpp"

namespace quorvane::auth {

// The public names the request bodies carry; the origin settings only move
// where the requests go, so a test sends the same bodies as a player.
inline constexpr std::string_view kXboxUserAuthHost = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftServicesRelyingParty = "rp://api.minecraftservices.com/";

documents::XboxUserAuthRequest xbox_user_auth_request(std::string_view microsoft_access_token);
documents::XstsAuthorizeRequest xsts_authorize_request(std::string user_token);

// A failed step: its French text, and for the user authentication the status
// of a refusal, so that a renewal can tell a refused Microsoft token.
struct XboxStepError {
  std::string text;
  std::uint16_t refused_status = 0;  // 0 unless the service answered with a refusal
};

// POST /user/authenticate with "x-xbl-contract-version: 1"; writes the
// "[xbox-live]" lines. `secrets`: the token values the chain knows, the
// Microsoft access token among them; they are masked in the logged body and
// in the failure's text.
std::expected<documents::XboxAuthResponse, XboxStepError> authenticate_xbox_user(
    const net::HttpClient& client, const settings::Settings& settings, std::string_view microsoft_access_token,
    std::span<const std::string> secrets);

// POST /xsts/authorize; writes the "[auth-flow:xsts_authorize]" lines.
// `secrets` as above.
std::expected<documents::XboxAuthResponse, XboxStepError> authorize_xsts(const net::HttpClient& client,
                                                                         const settings::Settings& settings,
                                                                         std::string user_token,
                                                                         std::span<const std::string> secrets);

enum class XboxStep { UserAuthentication, XstsAuthorization };

// The text of a refused Xbox answer: the step's sentence for a known XErr,
// else the answer's Message, with the XErr in decimal as the code.
std::string xbox_error_text(XboxStep step, std::uint16_t status, std::string_view body);

}  // namespace quorvane::auth
