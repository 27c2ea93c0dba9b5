// The Xbox Live, XSTS and Minecraft services chain and the profile, against
// fake services on 127.0.0.1: exact bodies and headers, the log lines, and
// each step's failure texts.

#include "auth/login_chain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/xbox.hpp"
#include "auth_test_support.hpp"

namespace quorvane::auth {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the whole sign-in chain against scripted servers for Xbox Live, XSTS and the Minecraft
// services, then checks the requests they recorded, the log, and the resulting profile or error
// text. A typical failure case scripts a full success with script_chain, then scripts one endpoint
// again, so the steps before it succeed and the failure comes from that step alone. The table
// tests build their own AuthFakes for each row, so scripts and recorded requests do not carry
// over. The last test needs no server: it calls the texture choice and the URL rewrite directly.
class ChainTest : public NoTokenLeakTest {
 protected:
  // Hands both outcomes to shown before returning, then gives back the untouched result, so a
  // caller can still read the fields of LoginChainError that the string form drops.
  std::expected<MinecraftProfileSummary, LoginChainError> run(std::string_view token = kMicrosoftAccessToken) {
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(token));
    if (result) {
      shown(std::expected<MinecraftProfileSummary, std::string>(*result));
    } else {
      // Only the text of the error is passed on, since shown is given a std::expected whose error
      // is a string.
      shown(std::expected<void, std::string>(std::unexpected(result.error().text)));
    }
    return result;
  }
  // A login that succeeds yields "no failure" instead of reading error() on a value, which is
  // undefined for std::expected; the caller's text comparison then fails with a readable message.
  std::string failure(std::string_view token = kMicrosoftAccessToken) {
    auto result = run(token);
    return result ? "no failure" : result.error().text;
  }

  // GoogleTest builds a new fixture for each test, so the requests recorded here belong to the
  // current test. The table tests hide this member behind a local of the same name.
  AuthFakes fakes;
};

TEST_F(ChainTest, SendsTheExactBodiesAndHeadersAndLogsOnlyStatuses) {
  fakes.script_chain();
  auto profile = run();
  // Must stop the test here on failure: the lines below dereference the profile.
  ASSERT_TRUE(profile) << profile.error().text;
  EXPECT_EQ(profile->id, kProfileId);
  EXPECT_EQ(profile->name, "Steve");
  EXPECT_EQ(profile->minecraftAccessToken, kMinecraftAccessToken);
  EXPECT_EQ(profile->skinUrl, "https://textures.minecraft.net/texture/abc");
  EXPECT_EQ(profile->capeUrl, "https://textures.minecraft.net/texture/cape");

  const auto user = fakes.xbox.requests_to("/user/authenticate").at(0);
  // The whole body is compared as one string, which fixes key order and spacing as well as the
  // values. The ticket is the Microsoft token directly after "d=".
  EXPECT_EQ(user.body, R"({"properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com","RpsTicket":"d=)" +
                           std::string(kMicrosoftAccessToken) +
                           R"("},"relyingParty":"http://auth.xboxlive.com","tokenType":"JWT"})");
  EXPECT_EQ(user.header("x-xbl-contract-version"), "1");
  const auto xsts = fakes.xsts.requests_to("/xsts/authorize").at(0);
  // The token sent here is the one the user step answered, not the Microsoft token: each step
  // passes on what the previous one obtained.
  EXPECT_EQ(xsts.body, R"({"properties":{"SandboxId":"RETAIL","UserTokens":[")" + std::string(kXboxUserToken) +
                           R"("]},"relyingParty":"rp://api.minecraftservices.com/","tokenType":"JWT"})");
  // The contract version header belongs to the user step only; XSTS must not receive it.
  EXPECT_FALSE(xsts.header("x-xbl-contract-version"));
  const auto login = fakes.minecraft.requests_to("/authentication/login_with_xbox").at(0);
  // Joins values from both earlier steps: "XBL3.0 x=", the user hash, a semicolon, then the XSTS
  // token, giving "XBL3.0 x=2535405290989145;eyJlbmMiOi.fake-xsts-token-00000001".
  EXPECT_EQ(login.body, R"({"identityToken":"XBL3.0 x=)" + std::string(kUserHash) + ";" + std::string(kXstsToken) +
                            R"(","ensureLegacyEnabled":true})");
  // The three POST requests carry their credentials in the body, so none of them may have an
  // Authorization header.
  for (const auto& posted : {user, xsts, login}) {
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.header("Accept"), "application/json");
    EXPECT_EQ(posted.header("Content-Type"), "application/json");
    EXPECT_FALSE(posted.header("Authorization"));
    EXPECT_FALSE(posted.header("User-Agent"));
  }
  const auto profile_request = fakes.minecraft.requests_to("/minecraft/profile").at(0);
  EXPECT_EQ(profile_request.method, "GET");
  EXPECT_EQ(profile_request.header("Accept"), "application/json");
  // The profile request has no body to carry a credential, so the token from the Minecraft login
  // answer travels in this header.
  EXPECT_EQ(profile_request.header("Authorization"), "Bearer " + std::string(kMinecraftAccessToken));
  EXPECT_FALSE(profile_request.header("User-Agent"));

  // Equality rather than a substring match: a successful chain logs one status line per step, in
  // call order, and any extra line, such as a logged body, breaks the test.
  EXPECT_EQ(take_stderr(),
            "[xbox-live] status=200 OK\n"
            "[auth-flow:xsts_authorize] status=200 OK\n"
            "[auth-flow:minecraft_login_with_xbox] status=200 OK\n"
            "[auth-flow:minecraft_profile] status=200 OK\n");
}

TEST_F(ChainTest, TheMicrosoftTokenIsSentUnchanged) {
  fakes.script_chain();
  // One space on each side makes trimming visible: the ticket must read "d= ", the token, then a
  // space before the closing quote.
  const std::string padded = " " + std::string(kMicrosoftAccessToken) + " ";
  ASSERT_TRUE(run(padded));
  EXPECT_THAT(fakes.xbox.requests().at(0).body, HasSubstr("\"RpsTicket\":\"d=" + padded + "\""));
}

TEST_F(ChainTest, XboxRefusalsTakeTheStepsSentenceForKnownErrors) {
  // at_user_step selects the server and path that refuse, and also whether the error must report
  // the Microsoft token as refused.
  struct Case {
    const char* name;
    bool at_user_step;
    int status;
    std::string body;
    std::string text;
  };
  // The text is a sentence followed by a JSON array holding error, error_description and status.
  // XErr becomes a string, or null when absent. Each step knows its own codes: 2148916238 has a
  // fixed sentence at the user step, but at XSTS the service's Message "interdit" is used;
  // 2148916235 is the reverse, giving "m" at the user step. With neither a known code nor a
  // Message, the sentence comes from the HTTP status, as in "Échec HTTP 502 Bad Gateway.", and the
  // description is null.
  const Case cases[] = {
      {"user 2148916233", true, 401, R"({"XErr":2148916233,"Message":"m"})",
       R"(Le compte Microsoft n'a pas de profil Xbox Live. [{"error":"2148916233",)"
       R"("error_description":"Le compte Microsoft n'a pas de profil Xbox Live.","status":401}])"},
      {"user 2148916238", true, 401, R"({"XErr":2148916238,"Message":"m"})",
       R"(Le compte Xbox Live est interdit dans ce pays ou cette région. [{"error":"2148916238",)"
       R"("error_description":"Le compte Xbox Live est interdit dans ce pays ou cette région.","status":401}])"},
      {"user unknown XErr", true, 401, R"({"XErr":2148916235,"Message":"m"})",
       R"(m [{"error":"2148916235","error_description":"m","status":401}])"},
      {"user no XErr", true, 400, R"({"Message":"m"})", R"(m [{"error":null,"error_description":"m","status":400}])"},
      {"xsts 2148916233", false, 401, R"({"XErr":2148916233,"Message":"m"})",
       R"(Le compte Microsoft n'a pas de profil Xbox Live valide. [{"error":"2148916233",)"
       R"("error_description":"Le compte Microsoft n'a pas de profil Xbox Live valide.","status":401}])"},
      {"xsts 2148916238", false, 401, R"({"XErr":2148916238,"Message":"interdit"})",
       R"(interdit [{"error":"2148916238","error_description":"interdit","status":401}])"},
      {"xsts 2148916235", false, 401, R"({"XErr":2148916235})",
       R"(Le compte Xbox Live est mineur et nécessite une validation familiale. [{"error":"2148916235",)"
       R"("error_description":"Le compte Xbox Live est mineur et nécessite une validation familiale.","status":401}])"},
      {"xsts not json", false, 502, "<html>Bad Gateway</html>",
       R"(Échec HTTP 502 Bad Gateway. [{"error":null,"error_description":null,"status":502}])"},
      {"xsts XErr absent, no Message", false, 401, R"({"Identity":"0"})",
       R"(Échec HTTP 401 Unauthorized. [{"error":null,"error_description":null,"status":401}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set per row keeps the check for an empty Minecraft request list about this row alone.
    AuthFakes fakes;
    fakes.script_chain();
    FakeHttpServer& server = c.at_user_step ? fakes.xbox : fakes.xsts;
    // Has to come after script_chain: this later script is the one the step gets, in place of the
    // successful answer.
    server.script("POST", c.at_user_step ? "/user/authenticate" : "/xsts/authorize",
                  {FakeResponse::json(c.body, c.status)});
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, c.text);
    // Only the user step sends the Microsoft token, so an XSTS refusal leaves the flag false even
    // with a 401. At the user step a 400 without XErr sets it just as a 401 does.
    EXPECT_EQ(result.error().microsoft_token_refused, c.at_user_step && c.status != 502);
    // A refusal at either step ends the chain before the Minecraft services are called.
    EXPECT_TRUE(fakes.minecraft.requests().empty());
  }
  take_stderr();
}

TEST_F(ChainTest, RefusedAnswersAreLoggedRedacted) {
  fakes.script_chain();
  // The refusal carries a real fake token under the key "Token", so that the log has something to
  // hide.
  fakes.xsts.script("POST", "/xsts/authorize",
                    {FakeResponse::json(R"({"XErr":2148916233,"Token":")" + std::string(kXstsToken) + "\"}", 401)});
  run();
  // The body is logged after parsing, not as received: Token comes before XErr although XErr was
  // sent first, and the whole value under Token is replaced. No Minecraft line follows because the
  // chain stopped at XSTS.
  EXPECT_EQ(take_stderr(),
            "[xbox-live] status=200 OK\n"
            "[auth-flow:xsts_authorize] status=401 Unauthorized\n"
            "[auth-flow:xsts_authorize] error_body={\"Token\":\"[REDACTED]\",\"XErr\":2148916233}\n");
}

// A refusal may quote, under a key that names no secret, the very token it
// was sent: the value is masked in the logged body and in the page's text.
TEST_F(ChainTest, TokensEchoedByARefusalAreMaskedInTheLogAndTheText) {
  // The server is a pointer to a member of AuthFakes, so a row can name it before the AuthFakes it
  // applies to exists; the loop binds it to each row's own object.
  struct Case {
    const char* name;
    FakeHttpServer AuthFakes::*server;
    const char* method;
    const char* path;
    std::string body;
    std::string line;  // the error-body line
    std::string text;
  };
  // The same string the login step sends. It holds two values to mask, the user hash and the XSTS
  // token, hence "XBL3.0 x=[REDACTED];[REDACTED]" in the expected texts.
  const std::string identity = "XBL3.0 x=" + std::string(kUserHash) + ";" + std::string(kXstsToken);
  // Each row echoes the credential that its own step sent, inside ordinary prose, and only the
  // credential is masked: "bad ticket d=" keeps its prefix. The key that supplies the sentence
  // differs by service: Message for Xbox Live and XSTS, errorMessage for the login, detail for the
  // profile.
  const Case cases[] = {
      {"user authentication", &AuthFakes::xbox, "POST", "/user/authenticate",
       R"({"XErr":1,"Message":"bad ticket d=)" + std::string(kMicrosoftAccessToken) + "\"}",
       R"([xbox-live] error_body={"Message":"bad ticket d=[REDACTED]","XErr":1})",
       R"(bad ticket d=[REDACTED] [{"error":"1","error_description":"bad ticket d=[REDACTED]","status":400}])"},
      {"xsts", &AuthFakes::xsts, "POST", "/xsts/authorize",
       R"({"XErr":1,"Message":"bad user token )" + std::string(kXboxUserToken) + "\"}",
       R"([auth-flow:xsts_authorize] error_body={"Message":"bad user token [REDACTED]","XErr":1})",
       R"(bad user token [REDACTED] [{"error":"1","error_description":"bad user token [REDACTED]","status":400}])"},
      {"login", &AuthFakes::minecraft, "POST", "/authentication/login_with_xbox",
       R"({"errorMessage":"Invalid identity )" + identity + R"(","error":"E"})",
       R"([auth-flow:minecraft_login_with_xbox] error_body={"error":"E","errorMessage":"Invalid identity XBL3.0 x=[REDACTED];[REDACTED]"})",
       R"(Invalid identity XBL3.0 x=[REDACTED];[REDACTED] [{"error":"E",)"
       R"("error_description":"Invalid identity XBL3.0 x=[REDACTED];[REDACTED]","status":400}])"},
      {"profile", &AuthFakes::minecraft, "GET", "/minecraft/profile",
       R"({"detail":"Bearer )" + std::string(kMinecraftAccessToken) + " refused\"}",
       R"([auth-flow:minecraft_profile] error_body={"detail":"Bearer [REDACTED] refused"})",
       R"(Bearer [REDACTED] refused [{"error":null,"error_description":"Bearer [REDACTED] refused","status":400}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    fakes.script_chain();
    (fakes.*c.server).script(c.method, c.path, {FakeResponse::json(c.body, 400)});
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken));
    ASSERT_FALSE(result);
    // shown returns what it was given, so the text compared is the same one it has seen.
    EXPECT_EQ(shown(std::expected<void, std::string>(std::unexpected(result.error().text))).error(), c.text);
    // A substring match, because the status lines of the earlier steps come first. The added
    // newline makes sure nothing follows the masked body on its line.
    EXPECT_THAT(take_stderr(), HasSubstr(c.line + "\n"));
  }
}

TEST_F(ChainTest, AnEmptyUserListStopsOnlyAtTheFirstStep) {
  fakes.script_chain();
  // The answer has a token but no entry in xui, so there is no user hash for the later identity
  // token and the chain must stop before XSTS.
  fakes.xbox.script("POST", "/user/authenticate",
                    {FakeResponse::json(R"({"Token":"t","DisplayClaims":{"xui":[]}})")});
  EXPECT_EQ(failure(), "Xbox Live n'a retourné aucun identifiant utilisateur.");
  EXPECT_TRUE(fakes.xsts.requests().empty());

  // A second set is needed because the fixture's Xbox server is still scripted to answer the empty
  // list.
  AuthFakes second;
  second.script_chain();
  second.xsts.script("POST", "/xsts/authorize",
                     {FakeResponse::json(R"({"Token":")" + std::string(kXstsToken) + R"(","DisplayClaims":{"xui":[]}})")});
  ASSERT_TRUE(run_xbox_minecraft_login(second.services(), std::string(kMicrosoftAccessToken)));
  // With xui empty in the XSTS answer, the hash in this body can only come from the user step.
  EXPECT_THAT(second.minecraft.requests_to("/authentication/login_with_xbox").at(0).body,
              HasSubstr("XBL3.0 x=" + std::string(kUserHash) + ";"));
  take_stderr();
}

TEST_F(ChainTest, AnswersOfTheWrongShapeFailWithTheStepsTextAndTheirBodyIsLogged) {
  // Only the beginnings of the text and of the log line are stored, as the error text goes on with
  // the details of the parse failure.
  struct Case {
    const char* name;
    FakeHttpServer AuthFakes::*server;
    const char* method;
    const char* path;
    const char* text_start;
    const char* line_start;
  };
  // One body serves the four rows: it lacks the token that the first three steps need and the
  // skins that the profile needs.
  const Case cases[] = {
      {"user", &AuthFakes::xbox, "POST", "/user/authenticate", "Réponse Xbox Live invalide: ",
       "[xbox-live] parse_error_body="},
      {"xsts", &AuthFakes::xsts, "POST", "/xsts/authorize", "Réponse XSTS invalide: ",
       "[auth-flow:xsts_authorize] parse_error_body="},
      {"login", &AuthFakes::minecraft, "POST", "/authentication/login_with_xbox",
       "Réponse de connexion Minecraft invalide: ", "[auth-flow:minecraft_login_with_xbox] parse_error_body="},
      {"profile", &AuthFakes::minecraft, "GET", "/minecraft/profile", "Réponse de profil Minecraft invalide: ",
       "[auth-flow:minecraft_profile] parse_error_body="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    fakes.script_chain();
    // A profile without skins, an answer without its token.
    (fakes.*c.server).script(c.method, c.path, {FakeResponse::json(R"({"id":"i","name":"n","capes":[]})")});
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().text, StartsWith(c.text_start));
    // The rejected body is logged with its keys sorted: it was sent as id, name, capes and is
    // expected as capes, id, name.
    EXPECT_THAT(take_stderr(), HasSubstr(std::string(c.line_start) + R"({"capes":[],"id":"i","name":"n"})"));
  }
}

TEST_F(ChainTest, RefusedLoginsAndProfilesGiveTheServicesText) {
  struct Case {
    const char* name;
    const char* path;
    int status;
    std::string body;
    std::string text;
  };
  // For the profile, 404 and 401 have fixed sentences that win over the body: errorMessage "x" is
  // ignored. Other statuses use the service's own text, such as detail. An empty body gets a code
  // of the launcher's own, for example "minecraft_profile_failed", whereas a JSON body without an
  // error key gives null.
  const Case cases[] = {
      {"login errorMessage", "/authentication/login_with_xbox", 400, R"({"errorMessage":"Invalid app","error":"E"})",
       R"(Invalid app [{"error":"E","error_description":"Invalid app","status":400}])"},
      {"login empty", "/authentication/login_with_xbox", 500, "",
       R"(Échec de la connexion aux services Minecraft. [{"error":"minecraft_login_failed",)"
       R"("error_description":"Échec de la connexion aux services Minecraft.","status":500}])"},
      {"profile 404", "/minecraft/profile", 404, R"({"path":"/minecraft/profile","errorType":"NOT_FOUND"})",
       R"(Le compte Microsoft est valide, mais aucun profil Minecraft Java n'est associé. [{"error":null,)"
       R"("error_description":"Le compte Microsoft est valide, mais aucun profil Minecraft Java n'est associé.",)"
       R"("status":404}])"},
      {"profile 401 body", "/minecraft/profile", 401, R"({"path":"/minecraft/profile","errorMessage":"x"})",
       R"(Le token Minecraft est invalide ou expiré. [{"error":null,)"
       R"("error_description":"Le token Minecraft est invalide ou expiré.","status":401}])"},
      {"profile 401 empty", "/minecraft/profile", 401, "",
       R"(Le token Minecraft est invalide ou expiré. [{"error":"minecraft_profile_failed",)"
       R"("error_description":"Le token Minecraft est invalide ou expiré.","status":401}])"},
      {"profile 500 detail", "/minecraft/profile", 500, R"({"detail":"Down for maintenance"})",
       R"(Down for maintenance [{"error":null,"error_description":"Down for maintenance","status":500}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    fakes.script_chain();
    // The method follows from the path, since the profile is the only GET in the chain. The
    // string_view makes == compare characters; on two const char pointers it would compare
    // addresses.
    fakes.minecraft.script(std::string_view(c.path) == "/minecraft/profile" ? "GET" : "POST", c.path,
                           {FakeResponse::json(c.body, c.status)});
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, c.text);
    // A 401 here is about the Minecraft token, so it must not be reported as a refusal of the
    // Microsoft token.
    EXPECT_FALSE(result.error().microsoft_token_refused);
  }
  take_stderr();
}

TEST_F(ChainTest, AServiceThatCannotBeReachedOrBreaksOffIsNamed) {
  {
    AuthFakes fakes;
    // No script is needed: with the first server stopped, no step gets an answer.
    fakes.xbox.stop();
    auto result = run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().text, StartsWith("Impossible de contacter Xbox Live: "));
    // An unreachable service has said nothing about the token, so it must not count as refused.
    EXPECT_FALSE(result.error().microsoft_token_refused);
  }
  {
    AuthFakes fakes;
    fakes.script_chain();
    // The user step succeeds first, so the connection that is reset is the one to XSTS, and the
    // text must name that service.
    fakes.xsts.script("POST", "/xsts/authorize", {FakeResponse::reset()});
    EXPECT_THAT(run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken)).error().text,
                StartsWith("Impossible de contacter le service XSTS: "));
  }
  {
    AuthFakes fakes;
    fakes.script_chain();
    auto short_body = FakeResponse::json(profile_answer());
    // The body is complete JSON of a few hundred bytes, but the header announces 5000, so the
    // answer ends too early. The failure is then one of reading, with its own sentence, and the
    // JSON that did arrive is not used.
    short_body.declaredLength = 5000;
    fakes.minecraft.script("GET", "/minecraft/profile", {std::move(short_body)});
    EXPECT_THAT(run_xbox_minecraft_login(fakes.services(), std::string(kMicrosoftAccessToken)).error().text,
                StartsWith("Impossible de lire la réponse du profil Minecraft: "));
  }
  take_stderr();
}

TEST(ProfileSummary, ChoosesTheActiveTextureAndUpgradesItsUrl) {
  using documents::MinecraftSkin;
  struct Case {
    std::vector<MinecraftSkin> skins;
    std::optional<std::string> chosen;
  };
  // The first skin whose state is "ACTIVE" or missing is chosen, otherwise the first of the list,
  // otherwise none. So A without a state wins over an active B, while "active" in lower case does
  // not count and B is taken. If no skin is active, A is the fallback.
  const Case cases[] = {
      {{{"A", "INACTIVE"}, {"B", "ACTIVE"}}, "B"},
      {{{"A", "INACTIVE"}, {"B", "INACTIVE"}}, "A"},
      {{{"A", std::nullopt}, {"B", "ACTIVE"}}, "A"},
      {{{"A", "active"}, {"B", "ACTIVE"}}, "B"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    documents::MinecraftProfileApiResponse profile{"id", "name", c.skins, {}};
    const MinecraftProfileSummary summary = find_active_texture(profile, "t");
    EXPECT_EQ(summary.skinUrl, c.chosen);
    EXPECT_FALSE(summary.capeUrl);
  }
  documents::MinecraftProfileApiResponse bare{"id", "name", {}, {}};
  // The token given to the summary must not appear in its JSON, and missing addresses are written
  // as null rather than left out.
  EXPECT_EQ(json::write_json_compact(find_active_texture(bare, "secret")).value(),
            R"({"id":"id","name":"name","skinUrl":null,"capeUrl":null})");

  EXPECT_EQ(normalize_texture_url("http://textures.minecraft.net/texture/a"), "https://textures.minecraft.net/texture/a");
  // Every occurrence of the http texture prefix is replaced, including the one inside the query
  // string, not just the one at the start.
  EXPECT_EQ(normalize_texture_url("http://textures.minecraft.net/x?u=http://textures.minecraft.net/y"),
            "https://textures.minecraft.net/x?u=https://textures.minecraft.net/y");
  EXPECT_EQ(normalize_texture_url("http://example.com/texture/a"), "http://example.com/texture/a");
  EXPECT_EQ(normalize_texture_url("https://textures.minecraft.net/a"), "https://textures.minecraft.net/a");
}

}  // namespace
}  // namespace quorvane::auth
