// The replies of the game-side commands, in the compact form the page receives.
#include <gtest/gtest.h>

#include "documents/command_replies.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/lossy_text.hpp"
#include "documents/records_support.hpp"

namespace quorvane::documents {
namespace {

// Builds sample replies, writes each one as compact JSON and compares it with a fixed text, byte
// for byte. Small builder functions return the sample records, and the larger ones embed the
// smaller; the expected texts are joined in the same nesting, so a change in an inner record shows
// in every reply that holds it. One helper checks both directions, writing the record and reading
// the expected text back by record name. The later tests cover the single-field writers, paths and
// file names that are not UTF-8, and the name lookup that the read-back depends on.
const std::filesystem::path kGame = "/home/ana/.local/share/QuorvaneLauncher/instances/main/game";
// Byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it, so the
// path is not valid UTF-8.
const std::filesystem::path kBadPath = "/home/ana/mods/\xC3\x28.jar";

// The three file lists are not set here, so they stay empty; the expected text shows them as []
// and not as missing keys. Changing a field here means changing kReadyState too, and through it
// the longer texts built on it.
ModpackState ready_state() {
  return {.status = ModpackStatus::Ready,
          .manifestUrl = "https://content.quorvane.invalid/modpack/manifest.json",
          .manifestVersion = 1,
          .packName = "Quorvane RP",
          .packVersion = "2.3.0",
          .channel = "stable",
          .minecraftVersion = "1.20.1",
          .forgeVersion = "47.4.10",
          .baseUrl = "https://content.quorvane.invalid/modpack/files/",
          .modsDir = kGame / "mods",
          .totalFiles = 42};
}

// Key order is part of what is compared: the text is matched as a string, not as a parsed object,
// so moving a field in the record breaks it even when the values agree.
constexpr std::string_view kReadyState =
    R"({"status":"ready","manifestUrl":"https://content.quorvane.invalid/modpack/manifest.json","manifestVersion":1,"packName":"Quorvane RP","packVersion":"2.3.0","channel":"stable","minecraftVersion":"1.20.1","forgeVersion":"47.4.10","baseUrl":"https://content.quorvane.invalid/modpack/files/","modsDir":"/home/ana/.local/share/QuorvaneLauncher/instances/main/game/mods","totalFiles":42,"missingFiles":[],"outdatedFiles":[],"extraFiles":[]})";

// The counts agree with one another: 3 downloaded and 39 reused make the 42 in total, with the
// deleted file counted apart. The embedded state is the same ready state that the tests also write
// alone.
ModpackSyncResult sync_result() {
  return {.manifestUrl = "https://content.quorvane.invalid/modpack/manifest.json",
          .packName = "Quorvane RP",
          .packVersion = "2.3.0",
          .channel = "stable",
          .modsDir = kGame / "mods",
          .totalFiles = 42,
          .downloadedFiles = 3,
          .reusedFiles = 39,
          .deletedFiles = 1,
          .state = ready_state()};
}

// Splicing in kReadyState requires the nested state to be written exactly as it is on its own. The
// view is turned into a std::string because the joining starts from a plain literal, and the last
// "}" closes the outer object. Since kReadyState is constexpr, it is ready before this string is
// built at start-up.
const std::string kSyncResult =
    R"({"manifestUrl":"https://content.quorvane.invalid/modpack/manifest.json","packName":"Quorvane RP","packVersion":"2.3.0","channel":"stable","modsDir":"/home/ana/.local/share/QuorvaneLauncher/instances/main/game/mods","totalFiles":42,"downloadedFiles":3,"reusedFiles":39,"deletedFiles":1,"state":)" +
    std::string(kReadyState) + "}";

// Two optional members are shown in different states: lastUsedAt is empty, forgeInstallation is
// filled. A test that writes through forgeInstallation with -> relies on it being filled here.
InstanceConfig main_instance() {
  return {.id = "main",
          .name = "Instance principale",
          .minecraftVersion = "1.20.1",
          .loader = "forge",
          .forgeVersion = "47.4.10",
          .localPath = "/data/instances/main",
          .gamePath = "/data/instances/main/game",
          .lastUsedAt = std::nullopt,
          .forgeInstallation = ForgeInstallationState{.installed = true,
                                                      .versionId = "1.20.1-forge-47.4.10",
                                                      .installerJarPath = "/data/temp/forge-installer.jar",
                                                      .javaExecutablePath = "/data/runtime/java/bin/java",
                                                      .minecraftRoot = "/data",
                                                      .librariesDir = "/data/libraries",
                                                      .versionsDir = "/data/versions"}};
}

// An empty lastUsedAt keeps its key and is written as null; other optional fields in these replies
// drop the key instead.
constexpr std::string_view kMainInstance =
    R"({"id":"main","name":"Instance principale","minecraftVersion":"1.20.1","loader":"forge","forgeVersion":"47.4.10","localPath":"/data/instances/main","gamePath":"/data/instances/main/game","lastUsedAt":null,"forgeInstallation":{"installed":true,"versionId":"1.20.1-forge-47.4.10","installerJarPath":"/data/temp/forge-installer.jar","javaExecutablePath":"/data/runtime/java/bin/java","minecraftRoot":"/data","librariesDir":"/data/libraries","versionsDir":"/data/versions"}})";

// Covers the mixed cases of one reply: an exit code that is not known, a list of strings, a list
// of paths, an output text ending in a line break and an empty one. The two literals of
// installerUrl stand side by side, so the language joins them into one address.
ForgeInstallResult forge_result() {
  return {.forgeVersion = "47.4.10",
          .versionId = "1.20.1-forge-47.4.10",
          .installerUrl = "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.4.10/"
                          "forge-1.20.1-47.4.10-installer.jar",
          .installerPath = "/data/temp/forge-installer.jar",
          .javaExecutablePath = "/data/runtime/java/bin/java",
          .installRoot = "/data",
          .exitCode = std::nullopt,
          .command = {"/data/runtime/java/bin/java", "-jar", "/data/temp/forge-installer.jar", "--installClient",
                      "/data"},
          .targetDir = "/data",
          .currentDir = "/data/temp",
          .verifiedFiles = {"/data/versions/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json",
                            "/data/libraries/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar"},
          .stdoutText = "Successfully installed client into launcher.\n",
          .stderrText = "",
          .instance = main_instance()};
}

// stdoutText and stderrText appear under the keys "stdout" and "stderr". Inside the raw literal,
// \n is a backslash and an n, which is the JSON escape for the real line break held by the record.
const std::string kForgeResult =
    R"({"forgeVersion":"47.4.10","versionId":"1.20.1-forge-47.4.10","installerUrl":"https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar","installerPath":"/data/temp/forge-installer.jar","javaExecutablePath":"/data/runtime/java/bin/java","installRoot":"/data","exitCode":null,"command":["/data/runtime/java/bin/java","-jar","/data/temp/forge-installer.jar","--installClient","/data"],"targetDir":"/data","currentDir":"/data/temp","verifiedFiles":["/data/versions/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json","/data/libraries/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar"],"stdout":"Successfully installed client into launcher.\n","stderr":"","instance":)" +
    std::string(kMainInstance) + "}";

// Each reply's golden text; read back through the probe under the record's
// name it gives the same text again.
void expect_reply(std::string_view record, const json::Result<std::string>& written, std::string_view golden) {
  // The helper serves many replies, so a failure in it would point at the same few lines each
  // time; the trace adds the record's name.
  SCOPED_TRACE(record);
  // A fatal assertion leaves this helper but not the test that called it, so the following replies
  // are still checked. It has to come before the dereference on the next line, which needs a
  // written text.
  ASSERT_TRUE(written) << written.error().display();
  EXPECT_EQ(*written, golden);
  // The golden text is read, not the text just written, so the reading half gives its own answer
  // even when the comparison above has failed.
  EXPECT_EQ(testing::from_text(record, golden), golden);
}

// Follows one state through three depths: alone, inside a sync result, and inside a reset report
// that holds the sync result.
TEST(ModpackReplies, StateSyncAndResetNestInPlace) {
  expect_reply("ModpackState", json::write_json_compact(ready_state()), kReadyState);
  expect_reply("ModpackSyncResult", json::write_json_compact(sync_result()), kSyncResult);

  MainInstanceResetReport report{.gameDir = kGame,
                                 .preservedEntries = {"saves", "options.txt", "user-mods"},
                                 .deletedEntries = {"mods", "config"},
                                 .modpack = sync_result()};
  // The report's text ends with kSyncResult, which itself ends with kReadyState, so this one
  // comparison covers three nested objects.
  expect_reply("MainInstanceResetReport", json::write_json_compact(report),
               R"({"gameDir":"/home/ana/.local/share/QuorvaneLauncher/instances/main/game","preservedEntries":["saves","options.txt","user-mods"],"deletedEntries":["mods","config"],"modpack":)" +
                   kSyncResult + "}");

  // A copy of the ready state is altered, so whatever is not set below still matches kReadyState.
  // That is why checking the start and the end of the text is enough.
  ModpackState outdated = ready_state();
  outdated.status = ModpackStatus::Outdated;
  outdated.missingFiles = {"b.jar", "a.jar", "a.jar"};  // as the owner gives them
  // The quotes are in the name to show that list entries are escaped: the expected text has a
  // backslash before each.
  outdated.outdatedFiles = {"c \"v2\".jar"};
  outdated.extraFiles = {"old.jar"};
  const std::string written = json::write_json_compact(outdated).value();
  EXPECT_TRUE(written.starts_with(R"({"status":"outdated",)"));
  // The missing files come out as b, a, a: the writer neither sorts the list nor drops the
  // repeated name.
  EXPECT_TRUE(written.ends_with(
      R"("totalFiles":42,"missingFiles":["b.jar","a.jar","a.jar"],"outdatedFiles":["c \"v2\".jar"],"extraFiles":["old.jar"]})"));
  // With "ready" covered by kReadyState and "outdated" above, this checks the last of the three
  // status words.
  outdated.status = ModpackStatus::Missing;
  EXPECT_TRUE(json::write_json_compact(outdated).value().starts_with(R"({"status":"missing",)"));
}

TEST(LaunchAndImportReplies, Goldens) {
  // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. A process id passed through a
  // signed 32-bit type would not keep this value, in writing or in reading back.
  LaunchResult launch{.pid = 4294967295u,
                      .command = {"/data/runtime/java/bin/java"},
                      .workingDirectory = kGame,
                      .javaExecutablePath = "/data/runtime/java/bin/java",
                      .versionId = "1.20.1-forge-47.4.10"};
  expect_reply("LaunchResult", json::write_json_compact(launch),
               R"({"pid":4294967295,"command":["/data/runtime/java/bin/java"],"workingDirectory":"/home/ana/.local/share/QuorvaneLauncher/instances/main/game","javaExecutablePath":"/data/runtime/java/bin/java","versionId":"1.20.1-forge-47.4.10"})");

  expect_reply("UserModsImportResult",
               json::write_json_compact(UserModsImportResult{"/data/instances/main/game/user-mods", 2, {"jei.jar", "été.jar"}}),
               R"({"userModsDir":"/data/instances/main/game/user-mods","importedCount":2,"importedFiles":["jei.jar","été.jar"]})");
  // A zero count and an empty list keep their keys, so an import that added nothing has the same
  // keys as one that did.
  expect_reply("ResourcePackImportResult",
               json::write_json_compact(ResourcePackImportResult{"/data/instances/main/game/resourcepacks", 0, {}}),
               R"({"targetDir":"/data/instances/main/game/resourcepacks","importedCount":0,"importedFiles":[]})");
}

// Contrasts an almost empty state with a full one. In the first, every optional field is unset and
// its key is gone, leaving "installed" and "details"; there is no null as there is for an exit
// code.
TEST(RuntimeReplies, LauncherJavaRuntimeStateLeavesOutAbsentKeys) {
  expect_reply("LauncherJavaRuntimeState",
               json::write_json_compact(LauncherJavaRuntimeState{
                   .installed = false, .details = "Aucun runtime Java valide n'est installé."}),
               R"({"installed":false,"details":"Aucun runtime Java valide n'est installé."})");
  // Setting every field fixes the order of all ten keys. Each "\\" here is a single backslash in
  // the path, which JSON must double again, hence the two backslashes in the raw expected text.
  LauncherJavaRuntimeState full{.installed = true,
                                .distribution = "temurin",
                                .version = "17.0.12",
                                .javaExecutablePath = "C:\\Q\\runtime\\java\\bin\\java.exe",
                                .runtimeHome = "C:\\Q\\runtime\\java",
                                .installDir = "C:\\Q\\runtime\\java\\installs\\t",
                                .packageName = "OpenJDK17U-jre.zip",
                                .packageUrl = "https://github.com/adoptium/x.zip",
                                .manifestPath = "C:\\Q\\runtime\\java\\runtime.json",
                                .details = "ok"};
  expect_reply("LauncherJavaRuntimeState", json::write_json_compact(full),
               R"({"installed":true,"distribution":"temurin","version":"17.0.12","javaExecutablePath":"C:\\Q\\runtime\\java\\bin\\java.exe","runtimeHome":"C:\\Q\\runtime\\java","installDir":"C:\\Q\\runtime\\java\\installs\\t","packageName":"OpenJDK17U-jre.zip","packageUrl":"https://github.com/adoptium/x.zip","manifestPath":"C:\\Q\\runtime\\java\\runtime.json","details":"ok"})");
}

TEST(RuntimeReplies, JavaRuntimeInstallResult) {
  // Three optional fields are unset: distribution, packageUrl and packageArchivePath. The expected
  // text lacks just those keys, so "version" follows "installed" directly. The quotes and line
  // break in versionOutput check the escaping.
  JavaRuntimeInstallResult result{.installed = true,
                                  .distribution = std::nullopt,
                                  .version = "17.0.12",
                                  .javaExecutablePath = "/data/runtime/java/bin/java",
                                  .runtimeHome = "/data/runtime/java",
                                  .installDir = "/data/runtime/java/installs/t",
                                  .packageName = "p.tar.gz",
                                  .packageUrl = std::nullopt,
                                  .packageArchivePath = std::nullopt,
                                  .manifestPath = "/data/runtime/java/runtime.json",
                                  .versionOutput = "openjdk version \"17.0.12\" 2024-07-16\n"};
  expect_reply("JavaRuntimeInstallResult", json::write_json_compact(result),
               R"({"installed":true,"version":"17.0.12","javaExecutablePath":"/data/runtime/java/bin/java","runtimeHome":"/data/runtime/java","installDir":"/data/runtime/java/installs/t","packageName":"p.tar.gz","manifestPath":"/data/runtime/java/runtime.json","versionOutput":"openjdk version \"17.0.12\" 2024-07-16\n"})");
}

TEST(InstallReplies, VanillaBaseAndDependencies) {
  // clientJarSha1 is the one unset field, in the middle of the record. Its key vanishes without
  // leaving a stray comma: "assetsIndexId" comes straight after "clientJarPath".
  VanillaBaseInstallResult base{
      .versionId = "1.20.1",
      .manifestUrl = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json",
      .versionJsonUrl = "https://piston-meta.mojang.com/v1/packages/b1/1.20.1.json",
      .versionJsonPath = "/data/versions/1.20.1/1.20.1.json",
      .versionJsonSha1 = "b1",
      .clientJarUrl = "https://piston-data.mojang.com/v1/objects/0c3e/client.jar",
      .clientJarPath = "/data/versions/1.20.1/1.20.1.jar",
      .clientJarSha1 = std::nullopt,
      .assetsIndexId = "5",
      .assetsIndexUrl = "https://piston-meta.mojang.com/v1/packages/b513/5.json",
      .assetsIndexPath = "/data/assets/indexes/5.json",
      .assetsIndexSha1 = "b513"};
  expect_reply("VanillaBaseInstallResult", json::write_json_compact(base),
               R"({"versionId":"1.20.1","manifestUrl":"https://piston-meta.mojang.com/mc/game/version_manifest_v2.json","versionJsonUrl":"https://piston-meta.mojang.com/v1/packages/b1/1.20.1.json","versionJsonPath":"/data/versions/1.20.1/1.20.1.json","versionJsonSha1":"b1","clientJarUrl":"https://piston-data.mojang.com/v1/objects/0c3e/client.jar","clientJarPath":"/data/versions/1.20.1/1.20.1.jar","assetsIndexId":"5","assetsIndexUrl":"https://piston-meta.mojang.com/v1/packages/b513/5.json","assetsIndexPath":"/data/assets/indexes/5.json","assetsIndexSha1":"b513"})");

  // Libraries are all reused (0 + 88 = 88) and assets all downloaded (3583 + 0 = 3583), so each
  // side has a zero that must still be written as a number.
  VanillaDependenciesResult dependencies{.versionId = "1.20.1",
                                         .assetsIndexId = "5",
                                         .librariesDir = "/data/libraries",
                                         .assetsIndexPath = "/data/assets/indexes/5.json",
                                         .assetsObjectsDir = "/data/assets/objects",
                                         .librariesTotal = 88,
                                         .librariesDownloaded = 0,
                                         .librariesReused = 88,
                                         .assetsTotal = 3583,
                                         .assetsDownloaded = 3583,
                                         .assetsReused = 0};
  expect_reply("VanillaDependenciesResult", json::write_json_compact(dependencies),
               R"({"versionId":"1.20.1","assetsIndexId":"5","librariesDir":"/data/libraries","assetsIndexPath":"/data/assets/indexes/5.json","assetsObjectsDir":"/data/assets/objects","librariesTotal":88,"librariesDownloaded":0,"librariesReused":88,"assetsTotal":3583,"assetsDownloaded":3583,"assetsReused":0})");
}

TEST(InstallReplies, ForgeInstallResultWithNullExitCodeAndNestedInstance) {
  expect_reply("ForgeInstallResult", json::write_json_compact(forge_result()), kForgeResult);

  ForgeInstallResult failed = forge_result();
  // A large negative number shows that the exit code is signed; it is still above the 32-bit
  // minimum of -2147483648.
  failed.exitCode = -1073741819;
  // Empties the optional installation. In the ending checked below, "lastUsedAt" is followed by
  // two closing braces, so this key is left out, although an empty lastUsedAt would be written as
  // null in the same record.
  failed.instance.forgeInstallation.reset();
  failed.instance.lastUsedAt = "2024-05-01";
  const std::string written = json::write_json_compact(failed).value();
  EXPECT_NE(written.find(R"("installRoot":"/data","exitCode":-1073741819,"command":[)"), std::string::npos);
  EXPECT_TRUE(written.ends_with(R"("gamePath":"/data/instances/main/game","lastUsedAt":"2024-05-01"}})"));

  // The record is given as an array, whose elements fill the fields in order; the seventh is the
  // exit code. 2147483648 is one more than a signed 32-bit number can hold, and its last digit is
  // at column 39. 1.0 is refused although it is whole, because the decimal point makes it a
  // floating point number. Reading stops there, so the remaining fields may be absent.
  testing::check_cases({
      {"ForgeInstallResult", R"(["47","v","u","/i","/j","/r",2147483648])",
       "ERR invalid value: integer `2147483648`, expected i32 at line 1 column 39"},
      {"ForgeInstallResult", R"(["47","v","u","/i","/j","/r",1.0])",
       "ERR invalid type: floating point `1.0`, expected i32 at line 1 column 32"},
  });
}

// Each of these functions adds one key and its value to an object that the caller has opened. The
// nested values must equal the texts used for whole replies.
TEST(ReplyFieldSteps, WriteTheirKeyWithTheSameValueForm) {
  json::Writer writer(json::Writer::Style::Compact);
  writer.begin_object();
  serialize_modpack_status_field(writer, ModpackStatus::Outdated);
  serialize_exit_code_field(writer, std::nullopt);
  // The same key is written twice to see both forms in one object, null and -2; the writer does
  // not object to a repeated key.
  serialize_exit_code_field(writer, -2);
  // The steps whose values contain paths return a result that has to be checked, since a path may
  // fail to be written.
  ASSERT_TRUE(serialize_verified_files_field(writer, {"/a.json", "/b.jar"}));
  ASSERT_TRUE(serialize_state_field(writer, ready_state()));
  ASSERT_TRUE(serialize_instance_field(writer, main_instance()));
  writer.end_object();
  EXPECT_EQ(writer.take(), R"({"status":"outdated","exitCode":null,"exitCode":-2,"verifiedFiles":["/a.json","/b.jar"],"state":)" +
                               std::string(kReadyState) + R"(,"instance":)" + std::string(kMainInstance) + "}");

  // A separate writer is used because a failed step ends the work: its object stays open and its
  // text is not taken.
  json::Writer bad(json::Writer::Style::Compact);
  bad.begin_object();
  // The good path comes first, so the failure must come from looking at each entry and not just
  // the first.
  auto failed = serialize_verified_files_field(bad, {"/a.json", kBadPath});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "path contains invalid UTF-8 characters");
}

TEST(ReplyPaths, PathThatIsNotUtf8FailsTheWholeReply) {
  // Five replies each get the bad path in a different kind of place: a list entry, a nested
  // optional record, a deeply nested field, an optional field and a plain field.
  ForgeInstallResult verified = forge_result();
  verified.verifiedFiles.push_back(kBadPath);
  ForgeInstallResult nested_instance = forge_result();
  // The -> is valid because forge_result() fills forgeInstallation; on an empty optional it would
  // be undefined behaviour.
  nested_instance.instance.forgeInstallation->librariesDir = kBadPath;
  MainInstanceResetReport report{.gameDir = kGame, .modpack = sync_result()};
  report.modpack.state.modsDir = kBadPath;  // three levels down
  LauncherJavaRuntimeState state{.installed = true, .manifestPath = kBadPath};
  LaunchResult launch{.workingDirectory = kBadPath};

  // All five results are made before the first check, and the list holding them lives until the
  // loop ends.
  for (const json::Result<std::string>& written :
       {json::write_json_compact(verified), json::write_json_compact(nested_instance), json::write_json_compact(report),
        json::write_json_compact(state), json::write_json_compact(launch)}) {
    // One reply that is written after all ends the test here, and its text is printed to show what
    // came through.
    ASSERT_FALSE(written.has_value()) << *written;
    // The whole error is compared, including the two zeros after the message: the failure comes
    // from writing, so there is no position in a text to report. The outer brackets keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(written.error(), (json::JsonError{"path contains invalid UTF-8 characters", 0, 0}));
  }
}

// Paths make a reply fail, but names sent as plain text are repaired first. Valid text stays
// unchanged and bytes that form no character become U+FFFD.
TEST(LossyText, NamesThatAreNotUtf8BecomeValidTexts) {
  EXPECT_EQ(lossy_utf8_text("été.jar"), "été.jar");
  EXPECT_EQ(lossy_utf8_text("mod\xFF.jar"), "mod\uFFFD.jar");
  EXPECT_EQ(lossy_utf8_text("\xE2\x82"), "\uFFFD");               // cut short: one replacement
  // After ED, UTF-8 allows a second byte from 80 to 9F, so A0 does not belong to it. Each of the
  // three bytes is then replaced alone, unlike the cut-short sequence above, which gives one mark.
  EXPECT_EQ(lossy_utf8_text("\xED\xA0\x80x"), "\uFFFD\uFFFD\uFFFDx");  // a surrogate is not a character
  // The first four bytes are one valid character and stay. C0 cannot occur in UTF-8 and AF has no
  // lead byte before it, so each becomes its own mark.
  EXPECT_EQ(lossy_utf8_text("\xF0\x9F\x98\x80\xC0\xAF"), "\U0001F600\uFFFD\uFFFD");

  // The file name starts with the bytes C3 28, so the repaired name is U+FFFD followed by "(.jar".
  // The repair comes before the name enters the record.
  UserModsImportResult result{"/data/user-mods", 1, {lossy_utf8_text(kBadPath.filename().native())}};
  const std::string written = json::write_json_compact(result).value();
  EXPECT_TRUE(json::is_valid_utf8(written));
  EXPECT_TRUE(json::parse_json(written, true).has_value());
}

}  // namespace
}  // namespace quorvane::documents

namespace quorvane::documents {
namespace {

// The read-back in expect_reply finds records by name, so a name missing from the lookup would
// make that check useless for its record. The list is kept by hand: a new record is covered once
// it is added here.
TEST(RecordProbe, EveryRecordIsReachableUnderItsOwnName) {
  for (std::string_view name :
       {"StoredAuthSession", "VanillaValidationCache", "VanillaValidationCacheEntry", "JavaRuntimeManifest",
        "SkinLibraryIndex", "SavedMinecraftSkin", "MinecraftSkinVariant", "UserModsInjectionManifest",
        "UserContentManifestEntry", "UserContentKind", "ManifestRule", "RuleOs", "VersionLibrary", "LibraryDownloads",
        "LibraryDownload", "LibraryExtract", "AssetIndexReference", "VersionManifest", "ManifestArguments",
        "ManifestArgument", "ManifestArgumentValues", "ConditionalManifestArgument", "OfficialVersionManifest",
        "OfficialVersionEntry", "OfficialVersionMetadata", "OfficialVersionDownloads", "OfficialDownload",
        "OfficialAssetIndex", "AssetsIndexManifest", "AssetObject", "ModpackStatus", "ModpackState",
        "ModpackSyncResult", "MainInstanceResetReport", "LaunchResult", "UserModsImportResult",
        "ResourcePackImportResult", "LauncherJavaRuntimeState", "JavaRuntimeInstallResult", "VanillaBaseInstallResult",
        "VanillaDependenciesResult", "ForgeInstallResult"}) {
    // has_value() tells whether the name is known, not whether "{}" suits the record. The list
    // contains value sets such as ModpackStatus, for which "{}" names no variant.
    EXPECT_TRUE(probe_record(name, "{}", {}).has_value()) << name;
  }
  // Each case gives the expected outcome twice: read from text, then read from a parsed value.
  // "Ready" shows the difference, as the position appears in the first alone. The object form
  // {"slim":null} is accepted too and is written back as the plain string.
  testing::check_cases({
      {"MinecraftSkinVariant", R"({"slim":null})", R"("slim")", R"("slim")"},
      {"UserContentKind", R"("mod")", R"("mod")", R"("mod")"},
      {"ModpackStatus", R"("ready")", R"("ready")", R"("ready")"},
      {"ModpackStatus", R"("Ready")", "ERR unknown variant `Ready`, expected one of `missing`, `outdated`, `ready` at line 1 column 7",
       "ERR unknown variant `Ready`, expected one of `missing`, `outdated`, `ready`"},
      {"ManifestArgument", R"("--demo")", R"("--demo")", R"("--demo")"},
  });
}

}  // namespace
}  // namespace quorvane::documents
