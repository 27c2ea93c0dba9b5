// What counts as secret and how it is masked: sign-in bodies by key, launch
// texts by marker, and known values wherever they appear.

#include "redaction/redaction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::redaction {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Tokens as the sign-in services hand them out: runs of more than 20 token
// characters.
constexpr std::string_view kAuthorizationCode = "M.C507_fake-authorization-code-0001";
constexpr std::string_view kMicrosoftAccessToken = "EwBgA+fake/microsoft-access-token-0001=";
constexpr std::string_view kXstsToken = "eyJlbmMiOi.fake-xsts-token-00000001";

std::string xsts_answer() {
  return R"({"IssueInstant":"2024-01-01T00:00:00.0000000Z","NotAfter":"2024-01-15T00:00:00.0000000Z","Token":")" +
         std::string(kXstsToken) + R"(","DisplayClaims":{"xui":[{"uhs":"2535405290989145"}]}})";
}

TEST(Redaction, SecretMembersAreFoundByKeyIgnoringAsciiCase) {
  const std::pair<const char*, bool> keys[] = {
      {"uhs", true},          {"UHS", true},          {"xToKeNx", true},        {"Token", true},
      {"TOKEN", true},        {"tokenType", true},    {"access_token", true},   {"refresh_token", true},
      {"RpsTicket", true},    {"Authorization", true}, {"uhsHash", false},      {"uhs ", false},
      {"xui", false},         {"NotAfter", false},    {"tokén", false},
  };
  for (const auto& [key, secret] : keys) EXPECT_EQ(is_secret_member_key(key), secret) << key;
}

TEST(Redaction, JsonBodiesAreRewrittenCompactlyWithEverySecretMasked) {
  const std::pair<std::string, std::string> cases[] = {
      {" 42 ", "42"},
      {"", ""},
      {R"([1,{"Refresh_Token":{"a":[1,2]},"keep":"v"}])", R"([1,{"Refresh_Token":"[REDACTED]","keep":"v"}])"},
      {xsts_answer(),
       R"({"DisplayClaims":{"xui":[{"uhs":"[REDACTED]"}]},"IssueInstant":"2024-01-01T00:00:00.0000000Z",)"
       R"("NotAfter":"2024-01-15T00:00:00.0000000Z","Token":"[REDACTED]"})"},
      {R"({"uhsHash":"h","UHS":"x","xToKeNx":5,"Authorization":null})",
       R"({"Authorization":"[REDACTED]","UHS":"[REDACTED]","uhsHash":"h","xToKeNx":"[REDACTED]"})"},
  };
  for (const auto& [body, logged] : cases) EXPECT_EQ(redact_auth_body(body), logged) << body;
}

TEST(Redaction, BodiesThatAreNotJsonShowOnlyAShortMaskedPreview) {
  const std::string html = "<html>\n<body>Bad request for token " + std::string(kMicrosoftAccessToken) +
                           " and code=" + std::string(kAuthorizationCode) + "</body></html>";
  const std::string logged = redact_auth_body(html);
  EXPECT_EQ(logged, "[non-json body, " + std::to_string(html.size()) +
                        " bytes] <html> <body>Bad request for token [REDACTED] and [REDACTED]</body></html>");

  // Short runs stay readable; the preview stops after 512 characters.
  EXPECT_EQ(redact_token_runs("a-19-character-run! and a 20-characters-long-run"), "a-19-character-run! and a [REDACTED]");
  const std::string long_text(2000, ' ');
  const std::string preview = redact_auth_body("é" + long_text);
  EXPECT_EQ(preview, "[non-json body, 2002 bytes] é" + std::string(511, ' '));

  // A document nested past the reader's limit is not JSON to the log either.
  const std::string deep = std::string(200, '[') + "\"" + std::string(kXstsToken) + "\"" + std::string(200, ']');
  EXPECT_THAT(redact_auth_body(deep), AllOf(StartsWith("[non-json body, "), Not(HasSubstr(kXstsToken))));
}

TEST(Redaction, LongJsonBodiesAreCut) {
  const std::string body = R"({"detail":")" + std::string(10000, 'x') + R"("})";
  const std::string logged = redact_auth_body(body);
  EXPECT_EQ(logged, R"({"detail":")" + std::string(4096 - 11, 'x') + "... [truncated, 10013 bytes]");
}

// A member whose key says nothing (errorMessage, Message) may still echo a
// token the flow sent; the known values are masked in it, whatever escaping
// the service used, and in a body that is not JSON even when shorter than a
// token run.
TEST(Redaction, KnownValuesAreMaskedWhereverTheyAppear) {
  const SecretValues secrets{std::string(kXstsToken), "sh0rt/secret", "2535405290989145"};
  const std::pair<std::string, std::string> cases[] = {
      {R"({"errorMessage":"Invalid token XBL3.0 x=2535405290989145;)" + std::string(kXstsToken) + R"(","path":"/p"})",
       R"({"errorMessage":"Invalid token XBL3.0 x=[REDACTED];[REDACTED]","path":"/p"})"},
      {R"({"detail":["sh0rt\/secret",{"x":"\u0073h0rt/secret!"}]})",
       R"({"detail":["[REDACTED]",{"x":"[REDACTED]!"}]})"},
      {"refused: sh0rt/secret", "[non-json body, 21 bytes] refused: [REDACTED]"},
      {R"({"errorMessage":"nothing known"})", R"({"errorMessage":"nothing known"})"},
  };
  for (const auto& [body, logged] : cases) EXPECT_EQ(redact_auth_body(body, secrets), logged) << body;

  // In a finished text, the value as it stands and as the JSON writer escapes
  // it; a value that holds another is masked whole.
  const SecretValues quoted{"ab\"cd", "ab"};
  EXPECT_EQ(mask_secret_values(R"(dit ab"cd [{"error_description":"dit ab\"cd"}])", quoted),
            R"(dit [REDACTED] [{"error_description":"dit [REDACTED]"}])");
  EXPECT_EQ(mask_secret_values("ab ab", quoted), "[REDACTED] [REDACTED]");
  EXPECT_EQ(mask_secret_values("rien", SecretValues{""}), "rien");

  SecretValues added;
  for (std::string_view value : {"a", "", "a", "b"}) add_secret_value(added, value);
  EXPECT_EQ(added, (SecretValues{"a", "b"}));
}

const std::vector<std::string> kLaunchSecrets{"eyJhbGciOi.secret-token", "{\"textures\":[\"v\"]}"};

TEST(LaunchRedaction, OutputLines) {
  struct Case {
    std::string line;
    bool redacted;
  };
  const Case cases[] = {
      {"[Render thread/INFO]: Setting user: Player", false},
      {"", false},
      {"Loaded {} mods", false},
      {"XSTS ticket refreshed", true},             // markers are matched with ASCII letters lowered
      {"header: Bearer abc", true},
      {"bearer", false},                           // the marker is "bearer " with its blank
      {"token: abc", true},
      {"token = abc", false},
      {"--userProperties {}", true},
      {"using accessToken abc", true},
      {"session eyJhbGciOi.secret-token ready", true},  // the bare token value
      {"props {\"textures\":[\"v\"]}", true},          // the user properties value
      {"eyJhbGciOi.secret-toke", false},               // a part of the token is not the token
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_output_line(c.line, kLaunchSecrets), c.redacted ? "[redacted-sensitive-log-line]" : c.line)
        << c.line;
  }
  EXPECT_TRUE(is_sensitive_launch_text("MINECRAFT_ACCESS_TOKEN"));
  EXPECT_FALSE(is_sensitive_launch_text("eyJhbGciOi.secret-token"));
}

}  // namespace
}  // namespace quorvane::redaction
