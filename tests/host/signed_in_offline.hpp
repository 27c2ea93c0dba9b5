#pragma once
// A launcher started for a player who signed in before, on a machine where
// only the services a test fakes answer: the stored session of the auth
// suites' tokens, and every other remote host a loopback port where nothing
// listens (the game server's status too), so that nothing leaves the machine
// and nothing the test does not look at is waited for long.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "auth/service_answers.hpp"
#include "support/scratch.hpp"

namespace quorvane::testing::launcher {

// auth_session.json in `data_root` (made if missing), holding the stored tokens.
inline void write_signed_in_session(const std::filesystem::path& data_root) {
  namespace auth = quorvane::auth::testing;
  std::filesystem::create_directories(data_root);
  write_bytes(data_root / "auth_session.json",
              R"({"username":"Alexandrine","uuid":")" + std::string(auth::kProfileId) + R"(","access_token":")" +
                  std::string(auth::kStoredAccessToken) + R"(","minecraft_access_token":")" +
                  std::string(auth::kStoredMinecraftToken) + R"(","refresh_token":")" +
                  std::string(auth::kStoredRefreshToken) + R"("})");
}

// This process's environment, which the launcher inherits: the remote hosts
// named in `answering` at the origins given, every other one closed; restored
// at the end.
class OnlyTheseServicesAnswer {
 public:
  using Origin = std::pair<std::string_view, std::string>;
  explicit OnlyTheseServicesAnswer(std::initializer_list<Origin> answering) {
    static constexpr std::string_view kOrigins[] = {
        "QUORVANE_MICROSOFT_LOGIN_ORIGIN", "QUORVANE_XBOX_USER_AUTH_ORIGIN",   "QUORVANE_XSTS_ORIGIN",
        "QUORVANE_MINECRAFT_SERVICES_ORIGIN", "QUORVANE_CONTENT_ORIGIN",        "QUORVANE_VERSION_MANIFEST_ORIGIN",
        "QUORVANE_LIBRARIES_ORIGIN",       "QUORVANE_ASSETS_ORIGIN",           "QUORVANE_FORGE_MAVEN_ORIGIN",
        "QUORVANE_ADOPTIUM_API_ORIGIN"};
    for (const std::string_view name : kOrigins) {
      std::string origin = "http://127.0.0.1:9";
      for (const auto& [answered, at] : answering) {
        if (answered == name) origin = at;
      }
      env_.set(std::string(name).c_str(), std::move(origin));
    }
    env_.set("QUORVANE_SERVER_HOST", "127.0.0.1");
    env_.set("QUORVANE_STATUS_PORT", "9");
  }

 private:
  ScopedEnv env_;
};

}  // namespace quorvane::testing::launcher
