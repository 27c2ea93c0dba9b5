// config.json and instance.json: their readers' particulars and their exact bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "documents/local_files.hpp"

namespace quorvane::documents {
namespace {

// Opens the file below QUORVANE_SOURCE_DIR, so the tests do not depend on the working directory.
// Binary mode keeps line ends untranslated, which the byte-for-byte comparisons need. A file that
// cannot be opened gives an empty string, and the comparison in the calling test then fails.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/documents/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills the struct by position, in the order root, accounts, instances, runtime, assets,
// libraries, versions, temp, logs. All nine values are built alike, so two swapped ones would
// still compile and only show up against config.json.
DirectoryLayout layout(const std::string& root) {
  return {root,           root + "/accounts",  root + "/instances", root + "/runtime", root + "/assets",
          root + "/libraries", root + "/versions", root + "/temp",  root + "/logs"};
}

// This text is also part of the bytes in the config and instance fixtures, so a change here needs
// the same change there.
const std::string kRoot = "/home/joueur/.local/share/Launcher Quorvane";

// Reads a document and writes it back compactly, so one expected string can describe either
// outcome: the normalised JSON, or "ERR " and the reader's message. Only read errors take the ERR
// form.
template <class T>
std::string round(std::string_view doc) {
  auto r = json::read_json_record<T>(doc);
  if (!r) return "ERR " + r.error().display();
  return json::write_json_compact(*r).value();
}

// The keys stand in the order the writer uses, which lets the same text serve as input and as
// expected output.
std::string paths_json() {
  return R"({"root":"/r","accounts":"/a","instances":"/i","runtime":"/u","assets":"/s","libraries":"/l","versions":"/v","temp":"/t","logs":"/g"})";
}

// Checks both directions against one fixture: the writer must give its exact bytes, and the reader
// must turn those bytes back into an equal struct.
TEST(GlobalConfigDocument, FreshFileBytes) {
  GlobalConfig config{"Launcher Quorvane", 1, "main", true, layout(kRoot)};
  EXPECT_EQ(json::write_json_pretty(config).value(), fixture("config.json"));
  auto back = json::read_json_record<GlobalConfig>(fixture("config.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, config);
}

// A missing discordRichPresenceEnabled reads as true, but null is a type error. Unknown keys are
// skipped and lost on writing. In the array form the reported length is the zero-based position of
// the first missing value without a default: three values give 4, because position 3 has a default
// and paths at position 4 has not, while two values give 2.
TEST(GlobalConfigDocument, ReaderParticulars) {
  const std::string p = paths_json();
  // Columns are counted from 1 and point at the last character read. The number 4294967296 is one
  // above the u32 maximum; it starts at column 37 and has ten digits, hence column 46.
  const struct {
    std::string doc, expected;
  } cases[] = {
      {R"({"launcherName":"L","configVersion":0,"mainInstanceId":"m","paths":)" + p + "}",
       R"({"launcherName":"L","configVersion":0,"mainInstanceId":"m","discordRichPresenceEnabled":true,"paths":)" + p + "}"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","discordRichPresenceEnabled":null,"paths":)" + p + "}",
       "ERR invalid type: null, expected a boolean at line 1 column 92"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","discordRichPresenceEnabled":"false","paths":)" + p + "}",
       "ERR invalid type: string \"false\", expected a boolean at line 1 column 95"},
      {R"({"launcherName":"L","configVersion":4294967296,"mainInstanceId":"m","paths":)" + p + "}",
       "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 46"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","paths":{}})",
       "ERR missing field `root` at line 1 column 69"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","paths":null})",
       "ERR invalid type: null, expected struct DirectoryLayout at line 1 column 71"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","paths":["1","2","3","4","5","6","7","8","9"]})",
       R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","discordRichPresenceEnabled":true,"paths":{"root":"1","accounts":"2","instances":"3","runtime":"4","assets":"5","libraries":"6","versions":"7","temp":"8","logs":"9"}})"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","paths":["1","2","3","4","5","6","7","8"]})",
       "ERR invalid length 8, expected struct DirectoryLayout with 9 elements at line 1 column 100"},
      {R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","extra":{"x":[1]},"paths":{"root":"/r","accounts":"/a","instances":"/i","runtime":"/u","assets":"/s","libraries":"/l","versions":"/v","temp":"/t","logs":"/g","more":1}})",
       R"({"launcherName":"L","configVersion":1,"mainInstanceId":"m","discordRichPresenceEnabled":true,"paths":)" + p + "}"},
      {"{}", "ERR missing field `launcherName` at line 1 column 2"},
      {R"(["a", 1, "main"])", "ERR invalid length 4, expected struct GlobalConfig with 5 elements at line 1 column 16"},
      {R"(["a", 1])", "ERR invalid length 2, expected struct GlobalConfig with 5 elements at line 1 column 8"},
      {R"(["a", 1, "main", false, )" + p + "]",
       R"({"launcherName":"a","configVersion":1,"mainInstanceId":"main","discordRichPresenceEnabled":false,"paths":)" + p + "}"},
  };
  for (const auto& c : cases) EXPECT_EQ(round<GlobalConfig>(c.doc), c.expected) << c.doc;
}

TEST(InstanceConfigDocument, FreshAndInstalledFileBytes) {
  // The two trailing nullopt values behave differently in the file: lastUsedAt is written as null,
  // forgeInstallation is left out.
  InstanceConfig fresh{"main",  "Instance principale", "1.20.1", "forge", "47.4.10", kRoot + "/instances/main",
                       kRoot + "/instances/main/game", std::nullopt, std::nullopt};
  EXPECT_EQ(json::write_json_pretty(fresh).value(), fixture("instance.json"));

  // Starting from a copy means the two expected files can differ only by the forgeInstallation
  // object.
  InstanceConfig installed = fresh;
  installed.forgeInstallation = ForgeInstallationState{
      true,          "1.20.1-forge-47.4.10", kRoot + "/temp/forge-1.20.1-47.4.10-installer.jar",
      kRoot + "/runtime/java/bin/java", kRoot, kRoot + "/libraries", kRoot + "/versions"};
  EXPECT_EQ(json::write_json_pretty(installed).value(), fixture("instance-forge.json"));
  EXPECT_EQ(json::read_json_record<InstanceConfig>(fixture("instance-forge.json")).value(), installed);
}

// Absence and null are separate cases. A missing forgeVersion becomes an empty string, yet null is
// refused; an empty forgeInstallation, as object or array, becomes installed false, yet a null
// installed is refused. A repeated key fails even when both values are equal. Four array values
// report length 5, since forgeVersion at position 4 has a default and localPath at position 5 has
// none.
TEST(InstanceConfigDocument, ReaderParticulars) {
  // The keys are split into head and tail so that a case can put forgeVersion between them, at its
  // place in the written order.
  const std::string head = R"("id":"main","name":"n","minecraftVersion":"1.20.1","loader":"forge")";
  const std::string tail = R"("localPath":"/l","gamePath":"/g")";
  const std::string written = "{" + head + R"(,"forgeVersion":"",)" + tail + R"(,"lastUsedAt":null})";
  const struct {
    std::string doc, expected;
  } cases[] = {
      {"{" + head + "," + tail + "}", written},
      {"{" + head + "," + tail + R"(,"lastUsedAt":null,"forgeInstallation":null})", written},
      {"{" + head + R"(,"forgeVersion":null,)" + tail + "}",
       "ERR invalid type: null, expected a string at line 1 column 88"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":{}})",
       "{" + head + R"(,"forgeVersion":"",)" + tail + R"(,"lastUsedAt":null,"forgeInstallation":{"installed":false}})"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":[]})",
       "{" + head + R"(,"forgeVersion":"",)" + tail + R"(,"lastUsedAt":null,"forgeInstallation":{"installed":false}})"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":{"installed":true,"versionId":null,"librariesDir":"/x"}})",
       "{" + head + R"(,"forgeVersion":"",)" + tail +
           R"(,"lastUsedAt":null,"forgeInstallation":{"installed":true,"librariesDir":"/x"}})"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":"yes"})",
       "ERR invalid type: string \"yes\", expected struct ForgeInstallationState at line 1 column 127"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":{"installed":"true"}})",
       "ERR invalid type: string \"true\", expected a boolean at line 1 column 141"},
      {"{" + head + "," + tail + R"(,"forgeInstallation":{"installed":null}})",
       "ERR invalid type: null, expected a boolean at line 1 column 139"},
      {"{" + head + "," + tail + R"(,"lastUsedAt":"x","lastUsedAt":"x"})",
       "ERR duplicate field `lastUsedAt` at line 1 column 131"},
      {R"(["main", "Instance principale", "1.20.1", "forge"])",
       "ERR invalid length 5, expected struct InstanceConfig with 9 elements at line 1 column 50"},
      {R"(["main", "n", "1.20.1"])", "ERR invalid length 3, expected struct InstanceConfig with 9 elements at line 1 column 23"},
      {R"(["main", "n", "1.20.1", "forge", "47", "/l"])",
       "ERR invalid length 6, expected struct InstanceConfig with 9 elements at line 1 column 44"},
      {R"(["main", "n", "1.20.1", "forge", "47", "/l", "/g"])",
       R"({"id":"main","name":"n","minecraftVersion":"1.20.1","loader":"forge","forgeVersion":"47","localPath":"/l","gamePath":"/g","lastUsedAt":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(round<InstanceConfig>(c.doc), c.expected) << c.doc;
}

// The byte 0xFF cannot occur in UTF-8, so this gamePath has no JSON text. The writer must return
// an error instead of replacing or dropping the byte.
TEST(InstanceConfigDocument, PathThatIsNotUtf8CannotBeWritten) {
  InstanceConfig config{"main", "n", "1.20.1", "forge", "47", "/l", std::string("/g\xFF"), std::nullopt, std::nullopt};
  auto written = json::write_json_pretty(config);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorvane::documents
