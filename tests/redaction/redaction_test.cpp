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
  const SecretValues quoted{"passe\"secrete", "passe\"se"};
  EXPECT_EQ(mask_secret_values(R"(dit passe"secrete [{"error_description":"dit passe\"secrete"}])", quoted),
            R"(dit [REDACTED] [{"error_description":"dit [REDACTED]"}])");
  EXPECT_EQ(mask_secret_values("passe\"se passe\"se", quoted), "[REDACTED] [REDACTED]");
  EXPECT_EQ(mask_secret_values("rien", SecretValues{""}), "rien");

  SecretValues added;
  for (std::string_view value : {"a", "", "a", "b"}) add_secret_value(added, value);
  EXPECT_EQ(added, (SecretValues{"a", "b"}));
}

// A service may echo a value it was sent in a form, encoded as its own
// encoder does it; and a value too short to be told from a word is masked by
// its key or marker only.
TEST(Redaction, KnownValuesAreMaskedInEveryEncodingAndOnlyFromEightCharacters) {
  const std::string refresh = "RT-OLD/ab+cd=ef";
  struct Case {
    const char* name;
    std::string value;
    std::string text;
    std::string masked;
  };
  const Case cases[] = {
      {"as it stands", refresh, "refused RT-OLD/ab+cd=ef.", "refused [REDACTED]."},
      {"form-encoded", refresh, "refresh_token=RT-OLD%2Fab%2Bcd%3Def&x=1", "refresh_token=[REDACTED]&x=1"},
      {"lower-case hex", refresh, "RT-OLD%2fab%2bcd%3def", "[REDACTED]"},
      {"every byte encoded, cases mixed", refresh, "%52%54%2d%4f%4C%44%2F%61%62%2B%63%64%3D%65%66!",
       "[REDACTED]!"},
      {"blank as + or %20", "mot de passe", "a=mot+de+passe b=mot%20de%20passe c=mot de passe",
       "a=[REDACTED] b=[REDACTED] c=[REDACTED]"},
      {"a percent sign of the value", "100%secret", "x=100%25secret y=100%secret", "x=[REDACTED] y=[REDACTED]"},
      {"a value holding %25 as it stands", "abc%25defghij", "literal abc%25defghij end", "literal [REDACTED] end"},
      {"only a part", refresh, "RT-OLD%2Fab%2Bcd%3D", "RT-OLD%2Fab%2Bcd%3D"},
      {"+ is no blank for a value without one", "RT+OLD/ab", "RT OLD/ab", "RT OLD/ab"},
      {"one character", "o", "Failed to connect to", "Failed to connect to"},
      {"seven characters", "connect", "Failed to connect to", "Failed to connect to"},
      {"eight characters", "connect ", "Failed to connect to", "Failed to [REDACTED]to"},
      {"seven two-byte characters", "ééééééé", "x ééééééé", "x ééééééé"},
      {"eight two-byte characters", "éééééééé", "x éééééééé", "x [REDACTED]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SecretValues secrets{c.value};
    EXPECT_EQ(mask_secret_values(c.text, secrets), c.masked);
    EXPECT_EQ(holds_secret_value(c.text, secrets), c.masked != c.text);
  }

  // The same inside a JSON answer whose member says nothing of a token, and in
  // a line of the game's output.
  const SecretValues secrets{refresh};
  EXPECT_EQ(redact_auth_body(R"({"error_description":"Jeton RT-OLD%2Fab%2Bcd%3Def inconnu"})", secrets),
            R"({"error_description":"Jeton [REDACTED] inconnu"})");
  EXPECT_EQ(redact_output_line("GET /?t=RT-OLD%2fab%2bcd%3def", secrets), "[redacted-sensitive-log-line]");
  // A short value stays masked where its key says it is a secret.
  EXPECT_EQ(redact_auth_body(R"({"code":"o","refresh_token":"o"})", SecretValues{"o"}),
            R"({"code":"o","refresh_token":"[REDACTED]"})");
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
