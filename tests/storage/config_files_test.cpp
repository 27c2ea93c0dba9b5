/*
 * Tests how the global configuration and the main instance's record are loaded, normalised, saved
 * and serialised, using real files in a temporary folder. A load test puts bytes in place, calls a
 * load_or_create function, then compares both the returned record and the bytes left on disk,
 * since a load may also rewrite its file. The fixture gives each test its own folder and the
 * LauncherPaths built from it, so no test depends on another having run. Failures are checked from
 * both sides as well: the error that is returned and the state of the file afterwards.
 */
#include "storage/config_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "documents/json/record.hpp"
#include "test_support.hpp"

namespace quorvane::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// A config.json with the given members, the paths of another machine.
std::string config_text(const std::string& members) {
  // The members are pasted straight before "paths", so a non-empty list must end with a comma. In
  // the raw strings the doubled backslash stays doubled, which is how JSON writes a single one.
  return "{" + members +
         R"j("paths":{"root":"C:\\x","accounts":"a","instances":"i","runtime":"r","assets":"s",)j"
         R"j("libraries":"l","versions":"v","temp":"t","logs":"g"}})j";
}

// Wraps the members as config_text does, with the same trailing comma. The length of the fixed
// part counts: the unreadable-file test expects an error at an exact column of this text.
std::string instance_text(const std::string& members) {
  return "{" + members + R"j("localPath":"C:\\old","gamePath":"C:\\old\\game"})j";
}

class ConfigFiles : public ::testing::Test {
 protected:
  TempFolder tmp;
  // Must stay declared after tmp: members are initialised in declaration order, and this one calls
  // tmp.path().
  LauncherPaths paths = launcher_paths_under(tmp.path());
};

TEST_F(ConfigFiles, GlobalConfigIsNormalisedAndRewritten) {
  struct Case {
    std::string members;
    std::string launcherName;
    std::uint32_t configVersion;
    std::string mainInstanceId;
    bool presence;
  };
  // A version of 0 is raised to 1, while 7 is kept. Blank text falls back to a default, and
  // Unicode spaces count as blank, but text with a visible character keeps its outer spaces, as "
  // x " shows. An absent discordRichPresenceEnabled reads as true, and the unknown member "extra"
  // does not make the load fail.
  const Case cases[] = {
      {R"j("launcherName":"L","configVersion":0,"mainInstanceId":"main",)j", "L", 1, "main", true},
      {R"j("launcherName":"L","configVersion":7,"mainInstanceId":"other","discordRichPresenceEnabled":false,)j", "L",
       7, "other", false},
      {"\"launcherName\":\" \\u00a0\\t\\u3000\",\"configVersion\":1,\"mainInstanceId\":\"\",", "Launcher Quorvane", 1,
       "main", true},
      {R"j("launcherName":"  Mon launcher ","configVersion":2,"mainInstanceId":" x ","extra":[1,2],)j",
       "  Mon launcher ", 2, " x ", true},
  };
  fs::create_directories(paths.root);
  for (const Case& c : cases) {
    write_bytes(paths.configFile, config_text(c.members));
    auto config = load_or_create_global_config(paths);
    ASSERT_TRUE(config) << c.members << ": " << config.error().message;
    EXPECT_EQ(config->launcherName, c.launcherName);
    EXPECT_EQ(config->configVersion, c.configVersion);
    EXPECT_EQ(config->mainInstanceId, c.mainInstanceId);
    EXPECT_EQ(config->discordRichPresenceEnabled, c.presence);
    // Whatever paths the file named, here those of config_text, the load puts this machine's own
    // in their place.
    EXPECT_EQ(config->paths, clone_directory_layout(paths));
    // The file now holds exactly the normalised record.
    EXPECT_EQ(read_bytes(paths.configFile), *serialize_global_config(*config, ConfigForm::File));
  }
  // The lock file stays after the loads, but no temporary file from a rewrite may remain beside
  // the configuration.
  EXPECT_EQ(testing::names_in(paths.root), (std::set<std::string>{".config.lock", "config.json"}));
}

TEST_F(ConfigFiles, UnreadableConfigurationFilesAreLeftUntouched) {
  fs::create_directories(paths.mainInstanceDir);
  struct Case {
    const fs::path* file;
    std::string bytes;
    StorageErrorCode code;
    std::string details;
  };
  // Columns count from 1. In the second case the missing field is noticed at the closing brace,
  // character 62; in the last, the record ends at 118 and a space follows, so the stray x is at
  // 120. Invalid UTF-8 is reported as a failed read, not as a failed parse.
  const Case cases[] = {
      {&paths.configFile, "{", StorageErrorCode::jsonParseFailed, "EOF while parsing an object at line 1 column 1"},
      {&paths.configFile, R"j({"launcherName":"L","configVersion":1,"mainInstanceId":"main"})j",
       StorageErrorCode::jsonParseFailed, "missing field `paths` at line 1 column 62"},
      {&paths.configFile, "\xEF\xBB\xBF" + config_text(R"j("launcherName":"L","configVersion":1,"mainInstanceId":"m",)j"),
       StorageErrorCode::jsonParseFailed, "expected value at line 1 column 1"},
      {&paths.configFile, "{\"launcherName\":\"\xff\"}", StorageErrorCode::fileReadFailed,
       "stream did not contain valid UTF-8"},
      {&paths.mainInstanceConfigFile,
       instance_text(R"j("id":"main","name":"n","minecraftVersion":"1.20.1","loader":"forge",)j") + " x",
       StorageErrorCode::jsonParseFailed, "trailing characters at line 1 column 120"},
  };
  for (const Case& c : cases) {
    write_bytes(*c.file, c.bytes);
    // The two loaders return different types, so error_of brings both to one type that the
    // conditional can yield. The file pointer in the case decides which loader runs.
    const auto outcome = c.file == &paths.configFile ? testing::error_of(load_or_create_global_config(paths))
                                                     : testing::error_of(load_or_create_main_instance(paths));
    ASSERT_TRUE(outcome) << c.bytes;
    EXPECT_EQ(outcome->code, c.code);
    EXPECT_EQ(outcome->path, *c.file);
    EXPECT_EQ(outcome->details, c.details);
    // A load that fails must not replace the file with defaults, which would lose what the player
    // could still repair.
    EXPECT_EQ(read_bytes(*c.file), c.bytes);
  }
}

TEST_F(ConfigFiles, MainInstanceKeepsWhatIsFreeAndForcesWhatIsFixed) {
  fs::create_directories(paths.mainInstanceDir);
  struct Case {
    std::string members;
    std::string name;
    std::string forgeVersion;
    std::optional<std::string> lastUsedAt;
  };
  // The first case has the wrong id, game version and loader, and all three are forced, yet its
  // own Forge version 47.2.0 survives. The second has an empty Forge version and the third has
  // none; both get 47.4.10.
  const Case cases[] = {
      {R"j("id":"x","name":"Mine","minecraftVersion":"1.19.2","loader":"fabric","forgeVersion":"47.2.0",)j", "Mine",
       "47.2.0", std::nullopt},
      {R"j("id":"main","name":"  ","minecraftVersion":"1.20.1","loader":"forge","forgeVersion":"",)j",
       "Instance principale", "47.4.10", std::nullopt},
      {R"j("id":"main","name":"N","minecraftVersion":"1.20.1","loader":"forge","lastUsedAt":"2024-01-01",)j", "N",
       "47.4.10", "2024-01-01"},
  };
  for (const Case& c : cases) {
    write_bytes(paths.mainInstanceConfigFile, instance_text(c.members));
    auto instance = load_or_create_main_instance(paths);
    ASSERT_TRUE(instance) << c.members << ": " << instance.error().message;
    EXPECT_EQ(instance->id, "main");
    EXPECT_EQ(instance->minecraftVersion, "1.20.1");
    EXPECT_EQ(instance->loader, "forge");
    EXPECT_EQ(instance->name, c.name);
    EXPECT_EQ(instance->forgeVersion, c.forgeVersion);
    EXPECT_EQ(instance->localPath, paths.mainInstanceDir);
    EXPECT_EQ(instance->gamePath, paths.gameDir);
    EXPECT_EQ(instance->lastUsedAt, c.lastUsedAt);
    EXPECT_EQ(read_bytes(paths.mainInstanceConfigFile), *serialize_instance_config(*instance, ConfigForm::File));
  }
  // The test itself creates only mainInstanceDir, so the load has to provide these folders.
  for (const fs::path* folder : {&paths.gameDir, &paths.modsDir, &paths.userModsDir, &paths.gameConfigDir,
                                 &paths.resourcePacksDir, &paths.shaderPacksDir, &paths.savesDir, &paths.gameLogsDir}) {
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
  }
}

TEST_F(ConfigFiles, ForgeInstallationIsCarriedThroughLoadsUnchanged) {
  InstanceConfig saved = default_instance_config(paths);
  saved.forgeInstallation = ForgeInstallationState{true, "1.20.1-forge-47.4.10", paths.temp / "installer.jar",
                                                   "/usr/bin/java", paths.root, paths.libraries, paths.versions};
  ASSERT_TRUE(write_instance_config(paths.mainInstanceConfigFile, saved));
  auto loaded = load_or_create_main_instance(paths);
  ASSERT_TRUE(loaded);
  // The saved record starts from the defaults, which are already normalised, so the whole record
  // can be compared, not just the Forge part.
  EXPECT_EQ(*loaded, saved);
  // Read again from disk, because a load could return the right record and still have written a
  // file without the installation.
  auto read = read_instance_config(paths.mainInstanceConfigFile);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->forgeInstallation, saved.forgeInstallation);
}

// A load reads, normalises and may write back. If a save landed between that read and that write,
// the older record would overwrite it. Each round starts without an installation, so finding one
// at the end proves the save survived, whichever thread went first.
TEST_F(ConfigFiles, AFreshSaveIsNeverDroppedByAConcurrentNormalisingLoad) {
  InstanceConfig with_forge = default_instance_config(paths);
  with_forge.forgeInstallation = ForgeInstallationState{true, "1.20.1-forge-47.4.10"};
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(write_instance_config(paths.mainInstanceConfigFile, default_instance_config(paths)));
    std::jthread loader([&] {
      for (int i = 0; i < 3; ++i) (void)load_or_create_main_instance(paths);
    });
    // A failed ASSERT_TRUE leaves only this lambda: the failure is recorded, and the test goes on
    // to the joins and the read.
    std::jthread saver([&] { ASSERT_TRUE(write_instance_config(paths.mainInstanceConfigFile, with_forge)); });
    // Both threads must be finished before the file is read; the jthread destructors would join
    // only at the end of the round, after the checks.
    saver.join();
    loader.join();
    auto read = read_instance_config(paths.mainInstanceConfigFile);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->forgeInstallation) << "round " << round;
  }
}

// Which file is there and when it was last written: a rewrite renames a new
// file over the old one.
std::pair<ino_t, std::int64_t> stamp_of(const fs::path& file) {
  struct stat st {};
  // A file that cannot be examined gives zeros, so two such stamps compare equal.
  if (::stat(file.c_str(), &st) != 0) return {0, 0};
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2'000'000'005.
  return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

TEST_F(ConfigFiles, ALoadRewritesAFileOnlyWhenItsNormalisedFormDiffers) {
  struct Case {
    const fs::path* file;
    std::function<bool()> load;
    std::string normalised, edited;  // an edit that the load undoes
  };
  // The texts carry the space after the colon that the File form writes. Each must occur in the
  // file created from the defaults, or the replace below throws on a position that was not found.
  const Case cases[] = {
      {&paths.configFile, [&] { return load_or_create_global_config(paths).has_value(); },
       R"j("configVersion": 1)j", R"j("configVersion": 0)j"},
      {&paths.mainInstanceConfigFile, [&] { return load_or_create_main_instance(paths).has_value(); },
       R"j("loader": "forge")j", R"j("loader": "fabric")j"},
  };
  fs::create_directories(paths.root);
  for (const Case& c : cases) {
    ASSERT_TRUE(c.load());  // created with the defaults
    const std::string written = read_bytes(*c.file);
    const auto created = stamp_of(*c.file);
    ASSERT_TRUE(c.load());
    EXPECT_EQ(stamp_of(*c.file), created) << "an already normalised file was rewritten: " << *c.file;

    // The same record with a final line break, then a record the load changes:
    // both are replaced by the normalised file.
    std::string edited = written;
    edited.replace(edited.find(c.normalised), c.normalised.size(), c.edited);
    for (const std::string& bytes : {written + "\n", edited}) {
      write_bytes(*c.file, bytes);
      const auto before = stamp_of(*c.file);
      ASSERT_TRUE(c.load());
      // Only the inode is compared, as two quick writes may carry the same time. The new file
      // exists beside the old one until the rename, so their inode numbers differ.
      EXPECT_NE(stamp_of(*c.file).first, before.first) << bytes;
      EXPECT_EQ(read_bytes(*c.file), written);
    }
  }
}

TEST_F(ConfigFiles, ReplyFormIsTheFileFormWithoutWhiteSpace) {
  GlobalConfig config = default_global_config(paths);
  // Has both quotes and spaces, so the Reply form must escape the former and drop white space only
  // outside strings.
  config.launcherName = "A \"quoted\" name";
  const std::string file = *serialize_global_config(config, ConfigForm::File);
  const std::string reply = *serialize_global_config(config, ConfigForm::Reply);
  EXPECT_TRUE(reply.starts_with(R"j({"launcherName":"A \"quoted\" name","configVersion":1,"mainInstanceId":"main",)j"
                                R"j("discordRichPresenceEnabled":true,"paths":{"root":")j"))
      << reply;
  EXPECT_EQ(reply.find('\n'), std::string::npos);
  EXPECT_EQ(*json::read_json_record<GlobalConfig>(std::string_view(reply)),
            *json::read_json_record<GlobalConfig>(std::string_view(file)));
  // The File form ends without a line break, which is why the test above sees a file with an added
  // one rewritten.
  EXPECT_EQ(file.back(), '}');

  InstanceConfig instance = default_instance_config(paths);
  // An unset lastUsedAt is written as null, not left out.
  EXPECT_TRUE(serialize_instance_config(instance, ConfigForm::Reply)->ends_with(R"j(,"lastUsedAt":null})j"));
  EXPECT_TRUE(serialize_directory_layout(config.paths, ConfigForm::Reply)->starts_with(R"j({"root":")j"));
}

TEST_F(ConfigFiles, APathThatIsNotUnicodeCannotBeWrittenAndNothingIsWritten) {
  InstanceConfig instance = default_instance_config(paths);
  // The byte 0xFF cannot occur in UTF-8, though a Linux file name may contain it.
  instance.gamePath = tmp / "g\xff";
  auto written = write_instance_config(paths.mainInstanceConfigFile, instance);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, StorageErrorCode::jsonSerializeFailed);
  EXPECT_EQ(written.error().details, "path contains invalid UTF-8 characters");
  // The record must be serialised before the target is created, or a failure would leave an empty
  // or partial file here.
  EXPECT_FALSE(fs::exists(paths.mainInstanceConfigFile));
}

TEST(IsBlank, UnicodeWhiteSpaceOnly) {
  // The zero-width space shares its first two bytes with several of the blanks above it, so whole
  // characters have to be judged, not single bytes. Empty text counts as blank.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {" \t\n\v\f\r", true},
      {"\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80",
       true},
      {"\xe2\x80\x8b", false},  // zero-width space is not white space
      {" x ", false},
      {"\xf0\x9f\x98\x80", false},
  };
  for (const auto& [text, blank] : cases) EXPECT_EQ(is_blank(text), blank) << text;
}

}  // namespace
}  // namespace quorvane::storage
