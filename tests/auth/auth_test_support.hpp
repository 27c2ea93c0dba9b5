#pragma once
// Fake Microsoft, Xbox Live, XSTS and Minecraft services on 127.0.0.1, the
// services record pointed at them, and a fixture that holds every test to the
// rule that no token ever reaches a log line, a reply or an error text.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auth/stored_session.hpp"
#include "documents/json/record.hpp"
#include "fakes/fake_http_server.hpp"
#include "services/services.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::auth::testing {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
namespace fs = std::filesystem;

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
inline std::string profile_answer(std::string_view name = "Steve") {
  return R"({"id":")" + std::string(kProfileId) + R"(","name":")" + std::string(name) +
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

// Permission bits of a path (links not followed).
inline unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The four services, a data folder and a clock the test sets.
class AuthFakes {
 public:
  FakeHttpServer microsoft;
  FakeHttpServer xbox;
  FakeHttpServer xsts;
  FakeHttpServer minecraft;
  TempFolder data{"qv-auth"};
  std::shared_ptr<std::uint64_t> now_millis = std::make_shared<std::uint64_t>(1'700'000'000'000);

  Services services() const {
    Services s = quorvane::testing::services_in(data.path());
    s.settings.microsoft_login_origin = microsoft.origin();
    s.settings.microsoft_client_id = "fake-client-id";
    s.settings.xbox_user_auth_origin = xbox.origin();
    s.settings.xsts_origin = xsts.origin();
    s.settings.minecraft_services_origin = minecraft.origin();
    // Time limits far above any answer of the fakes, even under a sanitizer
    // on a busy machine: no test here is about a time-out.
    s.http = [] {
      return net::build_http_client(net::HttpClientSettings{std::chrono::seconds(30), std::chrono::seconds(30), {}});
    };
    s.clock = [now = now_millis] {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(*now));
    };
    return s;
  }

  storage::LauncherPaths paths() const { return storage::launcher_paths_under(data.path()); }

  // Every step of the chain answers 200.
  void script_chain() {
    xbox.script("POST", "/user/authenticate", {FakeResponse::json(xbox_answer(kXboxUserToken))});
    xsts.script("POST", "/xsts/authorize", {FakeResponse::json(xbox_answer(kXstsToken))});
    minecraft.script("POST", "/authentication/login_with_xbox", {FakeResponse::json(minecraft_login_answer())});
    minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer())});
  }
  void script_token_endpoint(std::vector<FakeResponse> answers) {
    microsoft.script("POST", "/oauth20_token.srf", std::move(answers));
  }

  // Writes a session file directly, as an earlier run left it.
  void store(const StoredAuthSession& session) const {
    fs::create_directories(paths().root);
    write_bytes(paths().authSessionFile, json::write_json_pretty(session).value());
  }
  std::string stored_bytes() const { return read_bytes(paths().authSessionFile); }
};

// A session stored by an earlier sign-in.
inline StoredAuthSession stored_session(std::optional<std::uint64_t> expires_at) {
  StoredAuthSession s;
  s.username = "OldName";
  s.uuid = std::string(kProfileId);
  s.access_token = std::string(kStoredAccessToken);
  s.minecraft_access_token = std::string(kStoredMinecraftToken);
  s.refresh_token = std::string(kStoredRefreshToken);
  s.expires_at = expires_at;
  s.token_type = "bearer";
  s.skin_url = "https://textures.minecraft.net/texture/old";
  return s;
}

// Captures the standard error stream for the whole test and, at its end,
// checks it and every text the test showed it (replies, error texts) for the
// suite's fake tokens.
class NoTokenLeakTest : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::internal::CaptureStderr(); }
  void TearDown() override {
    logged_ += ::testing::internal::GetCapturedStderr();
    for (std::string_view token : kAllFakeTokens) {
      EXPECT_EQ(logged_.find(token), std::string::npos) << "a token reached the log: " << token;
      for (const std::string& text : shown_) {
        EXPECT_EQ(text.find(token), std::string::npos) << "a token reached a reply or error: " << text;
      }
    }
  }

  // The lines written since the last call.
  std::string take_stderr() {
    std::string lines = ::testing::internal::GetCapturedStderr();
    logged_ += lines;
    ::testing::internal::CaptureStderr();
    return lines;
  }

  // Records what reaches the page: the reply's JSON or the error text.
  template <class T>
  const std::expected<T, std::string>& shown(const std::expected<T, std::string>& result) {
    if (result) {
      if constexpr (!std::is_void_v<T>) shown_.push_back(json::write_json_compact(*result).value_or("?"));
    } else {
      shown_.push_back(result.error());
    }
    return result;
  }

 private:
  std::string logged_;
  std::vector<std::string> shown_;
};

}  // namespace quorvane::auth::testing
