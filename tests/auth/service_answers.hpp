#pragma once
// The secrets the fake Microsoft, Xbox Live, XSTS and Minecraft services hand
// out, and their answers to a signed-in player: shared by the auth suites and
// by everything that signs a player in against loopback fakes.

#include <array>
#include <string>
#include <string_view>

namespace quorvane::auth::testing {

// Every secret the fakes hand out or the tests store. Each is a run of more
// than 20 token characters, as real tokens are.
inline constexpr std::string_view kAuthorizationCode = "M.C507_fake-authorization-code-0001";
inline constexpr std::string_view kCodeVerifier = "fake-pkce-verifier-abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kMicrosoftAccessToken = "EwBgA+fake/microsoft-access-token-0001=";
inline constexpr std::string_view kMicrosoftRefreshToken = "M.C507_BAY.fake-microsoft-refresh-0001!";
inline constexpr std::string_view kStoredAccessToken = "EwBgA+fake/stored-access-token-0002=";
inline constexpr std::string_view kStoredRefreshToken = "M.C507_BAY.fake-stored-refresh-0002!";
inline constexpr std::string_view kStoredMinecraftToken = "eyJhbGciOi.fake-stored-minecraft-0002";
inline constexpr std::string_view kXboxUserToken = "eyJlbmMiOi.fake-xbox-user-token-0001";
inline constexpr std::string_view kXstsToken = "eyJlbmMiOi.fake-xsts-token-00000001";
inline constexpr std::string_view kMinecraftAccessToken = "eyJraWQiOi.fake-minecraft-access-0001";

inline constexpr std::array<std::string_view, 10> kAllFakeTokens{
    kAuthorizationCode, kCodeVerifier,         kMicrosoftAccessToken, kMicrosoftRefreshToken, kStoredAccessToken,
    kStoredRefreshToken, kStoredMinecraftToken, kXboxUserToken,        kXstsToken,             kMinecraftAccessToken,
};

inline constexpr std::string_view kUserHash = "2535405290989145";
inline constexpr std::string_view kProfileId = "069a79f444e94726a5befca90e38aaf5";

// Answers of a signed-in player's services.
inline std::string microsoft_token_answer(std::string_view access = kMicrosoftAccessToken,
                                          std::string_view refresh = kMicrosoftRefreshToken) {
  return std::string(R"({"token_type":"bearer","expires_in":3600,"scope":"XboxLive.signin offline_access",)") +
         R"("access_token":")" + std::string(access) + R"(","refresh_token":")" + std::string(refresh) +
         R"(","user_id":"fake-user"})";
}
inline std::string xbox_answer(std::string_view token, std::string_view uhs = kUserHash) {
  return R"({"IssueInstant":"2024-01-01T00:00:00.0000000Z","NotAfter":"2024-01-15T00:00:00.0000000Z","Token":")" +
         std::string(token) + R"(","DisplayClaims":{"xui":[{"uhs":")" + std::string(uhs) + R"("}]}})";
}
inline std::string minecraft_login_answer() {
  return R"({"username":"fake-guid","roles":[],"access_token":")" + std::string(kMinecraftAccessToken) +
         R"(","token_type":"Bearer","expires_in":86400})";
}
inline std::string profile_answer(std::string_view name = "Steve", std::string_view id = kProfileId) {
  return R"({"id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","skins":[{"id":"s1","state":"ACTIVE","url":"http://textures.minecraft.net/texture/abc","variant":"CLASSIC"}],)"
         R"("capes":[{"id":"c1","state":"ACTIVE","url":"http://textures.minecraft.net/texture/cape"}]})";
}

// What the Minecraft services answer (with a 503) while they are down: long
// enough for the launcher's page to fold it behind its details toggle.
inline std::string minecraft_outage_answer() {
  return R"({"error":"ServiceUnavailable","errorMessage":"Les services Minecraft sont en maintenance. La connexion des )"
         R"(comptes est suspendue pendant la mise à jour des serveurs d'authentification ; réessaie dans quelques )"
         R"(minutes. Les parties en cours ne sont pas touchées, et les nouvelles connexions reprendront dès la fin de )"
         R"(l'opération."})";
}

}  // namespace quorvane::auth::testing
