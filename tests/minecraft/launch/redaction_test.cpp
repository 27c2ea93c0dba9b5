#include "minecraft/launch/launch_redaction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::launch {
namespace {

using ::testing::ElementsAre;

const std::vector<std::string> kSecrets{"eyJhbGciOi.secret-token", "{\"textures\":[\"v\"]}"};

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
