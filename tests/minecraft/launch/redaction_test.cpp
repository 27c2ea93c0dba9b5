#include "minecraft/launch/launch_redaction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::launch {
namespace {

using ::testing::ElementsAre;

const std::vector<std::string> kSecrets{"eyJhbGciOi.secret-token", "{\"textures\":[\"v\"]}"};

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
    EXPECT_EQ(redact_output_line(c.line, kSecrets), c.redacted ? "[redacted-sensitive-log-line]" : c.line) << c.line;
  }
  EXPECT_TRUE(is_sensitive_launch_text("MINECRAFT_ACCESS_TOKEN"));
  EXPECT_FALSE(is_sensitive_launch_text("eyJhbGciOi.secret-token"));
}

TEST(LaunchRedaction, SecretValuesOfARequest) {
  documents::LaunchPreparationRequest request;
  EXPECT_TRUE(launch_secret_values(request).empty());  // no token yet, user properties "{}"
  request.authAccessToken = "tok";
  request.userProperties = "{\"a\":[\"b\"]}";
  EXPECT_THAT(launch_secret_values(request), ElementsAre("tok", "{\"a\":[\"b\"]}"));
}

TEST(LaunchRedaction, DisplayedCommand) {
  const std::vector<std::string> args{
      "-Dfoo.authorization=abc",    // marker with "=": the name stays
      "-DBEARER abc",               // marker without "=": all of it
      "-Dsession=eyJhbGciOi.secret-token",  // the token value after "="
      "eyJhbGciOi.secret-token=x",  // the token value before "=": all of it
      "-Xmx4096M",
      "net.minecraft.client.main.Main",
      "--accessToken",
      "eyJhbGciOi.secret-token",
      "--USERPROPERTIES",
      "{}",
      "--username",
      "Player",
      "--accesstoken",  // a masking flag as the last argument masks nothing
  };
  EXPECT_THAT(display_command("/rt/bin/java", args, kSecrets),
              ElementsAre("/rt/bin/java", "-Dfoo.authorization=<redacted>", "<redacted>", "-Dsession=<redacted>",
                          "<redacted>", "-Xmx4096M", "net.minecraft.client.main.Main", "--accessToken", "<redacted>",
                          "--USERPROPERTIES", "<redacted>", "--username", "Player", "--accesstoken"));
}

}  // namespace
}  // namespace quorvane::launch
