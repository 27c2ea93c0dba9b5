// The session commands against fake Microsoft, Xbox Live, XSTS and Minecraft
// services: sign-in, renewal, the fallbacks, legacy import, and what stays on
// disk when a step fails.

#include "auth/auth_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/microsoft.hpp"
#include "auth/session_holders.hpp"
#include "auth_test_support.hpp"
#include "net/url.hpp"
#include "support/full_disk.hpp"
#include "support/other_launcher.hpp"

namespace quorvane::auth {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint64_t kNow = 1'700'000'000'000;

// The Microsoft access token that the index-th user authentication carried.
std::string rps_ticket_sent(AuthFakes& fakes, std::size_t index) {
  const std::string body = fakes.xbox.requests_to("/user/authenticate").at(index).body;
  const auto start = body.find("\"RpsTicket\":\"d=") + 15;
  return body.substr(start, body.find('"', start) - start);
}

documents::MicrosoftCodeExchangePayload exchange_payload() {
  return {"page-client-id", std::string(kAuthorizationCode), std::string(kMicrosoftDesktopRedirectUrl),
          std::string(kCodeVerifier), "XboxLive.signin offline_access"};
}

class SessionCommandsTest : public NoTokenLeakTest {
 protected:
  void SetUp() override {
    NoTokenLeakTest::SetUp();
    *fakes.now_millis = kNow;
  }
  std::vector<std::pair<std::string, std::string>> token_form(std::size_t index = 0) {
    return net::parse_form_pairs(fakes.microsoft.requests_to("/oauth20_token.srf").at(index).body);
  }
  std::string rps_ticket_sent(std::size_t index = 0) { return ::quorvane::auth::rps_ticket_sent(fakes, index); }

  AuthFakes fakes;
  Services services = fakes.services();
};

TEST_F(SessionCommandsTest, SignInExchangesTheCodeRunsTheChainAndStoresTheSessionOwnerOnly) {
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();

  auto summary = shown(complete_auth_login(services, exchange_payload()));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(json::write_json_compact(*summary).value(),
            R"({"username":"Steve","uuid":")" + std::string(kProfileId) +
                R"(","skinUrl":"https://textures.minecraft.net/texture/abc",)"
                R"("capeUrl":"https://textures.minecraft.net/texture/cape","expiresAt":1700003600000,"isActive":true})");

  const auto request = fakes.microsoft.requests_to("/oauth20_token.srf").at(0);
  EXPECT_EQ(request.body, "client_id=page-client-id&grant_type=authorization_code&code=" +
                              std::string(kAuthorizationCode) +
                              "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf&code_verifier=" +
                              std::string(kCodeVerifier) + "&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(request.header("User-Agent"));
  EXPECT_EQ(rps_ticket_sent(), kMicrosoftAccessToken);

  const auto paths = fakes.paths();
  EXPECT_EQ(mode_of(paths.authSessionFile), 0600u);
  const auto stored = read_stored_auth_session(paths);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, kMicrosoftAccessToken);
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken);
  EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(stored->expires_at, kNow + 3600 * 1000);
  EXPECT_EQ(stored->token_type, "bearer");
  EXPECT_EQ(stored->username, "Steve");
}

TEST_F(SessionCommandsTest, ARefusedOrUnreadableExchangeNamesItsCause) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string text;
  };
  Case cases[] = {
      {"error and description", FakeResponse::json(R"({"error":"invalid_grant","error_description":"Code expiré."})", 400),
       R"(Code expiré. [{"error":"invalid_grant","error_description":"Code expiré.","status":400}])"},
      {"html", FakeResponse::ok("<html>oops</html>", "text/html").with_header("X", "1"),
       ""},  // replaced below with a status
      {"object without error", FakeResponse::json(R"({"correlation_id":"c"})", 400),
       R"(Échec HTTP 400 Bad Request. [{"error":null,"error_description":null,"status":400}])"},
      {"200 without access_token", FakeResponse::json(R"({"token_type":"bearer"})"),
       "Réponse token Microsoft invalide: missing field `access_token` at line 1 column 23"},
  };
  cases[1].answer.status = 400;
  cases[1].text = R"(Échec HTTP 400 Bad Request. [{"error":"token_exchange_failed","error_description":null,"status":400}])";
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    fakes.script_token_endpoint({std::move(c.answer)});
    auto result = shown(complete_auth_login(fakes.services(), exchange_payload()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    EXPECT_TRUE(fakes.xbox.requests().empty());
    EXPECT_FALSE(fs::exists(fakes.paths().authSessionFile));
  }

  AuthFakes unreachable;
  unreachable.microsoft.stop();
  EXPECT_THAT(shown(complete_auth_login(unreachable.services(), exchange_payload())).error(),
              StartsWith("Échec réseau pendant l'échange OAuth: "));
}

TEST_F(SessionCommandsTest, WithoutADataFolderTheCodeIsExchangedButNothingIsStored) {
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  services.application_data_dir = std::nullopt;
  EXPECT_EQ(shown(complete_auth_login(services, exchange_payload())).error(), storage::app_data_missing_error().message);
  EXPECT_EQ(fakes.microsoft.requests().size(), 1u);
  EXPECT_TRUE(fakes.xbox.requests().empty());
}

TEST_F(SessionCommandsTest, AnExpiredSessionIsRenewedThroughTheRefreshGrant) {
  fakes.store(stored_session(kNow + 60000));  // within the margin: expired
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();

  auto summary = shown(refresh_auth_session(services));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->username, "Steve");

  const std::vector<std::pair<std::string, std::string>> form{
      {"client_id", "fake-client-id"},
      {"grant_type", "refresh_token"},
      {"redirect_uri", "https://login.live.com/oauth20_desktop.srf"},
      {"refresh_token", std::string(kStoredRefreshToken)},
  };
  EXPECT_EQ(token_form(), form);
  EXPECT_EQ(rps_ticket_sent(), kMicrosoftAccessToken);
  const auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->access_token, kMicrosoftAccessToken);
  EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken);
  EXPECT_EQ(stored->expires_at, kNow + 3600 * 1000);
}

TEST_F(SessionCommandsTest, AValidSessionIsRevalidatedWithItsOwnTokenAndKeepsItsMicrosoftFields) {
  const StoredAuthSession before = stored_session(kNow + 60001);
  fakes.store(before);
  fakes.script_chain();

  auto summary = shown(refresh_auth_session(services));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_TRUE(fakes.microsoft.requests().empty());
  EXPECT_EQ(rps_ticket_sent(), kStoredAccessToken);

  const auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->access_token, before.access_token);
  EXPECT_EQ(stored->refresh_token, before.refresh_token);
  EXPECT_EQ(stored->expires_at, before.expires_at);
  EXPECT_EQ(stored->token_type, before.token_type);
  EXPECT_EQ(stored->username, "Steve");
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken);
  EXPECT_EQ(stored->skin_url, "https://textures.minecraft.net/texture/abc");
  EXPECT_EQ(stored->cape_url, "https://textures.minecraft.net/texture/cape");
}

TEST_F(SessionCommandsTest, ARefusedMicrosoftTokenFallsBackToTheRefreshGrant) {
  // A revoked token, and a session that never learnt its expiry: both are
  // renewed through the refresh token when Xbox Live refuses the token.
  for (std::optional<std::uint64_t> expires_at : {std::optional<std::uint64_t>(kNow + 3'600'000),
                                                  std::optional<std::uint64_t>()}) {
    for (int refusal : {400, 401, 403}) {
      SCOPED_TRACE(std::to_string(refusal) + (expires_at ? " with expiry" : " without expiry"));
      AuthFakes fakes;
      *fakes.now_millis = kNow;
      fakes.store(stored_session(expires_at));
      fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
      fakes.script_chain();
      fakes.xbox.script("POST", "/user/authenticate",
                        {FakeResponse::with_status(refusal), FakeResponse::json(xbox_answer(kXboxUserToken))});

      auto summary = shown(refresh_auth_session(fakes.services()));
      ASSERT_TRUE(summary) << summary.error();
      const auto& tickets = fakes.xbox.requests_to("/user/authenticate");
      ASSERT_EQ(tickets.size(), 2u);
      EXPECT_THAT(tickets[0].body, HasSubstr(std::string(kStoredAccessToken)));
      EXPECT_THAT(tickets[1].body, HasSubstr(std::string(kMicrosoftAccessToken)));
      EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, kMicrosoftRefreshToken);
    }
  }
  take_stderr();
}

TEST_F(SessionCommandsTest, ARefusedTokenWithoutRefreshTokenAnswersTheChainsText) {
  StoredAuthSession session = stored_session(kNow + 3'600'000);
  session.refresh_token.reset();
  fakes.store(session);
  const std::string before = fakes.stored_bytes();
  fakes.script_chain();
  fakes.xbox.script("POST", "/user/authenticate", {FakeResponse::json(R"({"XErr":2148916233})", 401)});
  EXPECT_THAT(shown(refresh_auth_session(services)).error(), StartsWith("Le compte Microsoft n'a pas de profil Xbox Live."));
  EXPECT_TRUE(fakes.microsoft.requests().empty());
  EXPECT_EQ(fakes.stored_bytes(), before);
}

TEST_F(SessionCommandsTest, AChainFailureAfterTheGrantKeepsTheRotatedRefreshToken) {
  const StoredAuthSession before = stored_session(kNow - 1);
  fakes.store(before);
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  fakes.xsts.script("POST", "/xsts/authorize", {FakeResponse::with_status(503)});

  EXPECT_THAT(shown(refresh_auth_session(services)).error(), StartsWith("Échec HTTP 503 Service Unavailable."));
  const auto stored = read_stored_auth_session(fakes.paths());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(stored->access_token, kMicrosoftAccessToken);
  EXPECT_EQ(stored->expires_at, kNow + 3600 * 1000);
  // The Minecraft side is the one the player had.
  EXPECT_EQ(stored->minecraft_access_token, before.minecraft_access_token);
  EXPECT_EQ(stored->username, before.username);
  EXPECT_EQ(stored->skin_url, before.skin_url);
}

TEST_F(SessionCommandsTest, AnOutageDuringRenewalLeavesTheFileByteIdentical) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> expires_at;
    void (*break_it)(AuthFakes&);
  };
  const Case cases[] = {
      {"503 at Xbox Live", kNow + 3'600'000,
       [](AuthFakes& f) { f.xbox.script("POST", "/user/authenticate", {FakeResponse::with_status(503)}); }},
      {"503 at the token endpoint", kNow - 1,
       [](AuthFakes& f) { f.script_token_endpoint({FakeResponse::with_status(503)}); }},
      {"token endpoint refused", kNow - 1, [](AuthFakes& f) { f.microsoft.stop(); }},
      {"Xbox Live refused", kNow + 3'600'000, [](AuthFakes& f) { f.xbox.stop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    *fakes.now_millis = kNow;
    fakes.store(stored_session(c.expires_at));
    fs::permissions(fakes.paths().authSessionFile, fs::perms(0600));
    const std::string before = fakes.stored_bytes();
    fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
    fakes.script_chain();
    c.break_it(fakes);
    EXPECT_FALSE(shown(refresh_auth_session(fakes.services())));
    EXPECT_EQ(fakes.stored_bytes(), before);
  }
  take_stderr();
}

TEST_F(SessionCommandsTest, RenewalRefusalsAndMissingSessions) {
  EXPECT_EQ(shown(refresh_auth_session(services)).error(), "Aucune session auth enregistrée.");

  StoredAuthSession no_refresh = stored_session(kNow);
  no_refresh.refresh_token.reset();
  fakes.store(no_refresh);
  EXPECT_EQ(shown(refresh_auth_session(services)).error(),
            "La session Microsoft est expirée et aucun refresh token n'est disponible.");

  fakes.store(stored_session(kNow));
  fakes.script_token_endpoint({FakeResponse::json(R"({"error":"invalid_grant","error_description":"Jeton révoqué."})", 400)});
  EXPECT_EQ(shown(refresh_auth_session(services)).error(),
            R"(Jeton révoqué. [{"error":"invalid_grant","error_description":"Jeton révoqué.","status":400}])");
  fakes.script_token_endpoint({FakeResponse::json("{}")});
  EXPECT_EQ(shown(refresh_auth_session(services)).error(),
            "Reponse de rafraichissement Microsoft invalide: missing field `access_token` at line 1 column 2");
  fakes.microsoft.stop();
  EXPECT_THAT(shown(refresh_auth_session(services)).error(),
              StartsWith("Echec reseau pendant le rafraichissement OAuth Microsoft: "));
  EXPECT_TRUE(fakes.xbox.requests().empty());
}

TEST_F(SessionCommandsTest, AGrantWithoutRefreshTokenOrExpiryKeepsThePreviousOnesAndAHugeExpirySaturates) {
  fakes.store(stored_session(kNow));
  fakes.script_token_endpoint({FakeResponse::json(R"({"access_token":")" + std::string(kMicrosoftAccessToken) + "\"}")});
  fakes.script_chain();
  ASSERT_TRUE(shown(refresh_auth_session(services)));
  auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->refresh_token, kStoredRefreshToken);
  EXPECT_EQ(stored->token_type, "bearer");
  // A refresh answer without a lifetime counts as the usual hour.
  EXPECT_EQ(stored->expires_at, kNow + 3600 * 1000);

  AuthFakes fresh;
  fresh.script_token_endpoint({FakeResponse::json(R"({"access_token":"a","expires_in":18446744073709551615})")});
  fresh.script_chain();
  auto summary = shown(complete_auth_login(fresh.services(), exchange_payload()));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->expiresAt, std::numeric_limits<std::uint64_t>::max());
  fresh.script_token_endpoint({FakeResponse::json(R"({"access_token":"a"})")});
  summary = shown(complete_auth_login(fresh.services(), exchange_payload()));
  EXPECT_FALSE(summary->expiresAt);
  EXPECT_FALSE(read_stored_auth_session(fresh.paths())->refresh_token);
}

documents::LegacyAuthSessionPayload legacy_record(std::optional<std::uint64_t> expires_at, bool with_refresh) {
  documents::LegacyAuthSessionPayload record;
  record.username = "LegacyName";
  record.uuid = "legacy-uuid";
  record.accessToken = std::string(kStoredAccessToken);
  record.minecraftAccessToken = std::string(kStoredMinecraftToken);
  if (with_refresh) record.refreshToken = std::string(kStoredRefreshToken);
  record.expiresAt = expires_at;
  record.skinUrl = "https://legacy/skin";
  return record;
}

TEST_F(SessionCommandsTest, LegacyImportTakesItsIdentityFromTheChain) {
  fakes.script_chain();
  auto summary = shown(import_legacy_auth_session(services, legacy_record(std::nullopt, false)));
  ASSERT_TRUE(summary && *summary) << (summary ? "null" : summary.error());
  EXPECT_EQ((*summary)->username, "Steve");
  EXPECT_EQ(rps_ticket_sent(), kStoredAccessToken);
  const auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->uuid, kProfileId);
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken);
  EXPECT_EQ(stored->access_token, kStoredAccessToken);
  EXPECT_EQ(stored->skin_url, "https://textures.minecraft.net/texture/abc");
  EXPECT_EQ(mode_of(fakes.paths().authSessionFile), 0600u);
}

TEST_F(SessionCommandsTest, LegacyImportAnswersNullWhenTheRecordCannotBecomeASession) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> expires_at;
    bool with_refresh;
    bool chain_refuses;
    bool grant_refuses;
    bool imported;
  };
  const Case cases[] = {
      {"expired, no refresh token", kNow, false, false, false, false},
      {"chain fails, no refresh token", std::nullopt, false, true, false, false},
      {"chain fails, refresh path", kNow + 3'600'000, true, true, false, true},
      {"expired, refresh path", kNow, true, false, false, true},
      {"expired, grant refused", kNow, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    *fakes.now_millis = kNow;
    fakes.script_chain();
    fakes.script_token_endpoint({c.grant_refuses ? FakeResponse::json(R"({"error":"invalid_grant"})", 400)
                                                 : FakeResponse::json(microsoft_token_answer())});
    if (c.chain_refuses) {
      fakes.xbox.script("POST", "/user/authenticate",
                        {FakeResponse::with_status(500), FakeResponse::json(xbox_answer(kXboxUserToken))});
    }
    auto result = shown(import_legacy_auth_session(fakes.services(), legacy_record(c.expires_at, c.with_refresh)));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->has_value(), c.imported);
    EXPECT_EQ(fs::exists(fakes.paths().authSessionFile), c.imported);
    if (!c.with_refresh) {
      EXPECT_TRUE(fakes.microsoft.requests().empty());
    }
    if (c.imported) {
      EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, kMicrosoftRefreshToken);
      EXPECT_EQ(::quorvane::auth::rps_ticket_sent(fakes, fakes.xbox.requests_to("/user/authenticate").size() - 1), kMicrosoftAccessToken);
    }
  }
  AuthFakes untouched;
  *untouched.now_millis = kNow;
  EXPECT_FALSE(*shown(import_legacy_auth_session(untouched.services(), legacy_record(kNow - 5, false))));
  EXPECT_TRUE(untouched.xbox.requests().empty());
  take_stderr();
}

TEST_F(SessionCommandsTest, ARenewalAndASkinChangeAtTheSameTimeLoseNeitherChange) {
  fakes.store(stored_session(kNow - 1));
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  auto slow = FakeResponse::json(xbox_answer(kXstsToken));
  slow.delayBeforeHead = std::chrono::milliseconds(300);
  fakes.xsts.script("POST", "/xsts/authorize", {std::move(slow)});

  auto renewal = std::async(std::launch::async, [&] { return refresh_auth_session(services); });
  while (fakes.xbox.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A skin upload finishing meanwhile records its new skin.
  auto skin = update_stored_auth_session(services, fakes.paths(), [](StoredAuthSession& s) { s.username = "Renamed"; });
  ASSERT_TRUE(skin);
  ASSERT_TRUE(shown(renewal.get()));
  // The renewal stored its rotated token before the chain ran, and kept the
  // skin change that ended meanwhile.
  EXPECT_EQ(skin->refresh_token, kMicrosoftRefreshToken);
  const auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(stored->username, "Renamed");
}

TEST_F(SessionCommandsTest, ARefreshAnswerWithoutALifetimeIsNotSpentAgainAtTheNextStart) {
  fakes.store(stored_session(kNow - 1));
  fakes.script_token_endpoint({FakeResponse::json(R"({"access_token":")" + std::string(kMicrosoftAccessToken) + "\"}")});
  fakes.script_chain();
  ASSERT_TRUE(shown(refresh_auth_session(services)));
  *fakes.now_millis = kNow + 600'000;  // the next start, ten minutes later
  ASSERT_TRUE(shown(refresh_auth_session(services)));
  EXPECT_EQ(fakes.microsoft.requests().size(), 1u);
  EXPECT_EQ(rps_ticket_sent(1), kMicrosoftAccessToken);
  take_stderr();
}

TEST_F(SessionCommandsTest, TokensEchoedByARefusedGrantStayOutOfTheText) {
  fakes.script_token_endpoint({FakeResponse::json(
      R"({"error":"invalid_grant","error_description":"Code )" + std::string(kAuthorizationCode) + R"( expired"})", 400)});
  EXPECT_EQ(shown(complete_auth_login(services, exchange_payload())).error(),
            R"(Code [REDACTED] expired [{"error":"invalid_grant","error_description":"Code [REDACTED] expired","status":400}])");

  fakes.store(stored_session(kNow - 1));
  fakes.script_token_endpoint({FakeResponse::json(
      R"({"error":"invalid_grant","error_description":"Refresh token )" + std::string(kStoredRefreshToken) + R"( revoked"})", 400)});
  EXPECT_THAT(shown(refresh_auth_session(services)).error(), StartsWith("Refresh token [REDACTED] revoked ["));

  // Echoed as the form it was sent in.
  const std::string form = net::form_urlencode({{"refresh_token", std::string(kStoredRefreshToken)}});
  fakes.script_token_endpoint({FakeResponse::json(
      R"({"error":"invalid_grant","error_description":"Unknown )" + form + R"("})", 400)});
  EXPECT_THAT(shown(refresh_auth_session(services)).error(), StartsWith("Unknown refresh_token=[REDACTED] ["));
}

// The short commands run one after the other on one worker: none of them may
// wait for a renewal's network steps, whose time-outs can be minutes long.
TEST_F(SessionCommandsTest, ShortCommandsDoNotWaitForARenewalsNetworkSteps) {
  fakes.store(stored_session(kNow + 3'600'000));
  fakes.script_chain();
  HeldAnswer xsts(fakes.xsts, "POST", "/xsts/authorize", xbox_answer(kXstsToken));

  auto renewal = std::async(std::launch::async, [&] { return refresh_auth_session(services); });
  wait_for_request(fakes.xsts, "/xsts/authorize");
  // A skin upload ending meanwhile records its profile, then the player signs out.
  auto updated = std::async(std::launch::async, [&] {
    return update_stored_auth_session(services, fakes.paths(), [](StoredAuthSession& s) { s.username = "Renamed"; });
  });
  const bool updated_during_the_wait = updated.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  auto cleared = std::async(std::launch::async, [&] { return clear_auth_session(services); });
  const bool cleared_during_the_wait = cleared.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  xsts.release();
  EXPECT_TRUE(updated_during_the_wait);
  EXPECT_TRUE(cleared_during_the_wait);
  EXPECT_EQ(updated.get()->username, "Renamed");
  EXPECT_TRUE(shown(cleared.get()));

  // The player signed out meanwhile: the renewal does not bring the session back.
  EXPECT_EQ(shown(renewal.get()).error(), "Aucune session auth enregistrée.");
  EXPECT_FALSE(fs::exists(fakes.paths().authSessionFile));
  take_stderr();
}

// The other launcher renews its session once, as this one does.
const quorvane::testing::OtherLauncherStep kRenew{"renew", [](const quorvane::testing::OtherLauncherArguments& arguments) {
  quorvane::testing::tell_test("renewing");
  return refresh_auth_session(other_launcher_services(arguments)).has_value();
}};

TEST_F(SessionCommandsTest, TwoLauncherProcessesRenewingAtOnceSpendTheRefreshTokenOnce) {
  fakes.store(stored_session(kNow - 1));
  fakes.script_chain();
  // Answers that take a while, so the two renewals overlap.
  fakes.script_rotating_token_endpoint(std::string(kStoredRefreshToken), std::chrono::milliseconds(300));

  quorvane::testing::OtherLauncher other("renew", fakes.other_launcher_arguments(), 1);
  ASSERT_TRUE(other.wait_for_line("renewing")) << other.errors();
  const auto here = shown(refresh_auth_session(services));

  EXPECT_TRUE(here) << here.error();
  EXPECT_EQ(other.wait(), 0) << "the other process's renewal failed: " << other.errors();
  // The second renewal found the first one's session valid and revalidated it.
  EXPECT_EQ(fakes.microsoft.requests().size(), 1u);
  EXPECT_EQ(fakes.xbox.requests_to("/user/authenticate").size(), 2u);
  EXPECT_THAT(read_stored_auth_session(fakes.paths())->refresh_token.value_or(""),
              StartsWith(std::string(kMicrosoftRefreshToken)));
  take_stderr();
}

// The other launcher signs in, lets the renewals here run on its session for
// a moment, signs out, and finds at its next sign-in whether the session it
// cleared came back meanwhile.
const quorvane::testing::OtherLauncherStep kSignInAndOut{
    "sign-in-and-out", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      const Services services = other_launcher_services(arguments);
      const storage::LauncherPaths paths = storage::launcher_paths_under(*services.application_data_dir);
      bool stayed_out = false;
      {
        auto held = StoredSessionLock::acquire(paths);
        if (!held) return false;
        stayed_out = !fs::exists(paths.authSessionFile);
        if (!write_stored_auth_session(stored_session(kNow - 1), paths, *held)) return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      if (!clear_auth_session(services)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return stayed_out;
    }};

TEST_F(SessionCommandsTest, ASignOutInAnotherLauncherStaysSignedOutWhileThisOneRenews) {
  fakes.script_chain();
  fakes.script_token_endpoint({FakeResponse::json(
      R"({"token_type":"bearer","expires_in":0,"access_token":")" + std::string(kMicrosoftAccessToken) + "\"}")});
  const storage::LauncherPaths paths = fakes.paths();
  fs::create_directories(paths.root);

  constexpr int kSignOuts = 100;
  quorvane::testing::OtherLauncher sign_outs("sign-in-and-out", fakes.other_launcher_arguments(), kSignOuts);
  ASSERT_TRUE(sign_outs.started()) << sign_outs.errors();
  while (sign_outs.running()) {
    if (!refresh_auth_session(services)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sign_outs.wait(), 0) << "sign-outs undone in " << kSignOuts << ": " << sign_outs.errors();
  EXPECT_FALSE(fs::exists(paths.authSessionFile));
  take_stderr();
}

// The error text of a command, or "(succeeded)".
template <class T>
std::string failure_of(const std::expected<T, std::string>& result) {
  return result ? "(succeeded)" : result.error();
}

// Another launcher stopped half-way through a renewal (its process frozen, or
// one of its threads stuck) keeps the renewal lock: a sign-in, a renewal or an
// import here gives up after the wait limit, as after a network failure, and
// the stored session stays as it was.
TEST_F(SessionCommandsTest, ASignInOrRenewalWaitsForAnotherOneNoLongerThanTheLimit) {
  fakes.store(stored_session(kNow - 1));
  const std::string before = fakes.stored_bytes();
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  services.session_renewal_wait = std::chrono::milliseconds(200);
  const storage::LauncherPaths paths = fakes.paths();

  using Command = std::function<std::string()>;
  const std::pair<const char*, Command> commands[] = {
      {"renewal", [&] { return failure_of(shown(refresh_auth_session(services))); }},
      {"sign-in", [&] { return failure_of(shown(complete_auth_login(services, exchange_payload()))); }},
      {"import", [&] { return failure_of(import_legacy_auth_session(services, legacy_record(kNow, true))); }},
  };
  const auto expect_each_gives_up = [&](const char* holder, const std::function<void()>& release) {
    for (const auto& [name, command] : commands) {
      SCOPED_TRACE(std::string(name) + ", lock held by " + holder);
      auto waited = std::async(std::launch::async, command);
      if (waited.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after 10 s";
        release();
        waited.get();
        return;
      }
      EXPECT_EQ(waited.get(), kSessionRenewalBusyText);
    }
  };

  {
    quorvane::testing::OtherLauncher frozen("hold-renewal", fakes.other_launcher_arguments());
    ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();
    expect_each_gives_up("a frozen process", [&] { frozen.kill(); });
  }

  std::promise<void> release;
  std::promise<void> holding;
  std::thread stuck([&] {
    auto held = SessionRenewalLock::acquire(services, paths);
    holding.set_value();
    release.get_future().wait();
  });
  holding.get_future().wait();
  bool released = false;
  const auto unstick = [&] {
    if (!std::exchange(released, true)) release.set_value();
  };
  expect_each_gives_up("a stuck thread", unstick);
  unstick();
  stuck.join();

  EXPECT_EQ(fakes.stored_bytes(), before);
  // Nothing was sent: the sign-in waits before its code exchange, which
  // spends the code.
  EXPECT_TRUE(fakes.microsoft.requests().empty());
  EXPECT_TRUE(fakes.xbox.requests().empty());
  take_stderr();
}

// Another launcher stopped while it changes the session file keeps its lock:
// the deletion, a revalidation's record of its new identity, an import that
// needed no grant and any other change of the launcher's own give up after the
// short wait, and the file stays as it was: nothing remote was spent for them.
// Reading it needs no lock.
TEST_F(SessionCommandsTest, OwnChangesOfTheSessionFileGiveUpOnALauncherStoppedWhileChangingIt) {
  fakes.store(stored_session(kNow + 3'600'000));
  const std::string before = fakes.stored_bytes();
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  quorvane::testing::OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
  ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();

  using Command = std::function<std::string()>;
  const std::pair<const char*, Command> commands[] = {
      {"sign-out", [&] { return failure_of(shown(clear_auth_session(services))); }},
      {"revalidation", [&] { return failure_of(shown(refresh_auth_session(services))); }},
      {"change", [&] {
         return failure_of(
             update_stored_auth_session(services, fakes.paths(), [](StoredAuthSession& s) { s.username = "New"; }));
       }},
      // Not a refusal of the older record, which the page then keeps.
      {"import", [&] { return failure_of(import_legacy_auth_session(services, legacy_record(std::nullopt, true))); }},
  };
  // At once, so the test waits the limit once (twice for the import, which
  // waits for the revalidation's renewal lock).
  std::vector<std::future<std::string>> waits;
  for (const auto& [name, command] : commands) waits.push_back(std::async(std::launch::async, command));
  EXPECT_EQ(shown(get_auth_session(services))->value_or(AuthSessionSummary{}).username, "OldName");
  for (std::size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(commands[i].first);
    if (waits[i].wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "no end to the wait";
      frozen.kill();
    }
    EXPECT_EQ(waits[i].get(), kSessionFileBusyText);
  }
  EXPECT_EQ(fakes.stored_bytes(), before);
  EXPECT_TRUE(fakes.microsoft.requests().empty());
  take_stderr();
}

// A renewal of an expired session, or an import through the refresh token,
// while another launcher is stopped for 10 s holding the session file: the
// grant spends the old refresh token, so its record waits for the file rather
// than give up after the short wait, and the next renewal sends the new token.
// `renew` answers the renewed session's name, or why there is none.
void expect_grant_recorded_once_the_file_is_free(AuthFakes& fakes,
                                                 const std::function<std::expected<std::string, std::string>()>& renew,
                                                 const Services& services) {
  fakes.script_chain();
  fakes.script_rotating_token_endpoint();
  fs::create_directories(fakes.paths().root);
  quorvane::testing::OtherLauncher stopped("hold-session-file-for", {fakes.data.path().string(), "10000"}, 1);
  ASSERT_TRUE(stopped.wait_for_line(kHeldLine)) << stopped.errors();

  auto renewed = std::async(std::launch::async, renew);
  ASSERT_EQ(renewed.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  const auto answer = renewed.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Steve");
  EXPECT_EQ(stopped.wait(), 0) << stopped.errors();
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, AuthFakes::rotated_refresh_token(1));

  *fakes.now_millis += 2 * 3'600'000;  // expired again
  const auto next = refresh_auth_session(services);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, AuthFakes::rotated_refresh_token(2));
  // Each token was sent once, none of them spent.
  const std::vector<std::string> sent{std::string(kStoredRefreshToken), AuthFakes::rotated_refresh_token(1)};
  EXPECT_EQ(fakes.refresh_tokens_sent(), sent);
}

TEST_F(SessionCommandsTest, ARenewalRecordsItsRotatedTokenOnceAStoppedLauncherLetsGoOfTheFile) {
  fakes.store(stored_session(kNow - 1));
  expect_grant_recorded_once_the_file_is_free(
      fakes,
      [&]() -> std::expected<std::string, std::string> {
        auto summary = refresh_auth_session(services);
        if (!summary) return std::unexpected(summary.error());
        return summary->username;
      },
      services);
  take_stderr();
}

TEST_F(SessionCommandsTest, AnImportRecordsItsRotatedTokenOnceAStoppedLauncherLetsGoOfTheFile) {
  expect_grant_recorded_once_the_file_is_free(
      fakes,
      [&]() -> std::expected<std::string, std::string> {
        auto summary = import_legacy_auth_session(services, legacy_record(kNow - 5, true));
        if (!summary) return std::unexpected(summary.error());
        if (!*summary) return std::unexpected("null");
        return (*summary)->username;
      },
      services);
  take_stderr();
}

// Held longer than a renewal waits: the launcher keeps the rotated tokens and
// goes on from them (the next grant sends the new refresh token, the page is
// told the session was renewed), and the first write once the file is free
// stores them.
TEST_F(SessionCommandsTest, TokensTheFileCouldNotTakeAreUsedByTheNextRenewalAndStoredByTheNextWrite) {
  fakes.store(stored_session(kNow - 1));
  const std::string before = fakes.stored_bytes();
  fakes.script_chain();
  fakes.script_rotating_token_endpoint();
  services.session_renewal_wait = std::chrono::milliseconds(300);
  quorvane::testing::OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
  ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();

  const auto first = shown(refresh_auth_session(services));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->expiresAt, kNow + 3'600'000);
  EXPECT_EQ(fakes.stored_bytes(), before);
  // The page's next read, and a launch, see the renewed session.
  EXPECT_EQ(shown(get_auth_session(services))->value_or(AuthSessionSummary{}).expiresAt, kNow + 3'600'000);
  EXPECT_EQ(load_session_for_launch(services).value(), kMinecraftAccessToken);

  *fakes.now_millis += 2 * 3'600'000;
  const auto second = shown(refresh_auth_session(services));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(fakes.stored_bytes(), before);

  frozen.kill();
  EXPECT_EQ(frozen.wait(), -1);
  // A revalidation, the session being valid now: its record stores all.
  ASSERT_TRUE(shown(refresh_auth_session(services)));
  const auto stored = read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->refresh_token, AuthFakes::rotated_refresh_token(2));
  EXPECT_EQ(stored->expires_at, *fakes.now_millis + 3'600'000);
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken);
  const std::vector<std::string> sent{std::string(kStoredRefreshToken), AuthFakes::rotated_refresh_token(1)};
  EXPECT_EQ(fakes.refresh_tokens_sent(), sent);
  take_stderr();
}

// A sign-in whose session the file could not take is the player's session in
// this launcher; a sign-out drops it, even when there was no file to delete.
TEST_F(SessionCommandsTest, ASignInTheFileCouldNotTakeIsKeptUntilTheSignOut) {
  fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  services.session_renewal_wait = std::chrono::milliseconds(300);
  fs::create_directories(fakes.paths().root);
  quorvane::testing::OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
  ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();

  const auto signed_in = shown(complete_auth_login(services, exchange_payload()));
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_FALSE(fs::exists(fakes.paths().authSessionFile));
  frozen.kill();
  EXPECT_EQ(frozen.wait(), -1);
  EXPECT_EQ(shown(get_auth_session(services))->value_or(AuthSessionSummary{}), *signed_in);

  ASSERT_TRUE(shown(clear_auth_session(services)));
  EXPECT_FALSE(*shown(get_auth_session(services)));
  EXPECT_EQ(shown(refresh_auth_session(services)).error(), kNoStoredSessionText);
  EXPECT_FALSE(fs::exists(fakes.paths().authSessionFile));
  take_stderr();
}

// Kept tokens stand for the file only while it holds what they replaced: a
// session another launcher stored since (a new sign-in there) is the one used.
TEST_F(SessionCommandsTest, KeptTokensGiveWayToASessionAnotherLauncherStoredSince) {
  fakes.store(stored_session(kNow - 1));
  fakes.script_chain();
  fakes.script_rotating_token_endpoint();
  services.session_renewal_wait = std::chrono::milliseconds(300);
  {
    quorvane::testing::OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
    ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();
    ASSERT_TRUE(shown(refresh_auth_session(services)));
  }
  StoredAuthSession elsewhere = stored_session(kNow + 3'600'000);
  elsewhere.username = "SignedInElsewhere";
  elsewhere.access_token = "EwBgA+fake/elsewhere-access-token-0003=";
  {
    // Under the lock, as another launcher stores it: the storer of this one
    // may be at work meanwhile.
    const auto held = StoredSessionLock::acquire(fakes.paths()).value();
    ASSERT_TRUE(write_stored_auth_session(elsewhere, fakes.paths(), held));
  }
  EXPECT_EQ(shown(get_auth_session(services))->value_or(AuthSessionSummary{}).username, "SignedInElsewhere");
  EXPECT_TRUE(wait_until([&] { return read_stored_auth_session(fakes.paths()) == elsewhere; }));
  take_stderr();
}

// A second launcher's services whose clock the step moves on.
Services other_launcher_services_with_clock(const quorvane::testing::OtherLauncherArguments& arguments,
                                            const std::shared_ptr<std::uint64_t>& now) {
  *now = std::stoull(arguments.at(5));
  return services_on_fakes(arguments.at(0), {arguments.at(1), arguments.at(2), arguments.at(3), arguments.at(4)}, now);
}

// The other launcher renews its expired session, or imports an expired record
// through its refresh token, on a disk that takes no file, tells the test what
// it was answered ("first: …"), renews again two hours later on the same disk
// ("again: …"), then, with the disk back, leaves its storer a while to store
// what it kept.
const quorvane::testing::OtherLauncherStep kGrantOnAFullDisk{
    "grant-on-a-full-disk", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      const auto now = std::make_shared<std::uint64_t>();
      const Services services = other_launcher_services_with_clock(arguments, now);
      quorvane::testing::NoRoomForFiles full_disk;
      if (!full_disk.started()) return false;
      const auto tell = [](std::string_view when, const auto& answer) {
        std::string what = "answered";
        if (!answer) what = answer.error().starts_with(kWriteFailurePrefix) ? "write failure" : "other failure";
        quorvane::testing::tell_test(std::string(when) + ": " + what);
      };
      if (arguments.at(6) == "renew") {
        tell("first", refresh_auth_session(services));
      } else {
        tell("first", import_legacy_auth_session(services, legacy_record(kNow - 5, true)));
      }
      *now += 2 * 3'600'000;
      tell("again", refresh_auth_session(services));
      full_disk.end();
      const auto paths = storage::launcher_paths_under(arguments.at(0));
      return wait_until([&] {
        const auto stored = read_stored_auth_session(paths);
        return stored && stored == read_current_auth_session(services, paths);
      });
    }};

// The grant has spent the old refresh token: a write that fails for want of
// room answers its text (the page shows it, and keeps the stored session),
// keeps the new tokens in the launcher with one line in the log and no token
// in it, so that the next grant of this launcher sends the new refresh token;
// the launcher stores them by itself once the disk takes files again.
TEST_F(SessionCommandsTest, AGrantWhoseSessionCannotBeWrittenAnswersItsFailureAndKeepsItsTokens) {
  for (const char* command : {"renew", "import"}) {
    SCOPED_TRACE(command);
    AuthFakes fakes;
    *fakes.now_millis = kNow;
    if (std::string_view(command) == "renew") fakes.store(stored_session(kNow - 1));
    fs::create_directories(fakes.paths().root);
    fakes.script_chain();
    fakes.script_rotating_token_endpoint();
    std::vector<std::string> arguments = fakes.other_launcher_arguments();
    arguments.emplace_back(command);

    quorvane::testing::OtherLauncher full_disk("grant-on-a-full-disk", arguments, 1);
    EXPECT_EQ(full_disk.wait(), 0) << full_disk.errors();
    EXPECT_TRUE(full_disk.wait_for_line("first: write failure", std::chrono::milliseconds(0))) << full_disk.errors();
    EXPECT_TRUE(full_disk.wait_for_line("again: write failure", std::chrono::milliseconds(0))) << full_disk.errors();
    const std::string logged = full_disk.errors();
    EXPECT_NE(logged.find("[auth-flow:stored_session] kept in the launcher until the file takes it: " +
                          std::string(kWriteFailurePrefix)),
              std::string::npos)
        << logged;
    for (std::string_view token : kAllFakeTokens) EXPECT_EQ(logged.find(token), std::string::npos) << token;
    const std::vector<std::string> sent{std::string(kStoredRefreshToken), AuthFakes::rotated_refresh_token(1)};
    EXPECT_EQ(fakes.refresh_tokens_sent(), sent);
    const auto stored = read_stored_auth_session(fakes.paths());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refresh_token, AuthFakes::rotated_refresh_token(2));
  }
}

// A folder where auth_session.json belongs takes no write: a sign-in and an
// import (which replace whatever is there) answer the write's failure, never
// success, and no session is shown after the sign-in. (A renewal or a skin
// upload finds no session to change in a folder; their failed writes are
// those of a full disk.)
TEST_F(SessionCommandsTest, ASignInOrAnImportThatCannotWriteTheSessionAnswersTheWritesFailure) {
  for (const bool sign_in : {true, false}) {
    SCOPED_TRACE(sign_in ? "sign-in" : "import");
    AuthFakes fakes;
    *fakes.now_millis = kNow;
    fakes.script_token_endpoint({FakeResponse::json(microsoft_token_answer())});
    fakes.script_chain();
    fs::create_directories(fakes.paths().authSessionFile / "inside");
    const Services services = fakes.services();
    const std::string failure =
        sign_in ? shown(complete_auth_login(services, exchange_payload())).error()
                : shown(import_legacy_auth_session(services, legacy_record(kNow - 5, true))).error();
    EXPECT_THAT(failure, StartsWith(std::string(kWriteFailurePrefix)));
    if (sign_in) {
      EXPECT_FALSE(*shown(get_auth_session(services)));
    }
  }
  take_stderr();
}

// The import's grant spends the older record's refresh token; Xbox Live then
// fails once. The import answers null (the page drops the record), but the
// grant's tokens were stored before the chain: the next renewal sends the new
// refresh token and the player stays signed in.
TEST_F(SessionCommandsTest, AnImportWhoseChainFailsAfterItsGrantStoresTheRotatedToken) {
  fakes.script_chain();
  fakes.xbox.script("POST", "/user/authenticate",
                    {FakeResponse::with_status(503), FakeResponse::json(xbox_answer(kXboxUserToken))});
  fakes.script_rotating_token_endpoint();
  const auto imported = shown(import_legacy_auth_session(services, legacy_record(kNow - 5, true)));
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_FALSE(*imported);
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, AuthFakes::rotated_refresh_token(1));

  *fakes.now_millis += 2 * 3'600'000;
  const auto renewed = shown(refresh_auth_session(services));
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_EQ(renewed->username, "Steve");
  const std::vector<std::string> sent{std::string(kStoredRefreshToken), AuthFakes::rotated_refresh_token(1)};
  EXPECT_EQ(fakes.refresh_tokens_sent(), sent);
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->uuid, kProfileId);
  take_stderr();
}

// Launcher B: renews its expired session while a stopped launcher holds the
// session file longer than B waits, so the rotated tokens stay kept in B, and
// tells the test "kept"; then stays idle, its storer at work, until the test
// drops "renew-again" in the data folder: B then renews once more, three
// hours on, and tells the test "renewed" or "not renewed".
const quorvane::testing::OtherLauncherStep kKeepThenIdle{
    "keep-then-idle", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      const auto now = std::make_shared<std::uint64_t>();
      Services services = other_launcher_services_with_clock(arguments, now);
      services.session_renewal_wait = std::chrono::milliseconds(300);
      const auto kept = refresh_auth_session(services);
      quorvane::testing::tell_test(kept ? "kept" : "not kept");
      if (!kept) return false;
      const fs::path again = fs::path(arguments.at(0)) / "renew-again";
      while (!fs::exists(again)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      *now += 3 * 3'600'000;
      services.session_renewal_wait.reset();
      const auto renewed = refresh_auth_session(services);
      quorvane::testing::tell_test(renewed ? "renewed" : "not renewed");
      return renewed.has_value();
    }};

// Three launchers on one data folder and a token server that rotates refresh
// tokens: C is stopped while it holds the session file; B renews and keeps its
// new tokens. A (this process) renews meanwhile: B keeps the renewal lock, so
// A answers busy after its wait and sends no grant. Once C lets go, B stores
// its tokens by itself, idle as it is, and lets the lock go; the next renewal
// succeeds in A and then in B, and no grant ever carries a spent token.
TEST_F(SessionCommandsTest, ATokenKeptByOneLauncherIsNeverSpentByAnotherAndReachesTheFileOnceItIsFree) {
  fakes.store(stored_session(kNow - 1));
  fakes.script_chain();
  fakes.script_rotating_token_endpoint();
  quorvane::testing::OtherLauncher c("hold-session-file", fakes.other_launcher_arguments());
  ASSERT_TRUE(c.wait_for_line(kHeldLine)) << c.errors();
  quorvane::testing::OtherLauncher b("keep-then-idle", fakes.other_launcher_arguments(), 1);
  ASSERT_TRUE(b.wait_for_line("kept")) << b.errors();

  services.session_renewal_wait = std::chrono::seconds(1);
  EXPECT_EQ(shown(refresh_auth_session(services)).error(), kSessionRenewalBusyText);
  EXPECT_EQ(fakes.refresh_tokens_sent(), std::vector<std::string>{std::string(kStoredRefreshToken)});
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, kStoredRefreshToken);

  c.kill();
  EXPECT_EQ(c.wait(), -1);
  const auto freed = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_until([&] {
    return read_stored_auth_session(fakes.paths())->refresh_token == AuthFakes::rotated_refresh_token(1);
  })) << "B never stored its kept tokens: " << b.errors();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - freed);
  std::cout << "stored by the idle launcher " << took.count() << " ms after the file was let go\n";

  *fakes.now_millis = kNow + 2 * 3'600'000;
  services.session_renewal_wait = std::chrono::seconds(20);
  const auto here = shown(refresh_auth_session(services));
  EXPECT_TRUE(here) << here.error();
  write_bytes(fakes.data.path() / "renew-again", "");
  EXPECT_TRUE(b.wait_for_line("renewed")) << b.errors();
  EXPECT_EQ(b.wait(), 0) << b.errors();

  const std::vector<std::string> sent{std::string(kStoredRefreshToken), AuthFakes::rotated_refresh_token(1),
                                      AuthFakes::rotated_refresh_token(2)};
  EXPECT_EQ(fakes.refresh_tokens_sent(), sent);
  EXPECT_EQ(read_stored_auth_session(fakes.paths())->refresh_token, AuthFakes::rotated_refresh_token(3));
  take_stderr();
}

// What another launcher does once the file is free, while B still keeps its
// renewed tokens (its storer may not have stored them yet): the file ends as
// that launcher's last act left it, with B's tokens wherever that act did not
// replace them.
TEST_F(SessionCommandsTest, AKeptSessionGivesWayToWhatAnotherLauncherDoesOnceTheFileIsFree) {
  constexpr std::string_view kNewerSkin = "https://textures.minecraft.net/texture/newer";
  struct Case {
    const char* name;
    std::function<void(const Services&)> act;
    // The refresh token the file ends with, none for no file; its account
    // and skin.
    std::optional<std::string> refresh_token;
    std::string uuid;
    std::optional<std::string> skin_url;
  };
  constexpr std::string_view kOtherProfileId = "853c80ef3c3749fdaa49938b674adae6";
  const auto sign_in = [](const Services& a) { ASSERT_TRUE(complete_auth_login(a, exchange_payload())); };
  const auto sign_out = [](const Services& a) { ASSERT_TRUE(clear_auth_session(a)); };
  const Case cases[] = {
      {"signs out", sign_out, std::nullopt, {}, std::nullopt},
      // B's grant issued the first rotated token, the sign-in's the second.
      {"signs in another account", sign_in, AuthFakes::rotated_refresh_token(2), std::string(kOtherProfileId),
       "https://textures.minecraft.net/texture/abc"},
      {"signs in and out",
       [&](const Services& a) {
         sign_in(a);
         sign_out(a);
       },
       std::nullopt, {}, std::nullopt},
      {"applies a newer skin",
       [&](const Services& a) {
         ASSERT_TRUE(record_remote_session_change(a, storage::launcher_paths_under(*a.application_data_dir),
                                                  [&](StoredAuthSession& s) { s.skin_url = std::string(kNewerSkin); }));
       },
       AuthFakes::rotated_refresh_token(1), std::string(kProfileId), std::string(kNewerSkin)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    *fakes.now_millis = kNow;
    fakes.store(stored_session(kNow - 1));
    fakes.script_chain();
    fakes.script_rotating_token_endpoint();
    Services a = fakes.services();
    a.session_renewal_wait = std::chrono::seconds(10);
    quorvane::testing::OtherLauncher stopped("hold-session-file", fakes.other_launcher_arguments());
    ASSERT_TRUE(stopped.wait_for_line(kHeldLine)) << stopped.errors();
    quorvane::testing::OtherLauncher b("keep-then-idle", fakes.other_launcher_arguments(), 1);
    ASSERT_TRUE(b.wait_for_line("kept")) << b.errors();

    // From here on the services answer for the account the sign-ins choose.
    fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer("Alex", kOtherProfileId))});
    stopped.kill();
    EXPECT_EQ(stopped.wait(), -1);
    c.act(a);
    // B has stored or dropped what it kept once it lets the renewal lock go.
    ASSERT_TRUE(SessionRenewalLock::acquire(a, fakes.paths())) << b.errors();
    const auto stored = read_stored_auth_session(fakes.paths());
    EXPECT_EQ(stored.has_value(), c.refresh_token.has_value());
    if (stored) {
      EXPECT_EQ(stored->refresh_token, c.refresh_token);
      EXPECT_EQ(stored->uuid, c.uuid);
      EXPECT_EQ(stored->skin_url, c.skin_url);
    }
    EXPECT_EQ(fakes.refresh_tokens_sent(), std::vector<std::string>{std::string(kStoredRefreshToken)});
    b.kill();
  }
  take_stderr();
}

}  // namespace
}  // namespace quorvane::auth
