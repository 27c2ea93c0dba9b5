// Decoding one argument out of a call body: what is accepted, and the value
// handed on. The failure texts are shown through the dispatcher in dispatch_test.

#include <gtest/gtest.h>

#include "app/command_arguments.hpp"
#include "documents/command_arguments.hpp"

namespace quorvane::app {
namespace {

using documents::DiscordActivityState;
using documents::MainInstanceResetOptions;

// Decodes single arguments out of small JSON bodies and compares the C++ values that come out,
// from plain texts and paths to records, optional records and enum names. Each test turns its text
// into a CallBody first, then hands the command name, the key and that body to a lookup or a
// decoder. The command name shows up in the failure texts, so tests that expect a value can pass a
// dummy such as "c". Records are tried by member name and by array position, which ties these
// tests to the order of the record's fields.
CallBody body(std::string_view json_text) { return call_body_from_text(json_text); }

TEST(CallBody, TextThatIsNotJsonIsKeptAsRawBytesAndEmptyTextIsTheEmptyObject) {
  // Unparsable text is no error at this stage: it becomes RawBytes, and the failure comes when a
  // command asks that body for a key.
  EXPECT_TRUE(std::holds_alternative<RawBytes>(body("{not json")));
  // A valid object followed by more text must not be accepted for its first part.
  EXPECT_TRUE(std::holds_alternative<RawBytes>(body("{} trailing")));
  EXPECT_EQ(std::get<json::Value>(body("")), json::Value(json::Value::Object{}));
  EXPECT_TRUE(std::get<json::Value>(body("null")).is_null());
}

TEST(FindCommandArgument, MatchesTheKeyExactlyAndKeepsNull) {
  // The three keys differ by case and by a leading space, so a lookup that folded or trimmed would
  // find 1 or 2 instead of null.
  auto b = body(R"({"payload":null,"Payload":1," payload":2})");
  auto found = find_command_argument({"complete_auth_login", "payload", b});
  ASSERT_TRUE(found);
  // A null value counts as present; whether it is acceptable is left to the decoder of the wanted
  // type.
  EXPECT_TRUE((*found)->is_null());
  auto absent = find_command_argument({"complete_auth_login", "payloads", b});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "command complete_auth_login missing required key payloads");
  // A body that is not an object has no keys.
  auto array_body = body(R"(["payload"])");
  EXPECT_FALSE(find_command_argument({"complete_auth_login", "payload", array_body}));
}

TEST(PlainDecoders, TakeTextsAndPathsUnchanged) {
  auto b = body(R"({"forgeVersion":"  47.4.0 ","sourcePath":"../a b/é.zip","sourcePaths":[],"enabled":false})");
  EXPECT_EQ(decode_argument<std::string>({"c", "forgeVersion", b}).value(), "  47.4.0 ");
  EXPECT_EQ(decode_argument<std::filesystem::path>({"c", "sourcePath", b}).value(), std::filesystem::path("../a b/é.zip"));
  EXPECT_TRUE(decode_argument<std::vector<std::filesystem::path>>({"c", "sourcePaths", b}).value().empty());
  EXPECT_EQ(decode_argument<bool>({"c", "enabled", b}).value(), false);
  // An empty string is a value like another and is not treated as a missing key.
  auto empty = body(R"({"forgeVersion":""})");
  EXPECT_EQ(decode_argument<std::string>({"c", "forgeVersion", empty}).value(), "");
  auto list = body(R"({"sourcePaths":["/a.jar","b.jar"]})");
  EXPECT_EQ(decode_argument<std::vector<std::filesystem::path>>({"c", "sourcePaths", list}).value(),
            (std::vector<std::filesystem::path>{"/a.jar", "b.jar"}));
}

TEST(RecordDecoders, AcceptTheObjectFormWithExtraKeysAndTheArrayForm) {
  auto object = body(
      R"({"payload":{"clientId":"c","code":"k","redirectUri":"r","codeVerifier":"v","scope":"s","extra":[1]}})");
  // Positions map to clientId, code, redirectUri, codeVerifier and scope, in that order.
  auto array = body(R"({"payload":["c","k","r","v","s"]})");
  auto from_object = decode_argument<documents::MicrosoftCodeExchangePayload>({"complete_auth_login", "payload", object});
  auto from_array = decode_argument<documents::MicrosoftCodeExchangePayload>({"complete_auth_login", "payload", array});
  ASSERT_TRUE(from_object) << from_object.error();
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_object, *from_array);
  // Comparing the two forms alone would also pass if both filled the wrong member, so one member
  // is checked by name.
  EXPECT_EQ(from_array->codeVerifier, "v");

  // Two elements suffice although the record has 15: the members left out at the end keep their
  // defaults, such as "msa" for userType.
  auto launch = body(R"({"request":["Steve","uuid-1"]})");
  auto request = decode_argument<documents::LaunchPreparationRequest>({"launch_main_instance", "request", launch});
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->authPlayerName, "Steve");
  EXPECT_EQ(request->userType, "msa");
  EXPECT_EQ(request->launcherName, "Launcher Quorvane");
}

TEST(RecordDecoders, NullForAnOptionalLaunchMemberIsNone) {
  // The object and the array form alike; the members with a default still want their type.
  for (const char* args : {
           R"({"request":{"authPlayerName":"Steve","authUuid":"u","authAccessToken":null,"clientId":null,)"
           R"("xuid":null,"resolutionWidth":null,"features":null,"extraPlaceholders":null}})",
           R"({"request":["Steve","u",null,"msa",null,null,"Launcher Quorvane","0.1.0","{}",null,null,null,false,)"
           R"(null,null]})",
       }) {
    auto b = body(args);
    auto request = decode_argument<documents::LaunchPreparationRequest>({"launch_main_instance", "request", b});
    ASSERT_TRUE(request) << args << ": " << request.error();
    // The expected request sets just the two required members, so every null above has to end as
    // that member's default.
    EXPECT_EQ(*request, (documents::LaunchPreparationRequest{.authPlayerName = "Steve", .authUuid = "u"})) << args;
  }
  // launcherName may be left out but is not optional, so an explicit null is a type error.
  auto typed = body(R"({"request":{"authPlayerName":"Steve","authUuid":"u","launcherName":null}})");
  EXPECT_EQ(decode_argument<documents::LaunchPreparationRequest>({"launch_main_instance", "request", typed}).error(),
            "invalid args `request` for command `launch_main_instance`: invalid type: null, expected a string");
}

TEST(ResetOptions, AbsentOrNullIsNoneAndMissingFlagsAreTrue) {
  // A default-constructed record stands for "all flags true"; changing a default in the struct
  // changes what these cases expect.
  const MainInstanceResetOptions all_true{};
  struct Case {
    const char* args;
    std::optional<MainInstanceResetOptions> expected;
  };
  MainInstanceResetOptions worlds_false;
  worlds_false.keepWorlds = false;
  MainInstanceResetOptions first_two_false;
  first_two_false.keepMinecraftSettings = false;
  first_two_false.keepWorlds = false;
  // None and all-true are different results: a missing key, a null and a body that is itself null
  // give none, while an empty object or array gives a record. In [false,false] the values go to
  // keepMinecraftSettings and keepWorlds by position, and the remaining flags stay true.
  const Case cases[] = {
      {R"({})", std::nullopt},
      {R"({"options":null})", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"options":{}})", all_true},
      {R"({"options":[]})", all_true},
      {R"({"options":{"keepWorlds":false}})", worlds_false},
      {R"({"options":[false,false]})", first_two_false},
  };
  for (const auto& c : cases) {
    auto b = body(c.args);
    auto decoded = decode_optional_argument<MainInstanceResetOptions>({"reset_main_instance", "options", b});
    ASSERT_TRUE(decoded) << c.args << ": " << decoded.error();
    // The decoded value is itself an optional, so this compares none with none as well as record
    // with record.
    EXPECT_EQ(*decoded, c.expected) << c.args;
  }
}

TEST(ActivityArgument, ANameOrAOneKeyObjectWithNull) {
  auto text = body(R"({"activity":"inGame"})");
  // The object form carries the name as its single key, and null is the value that goes with a
  // name that has no data.
  auto object = body(R"({"activity":{"preparingLauncher":null}})");
  EXPECT_EQ(decode_argument<DiscordActivityState>({"set_discord_activity", "activity", text}).value(),
            DiscordActivityState::InGame);
  EXPECT_EQ(decode_argument<DiscordActivityState>({"set_discord_activity", "activity", object}).value(),
            DiscordActivityState::PreparingLauncher);
}

}  // namespace
}  // namespace quorvane::app
