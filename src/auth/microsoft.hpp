#pragma once
// The Microsoft account token endpoint: the authorization-code grant that
// ends a sign-in and the refresh-token grant that renews a session. Both are
// form POSTs without a launcher User-Agent.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "documents/command_arguments.hpp"
#include "documents/remote.hpp"
#include "services/services.hpp"

namespace quorvane::auth {

// The desktop redirect address: where the login page sends its answer, and the
// `redirect_uri` of the refresh grant. It names the public login host whatever
// the login origin setting says, since the page is sent back there and that
// address is never loaded.
inline constexpr std::string_view kMicrosoftDesktopRedirectUrl = "https://login.live.com/oauth20_desktop.srf";
inline constexpr std::string_view kMicrosoftTokenPath = "/oauth20_token.srf";

// The lifetime of an access token whose refresh answer names none: the one
// the endpoint gives its tokens. Without it the renewed session would keep its
// old, past expiry and every start would spend the refresh token again.
inline constexpr std::uint64_t kDefaultAccessTokenLifetimeSeconds = 3600;

// The authorization-code grant with the page's payload, fields in the order
// client_id, grant_type, code, redirect_uri, code_verifier, scope.
std::expected<documents::MicrosoftTokenResponse, std::string> exchange_microsoft_code(
    const Services& services, const documents::MicrosoftCodeExchangePayload& payload);

// The refresh-token grant, fields in the order client_id, grant_type,
// redirect_uri, refresh_token. An answer without `expires_in` gets
// kDefaultAccessTokenLifetimeSeconds.
std::expected<documents::MicrosoftTokenResponse, std::string> refresh_microsoft_token(const Services& services,
                                                                                      std::string_view refresh_token);

}  // namespace quorvane::auth
