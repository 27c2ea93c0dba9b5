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
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "auth/service_answers.hpp"
#include "auth/stored_session.hpp"
#include "documents/json/record.hpp"
#include "fakes/fake_http_server.hpp"
#include "net/url.hpp"
#include "services/services.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"
#include "support/wait_until.hpp"

namespace quorvane::auth::testing {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
namespace fs = std::filesystem;

// Permission bits of a path (links not followed).
inline unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Where the four fake services answer.
struct FakeServiceOrigins {
  std::string microsoft;
  std::string xbox;
  std::string xsts;
  std::string minecraft;
};

// The services record of a launcher on the data folder `data`, its remote
// services the fakes, its clock reading `now_millis`.
inline Services services_on_fakes(const fs::path& data, const FakeServiceOrigins& origins,
                                  std::shared_ptr<std::uint64_t> now_millis) {
  Services s = quorvane::testing::services_in(data);
  s.settings.microsoft_login_origin = origins.microsoft;
  s.settings.microsoft_client_id = "fake-client-id";
  s.settings.xbox_user_auth_origin = origins.xbox;
  s.settings.xsts_origin = origins.xsts;
  s.settings.minecraft_services_origin = origins.minecraft;
  // Time limits far above any answer of the fakes, even under a sanitizer
  // on a busy machine: no test here is about a time-out.
  s.http = [] {
    return net::build_http_client(net::HttpClientSettings{std::chrono::seconds(30), std::chrono::seconds(30), {}});
  };
  s.clock = [now = std::move(now_millis)] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(*now));
  };
  return s;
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

  Services services() const { return services_on_fakes(data.path(), origins(), now_millis); }

  FakeServiceOrigins origins() const { return {microsoft.origin(), xbox.origin(), xsts.origin(), minecraft.origin()}; }

  // What a second launcher process needs to reach the same data folder and
  // fakes at the test's time: read back by other_launcher_services.
  std::vector<std::string> other_launcher_arguments() const {
    return {data.path().string(), microsoft.origin(), xbox.origin(), xsts.origin(), minecraft.origin(),
            std::to_string(*now_millis)};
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

  // A token endpoint that rotates refresh tokens, as Microsoft's does: each
  // is good for one grant, whose answer carries the next one
  // (rotated_refresh_token(1), 2, …), and a spent or unknown one is refused
  // with 400 invalid_grant. The first good one is `first`; every answer
  // takes `delay`. A code grant (a sign-in) is answered with the next one,
  // and every earlier one is spent from then on.
  void script_rotating_token_endpoint(std::string first = std::string(kStoredRefreshToken),
                                      std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    struct Rotation {
      std::mutex mutex;
      std::string current;
      int issued = 0;
    };
    auto rotation = std::make_shared<Rotation>();
    rotation->current = std::move(first);
    microsoft.handle("POST", "/oauth20_token.srf", [rotation, delay](const fakes::RecordedRequest& request) {
      std::this_thread::sleep_for(delay);
      const std::lock_guard lock(rotation->mutex);
      if (!is_code_grant(request) && refresh_token_in(request) != rotation->current) {
        return FakeResponse::json(R"({"error":"invalid_grant","error_description":"The refresh token was spent."})",
                                  400);
      }
      rotation->current = rotated_refresh_token(++rotation->issued);
      return FakeResponse::json(microsoft_token_answer(kMicrosoftAccessToken, rotation->current));
    });
  }
  static std::string rotated_refresh_token(int n) {
    return std::string(kMicrosoftRefreshToken) + "-" + std::to_string(n);
  }
  // The refresh token of each refresh grant the token endpoint received, in
  // order.
  std::vector<std::string> refresh_tokens_sent() const {
    std::vector<std::string> sent;
    for (const auto& request : microsoft.requests_to("/oauth20_token.srf")) {
      if (!is_code_grant(request)) sent.push_back(refresh_token_in(request));
    }
    return sent;
  }
  static std::string refresh_token_in(const fakes::RecordedRequest& request) {
    return form_value(request, "refresh_token");
  }
  static bool is_code_grant(const fakes::RecordedRequest& request) {
    return form_value(request, "grant_type") == "authorization_code";
  }
  static std::string form_value(const fakes::RecordedRequest& request, std::string_view name) {
    for (auto& [key, value] : net::parse_form_pairs(request.body)) {
      if (key == name) return value;
    }
    return {};
  }

  // Writes a session file directly, as an earlier run left it.
  void store(const StoredAuthSession& session) const {
    fs::create_directories(paths().root);
    write_bytes(paths().authSessionFile, json::write_json_pretty(session).value());
  }
  std::string stored_bytes() const { return read_bytes(paths().authSessionFile); }
};

// The services of a second launcher process, from the arguments the test
// gave it (AuthFakes::other_launcher_arguments).
inline Services other_launcher_services(const std::vector<std::string>& arguments) {
  return services_on_fakes(arguments.at(0), {arguments.at(1), arguments.at(2), arguments.at(3), arguments.at(4)},
                           std::make_shared<std::uint64_t>(std::stoull(arguments.at(5))));
}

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

// How the failure of a session write begins.
inline constexpr std::string_view kWriteFailurePrefix = "Impossible d'écrire la session auth dans '";

// Holds the answers of one fake route until released, so a test can act while
// a renewal waits on the network.
class HeldAnswer {
 public:
  HeldAnswer(FakeHttpServer& server, std::string method, std::string path, std::string body)
      : released_(release_.get_future().share()) {
    server.handle(std::move(method), std::move(path), [body = std::move(body), released = released_](const auto&) {
      released.wait_for(std::chrono::seconds(30));
      return FakeResponse::json(body);
    });
  }
  ~HeldAnswer() { release(); }
  void release() {
    if (!released_flag_) release_.set_value();
    released_flag_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool released_flag_ = false;
};

using quorvane::testing::wait_until;

inline void wait_for_request(const FakeHttpServer& server, std::string_view path) {
  for (int waited = 0; server.requests_to(path).empty() && waited < 2000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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

  // Records what reaches the page: the reply's JSON or the error text. Tests
  // call it from the threads their commands run on too.
  template <class T>
  const std::expected<T, std::string>& shown(const std::expected<T, std::string>& result) {
    const std::lock_guard lock(shown_mutex_);
    if (result) {
      if constexpr (!std::is_void_v<T>) shown_.push_back(json::write_json_compact(*result).value_or("?"));
    } else {
      shown_.push_back(result.error());
    }
    return result;
  }

 private:
  std::string logged_;
  std::mutex shown_mutex_;
  std::vector<std::string> shown_;  // guarded by shown_mutex_
};

}  // namespace quorvane::auth::testing
