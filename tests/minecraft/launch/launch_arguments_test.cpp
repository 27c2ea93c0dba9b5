/*
 * Checks how launch arguments are made, from single placeholders up to whole argument lists. A
 * launch request yields two maps: feature flags, which decide the rules that let an argument in,
 * and placeholder values, which fill the ${name} parts of the arguments kept. The expansion tests
 * pass both maps by hand, so each stage is checked apart from the one that would feed it. The
 * memory limit is a separate step that adds to a finished JVM argument list. Nothing here
 * downloads or starts a game.
 */
#include "minecraft/launch/launch_arguments.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/json/record.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using minecraft::MinecraftErrorCode;
using ::testing::ElementsAre;

// The error side carries either the name that has no value or the fixed text invalid_placeholder
// when a ${ is never closed, so callers can tell the two apart by that string.
TEST(Placeholders, SinglePassSubstitution) {
  const PlaceholderValues values{{"a", "A"}, {"b", "B"}, {"nested", "${a}"}, {"", "never"}};
  struct Case {
    std::string text;
    std::expected<std::string, std::string> result;
  };
  // Only a $ directly followed by { opens a placeholder. In $${a} the first $ is therefore copied
  // as it is and ${a} becomes A, giving $A. One bad placeholder fails the whole text: ${a}${
  // returns the error and not the A already resolved.
  const Case cases[] = {
      {"${a}-${b}", "A-B"},
      {"plain $ and } and {a}", "plain $ and } and {a}"},
      {"$${a}", "$A"},
      {"${nested}", "${a}"},  // a value is never scanned again
      {"x${missing}y", std::unexpected(std::string("missing"))},
      {"ends with ${a", std::unexpected(std::string("invalid_placeholder"))},
      {"${a}${", std::unexpected(std::string("invalid_placeholder"))},
      {"${}", "never"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_placeholders(c.text, values), c.result) << c.text;
  EXPECT_EQ(substitute_placeholders("${}", {}), std::unexpected(std::string("")));
}

// The message names just the placeholder, while the details carry the full argument around it, so
// the user can find which option failed. No path is set, since no file is involved.
TEST(Placeholders, UnresolvedArgumentQuotesTheWholeArgument) {
  auto resolved = resolve_argument_placeholders("--quickPlayPath=${quickPlayPath}", {});
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().code, MinecraftErrorCode::placeholderResolutionFailed);
  EXPECT_EQ(resolved.error().message,
            "Impossible de resoudre le placeholder '${quickPlayPath}' dans la specification de lancement.");
  EXPECT_EQ(resolved.error().details,
            "Source: '--quickPlayPath=${quickPlayPath}'. Aucune valeur n'a ete fournie pour ce placeholder.");
  EXPECT_FALSE(resolved.error().path);
}

// The known flags are present in the result even when the request does not name them, with false
// as their value. Flags from the request are kept, including unknown ones such as custom_flag, but
// has_custom_resolution follows the sizes: the request says true and the result is still false
// with a width alone.
TEST(FeatureFlags, FromTheRequest) {
  LaunchPreparationRequest request;
  request.resolutionWidth = 1280;
  request.features = {{"has_custom_resolution", true}, {"is_demo_user", true}, {"custom_flag", true}};
  EXPECT_EQ(launch_feature_flags(request),
            (FeatureFlags{{"custom_flag", true},
                          {"has_custom_resolution", false},  // only one size given
                          {"has_quick_play_support", false},
                          {"has_quick_plays_support", false},
                          {"is_demo_user", true},
                          {"is_quick_play_multiplayer", false},
                          {"is_quick_play_realms", false},
                          {"is_quick_play_singleplayer", false}}));
  // The height completes the pair, and the flag turns true with nothing else changed in the
  // request.
  request.resolutionHeight = 720;
  EXPECT_TRUE(launch_feature_flags(request).at("has_custom_resolution"));
}

// Builds the values from fixed paths and a fixed profile. The paths are only turned into text, so
// /data need not exist. The host is a parameter because the classpath separator depends on it.
class PlaceholderValuesTest : public ::testing::Test {
 protected:
  PlaceholderValues values(const LaunchPreparationRequest& request,
                           const platform::HostPlatform& host = platform::kLinuxPlatform) {
    return build_placeholder_values({paths_, game_, profile_, "/l/a.jar:/l/b.jar", natives_, request, host});
  }
  storage::LauncherPaths paths_ = storage::launcher_paths_under("/data");
  fs::path game_ = paths_.gameDir;
  fs::path natives_ = paths_.temp / "natives/1.20.1-forge-47.4.0";
  // Filled by position, so the order matters: release comes out as version_type and 5 as
  // assets_index_name in the values below.
  ResolvedVersionProfile profile_{"1.20.1-forge-47.4.0", "1.20.1-forge-47.4.0", "release", "Main", "5", "1.20.1"};
};

// Compares the whole map, so a key too many fails as surely as a missing one. The request sets
// neither user type nor height, so msa and 480 are defaults. The width given alone is still used
// here as 1280, although the feature flag needs both sizes. Two pairs share a value: assets_root
// with game_assets, and xuid with auth_xuid.
TEST_F(PlaceholderValuesTest, TheTwentyThreeValues) {
  LaunchPreparationRequest request;
  request.authPlayerName = "Player";
  request.authUuid = "uuid";
  request.authAccessToken = "token";
  request.clientId = "client";
  request.xuid = "xuid";
  request.resolutionWidth = 1280;
  const std::string assets = paths_.assets.string();
  EXPECT_EQ(values(request), (PlaceholderValues{
                                 {"auth_player_name", "Player"},
                                 {"version_name", "1.20.1-forge-47.4.0"},
                                 {"game_directory", game_.string()},
                                 {"assets_root", assets},
                                 {"assets_index_name", "5"},
                                 {"auth_uuid", "uuid"},
                                 {"auth_access_token", "token"},
                                 {"user_type", "msa"},
                                 {"version_type", "release"},
                                 {"natives_directory", natives_.string()},
                                 {"launcher_name", "Launcher Quorvane"},
                                 {"launcher_version", "0.1.0"},
                                 {"classpath", "/l/a.jar:/l/b.jar"},
                                 {"classpath_separator", ":"},
                                 {"library_directory", paths_.libraries.string()},
                                 {"clientid", "client"},
                                 {"xuid", "xuid"},
                                 {"auth_xuid", "xuid"},
                                 {"user_properties", "{}"},
                                 {"resolution_width", "1280"},
                                 {"resolution_height", "480"},
                                 {"game_assets", assets},
                                 {"arch", "64"},
                             }));
  EXPECT_EQ(values(request, platform::kWindowsPlatform).at("classpath_separator"), ";");
  // Extra placeholders are applied over the built-in ones: a name already there takes the new
  // value, and a new name is added.
  request.extraPlaceholders = {{"auth_player_name", "Other"}, {"quickPlayPath", "qp.json"}};
  EXPECT_EQ(values(request).at("auth_player_name"), "Other");
  EXPECT_EQ(values(request).at("quickPlayPath"), "qp.json");
}

TEST(ArgumentExpansion, RulesAndValues) {
  // Covers the shapes an entry can take: a plain string, a rule with a list of values and a rule
  // with a single value. The list adds several arguments in its own order.
  auto arguments = json::read_json_record<std::vector<documents::ManifestArgument>>(R"([
    "--username", "${auth_player_name}",
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
     "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]},
    {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-XX:HeapDumpPath=x"},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": "-Dlinux=yes"}
  ])");
  ASSERT_TRUE(arguments);
  const PlaceholderValues values{{"auth_player_name", "Player"}, {"resolution_width", "854"},
                                 {"resolution_height", "480"}};
  // The resolution rule fails on the false flag and the windows rule on the host, so three
  // arguments remain.
  auto plain = expand_launch_arguments(*arguments, {{"has_custom_resolution", false}}, values, platform::kLinuxPlatform);
  ASSERT_TRUE(plain);
  EXPECT_THAT(*plain, ElementsAre("--username", "Player", "-Dlinux=yes"));
  // With the flag true and a Windows host, the four size arguments come in and the linux one drops
  // out, while the order of the JSON is kept.
  auto sized = expand_launch_arguments(*arguments, {{"has_custom_resolution", true}}, values, platform::kWindowsPlatform);
  ASSERT_TRUE(sized);
  EXPECT_THAT(*sized, ElementsAre("--username", "Player", "--width", "854", "--height", "480", "-XX:HeapDumpPath=x"));
  // With no values, --username passes because it has no placeholder, and the next argument stops
  // the expansion. The caller gets an error instead of a shortened list.
  auto missing = expand_launch_arguments(*arguments, {}, {}, platform::kLinuxPlatform);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().details,
            "Source: '${auth_player_name}'. Aucune valeur n'a ete fournie pour ce placeholder.");
}

TEST(MaxMemory, ClampedAndOnlyWhenAsked) {
  // The limit is kept between 2048 and 16384, both included: 1024 is raised to 2048, 20000 is
  // lowered to 16384, and 6144 passes unchanged.
  const std::pair<std::uint32_t, std::string> cases[] = {
      {1024, "-Xmx2048M"}, {2048, "-Xmx2048M"}, {6144, "-Xmx6144M"}, {16384, "-Xmx16384M"}, {20000, "-Xmx16384M"}};
  for (const auto& [asked, argument] : cases) {
    std::vector<std::string> jvm{"-cp", "x"};
    // The argument goes at the end, and what the list already holds stays in place.
    push_max_memory_argument(jvm, asked);
    EXPECT_THAT(jvm, ElementsAre("-cp", "x", argument));
  }
  // Without a requested size the list stays untouched: no default -Xmx is added.
  std::vector<std::string> jvm{"-cp"};
  push_max_memory_argument(jvm, std::nullopt);
  EXPECT_THAT(jvm, ElementsAre("-cp"));
}

}  // namespace
}  // namespace quorvane::launch
