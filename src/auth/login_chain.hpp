#pragma once
// From a Microsoft access token to a Minecraft identity: Xbox Live user
// authentication, XSTS authorization, the Minecraft services login and the
// profile, one request after the other on one client. Nothing is stored here.

#include <expected>
#include <string>

#include "auth/minecraft_services.hpp"
#include "services/services.hpp"

namespace quorvane::auth {

struct LoginChainError {
  std::string text;  // the French text for the page
  // Xbox Live refused the Microsoft access token itself (400, 401 or 403 from
  // the user authentication): a revoked or expired token that only a refresh
  // grant can replace.
  bool microsoft_token_refused = false;
};

std::expected<MinecraftProfileSummary, LoginChainError> run_xbox_minecraft_login(const Services& services,
                                                                                 std::string microsoft_access_token);

}  // namespace quorvane::auth
