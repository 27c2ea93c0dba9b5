// The auth error text, the services error text, and the diagnostic lines.

#include "auth/auth_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/auth_error_text.hpp"
#include "auth_test_support.hpp"

namespace quorvane::auth {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Pins whole strings, so a change in wording, key order or spacing fails here. The description
// serves as the sentence when there is one; otherwise the sentence is built from the status and
// its reason phrase. Absent values stay in the JSON as null.
TEST(AuthErrorText, SentenceThenTheFactsInBrackets) {
  EXPECT_EQ(auth_http_error_text(500, "minecraft_login_failed", "Échec de la connexion aux services Minecraft."),
            R"(Échec de la connexion aux services Minecraft. [{"error":"minecraft_login_failed",)"
            R"("error_description":"Échec de la connexion aux services Minecraft.","status":500}])");
  EXPECT_EQ(auth_http_error_text(404, std::nullopt, std::nullopt),
            R"(Échec HTTP 404 Not Found. [{"error":null,"error_description":null,"status":404}])");
  EXPECT_EQ(auth_http_error_text(599, "x", std::nullopt),
            R"(Échec HTTP 599 <unknown status code>. [{"error":"x","error_description":null,"status":599}])");
  // Quotes stay bare in the sentence but are escaped inside the JSON.
  EXPECT_EQ(auth_http_error_text(400, std::nullopt, "dit \"non\""),
            R"(dit "non" [{"error":null,"error_description":"dit \"non\"","status":400}])");
}

TEST(AuthErrorText, ServicesErrorsTakeTheStepsSentenceThenTheAnswersOwn) {
  // Only 401 has a sentence of its own, and it displaces even the answer's errorMessage "m", in
  // the JSON as well.
  const StatusMessage messages[] = {{401, "Jeton refusé."}};
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string text;
  };
  // Without a sentence for the status, the text comes from errorMessage, then from path or detail,
  // then from the default. The code "fallback" appears when the body is not JSON, is empty, or
  // holds a non-string error; a readable object without error, such as {}, gives null instead.
  const Case cases[] = {
      {400, R"({"path":"/p","errorMessage":"m","error":"E"})",
       R"(m [{"error":"E","error_description":"m","status":400}])"},
      {400, R"({"path":"/p"})", R"(/p [{"error":null,"error_description":"/p","status":400}])"},
      {400, R"({"errorType":"T","detail":"d"})", R"(d [{"error":null,"error_description":"d","status":400}])"},
      {502, "Bad Gateway", R"(Défaut. [{"error":"fallback","error_description":"Défaut.","status":502}])"},
      {400, "{}", R"(Défaut. [{"error":null,"error_description":"Défaut.","status":400}])"},
      {400, R"({"error":1})", R"(Défaut. [{"error":"fallback","error_description":"Défaut.","status":400}])"},
      {401, R"({"errorMessage":"m","error":"E"})",
       R"(Jeton refusé. [{"error":"E","error_description":"Jeton refusé.","status":401}])"},
      {401, "", R"(Jeton refusé. [{"error":"fallback","error_description":"Jeton refusé.","status":401}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(minecraft_services_error_text(c.status, c.body, "fallback", messages, "Défaut."), c.text) << c.body;
  }
}

// The inherited fixture captures stderr from SetUp on and searches it for the fake tokens in
// TearDown.
class AuthLogLines : public NoTokenLeakTest {};

TEST_F(AuthLogLines, EachLineIsOneLineWithItsPrefix) {
  AuthLog::xbox_live().status(200);
  log_auth_status("xsts_authorize", 503);
  // The body carries a fake token, so the expected line shows it redacted; the keys also come out
  // sorted, access_token before error.
  log_auth_error_body("minecraft_profile", R"({"error":"x","access_token":")" + std::string(kMinecraftAccessToken) + "\"}");
  // An empty body still produces its line, with nothing after the equals sign.
  log_auth_parse_error_body("minecraft_profile", "");
  EXPECT_EQ(take_stderr(),
            "[xbox-live] status=200 OK\n"
            "[auth-flow:xsts_authorize] status=503 Service Unavailable\n"
            "[auth-flow:minecraft_profile] error_body={\"access_token\":\"[REDACTED]\",\"error\":\"x\"}\n"
            "[auth-flow:minecraft_profile] parse_error_body=\n");
}

}  // namespace
}  // namespace quorvane::auth
