/*
 * Runs the storage operations end to end on real files in scratch folders: first load, later
 * loads, plain reads, saves, and their failures. A load makes the top folders, reads config.json,
 * then handles the main instance, and writes back normalised records; a plain read of the instance
 * changes nothing. Expected results come from golden files, from exact error payloads and from
 * listings of the tree. The last part brings in other launcher processes, one holding the files
 * and one loading in a loop, to check the waiting and that no save is lost.
 */
#include "storage/storage_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "documents/json/record.hpp"
#include "storage/configuration_holder.hpp"
#include "support/other_launcher.hpp"
#include "support/services.hpp"
#include "test_support.hpp"

namespace quorvane::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using quorvane::testing::services_in;
using quorvane::testing::OtherLauncher;
using testing::TempFolder;
using testing::write_bytes;

fs::path fixture(const char* name) { return fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "storage" / name; }

// The folders and files below the data root, relative, sorted.
std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders get a trailing slash, so a file named "logs" differs from the expected "logs/" and a
    // wrong kind of entry fails the comparison.
    entries.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  return entries;
}

// The lock file shared by launcher processes stays beside config.json.
const std::set<std::string> kFullTree = {
    ".config.lock",
    "accounts/",           "assets/",
    "config.json",         "instances/",
    "instances/main/",     "instances/main/game/",
    "instances/main/game/config/", "instances/main/game/logs/",
    "instances/main/game/mods/",   "instances/main/game/resourcepacks/",
    "instances/main/game/saves/",  "instances/main/game/shaderpacks/",
    "instances/main/game/user-mods/", "instances/main/instance.json",
    "libraries/",          "logs/",
    "runtime/",            "skins/",
    "temp/",               "versions/",
};

// The golden files name the folder "/tmp/quorvane-storage-golden/App\\Data é"
// (a backslash, a blank and a non-ASCII letter, to show how paths are
// escaped); the test's own scratch folder takes the place of its first part,
// so suites running side by side never share it.
std::string golden(const char* name, const fs::path& base) {
  std::string text = read_bytes(fixture(name));
  const std::string_view placeholder = "/tmp/quorvane-storage-golden";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), base.native());
    // The search resumes after the inserted text. Otherwise a base that contains the placeholder,
    // such as "/tmp/quorvane-storage-golden-2", would be found again and the loop would not end.
    at += base.native().size();
  }
  return text;
}

TEST(StorageCommands, AFreshProfileGetsTheGoldenFiles) {
  TempFolder tmp;
  const fs::path& base = tmp.path();
  // The base goes into the golden JSON as raw text, so a quote or backslash in it would need an
  // escape that golden() does not add.
  ASSERT_EQ(base.native().find_first_of("\\\"\x7f"), std::string::npos) << "no escaping expected in " << base;
  // On Linux a backslash is an ordinary character in a name, so this is one folder, not two
  // levels; the last two bytes are the UTF-8 form of the accented letter.
  const fs::path app_data = base / "App\\Data \xc3\xa9";
  fs::create_directories(app_data);
  const Services services = services_in(app_data);
  const fs::path root = app_data / "Launcher Quorvane";

  auto state = initialize_launcher_storage(services);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(read_bytes(root / "config.json"), golden("config.json", base));
  EXPECT_EQ(read_bytes(root / "instances" / "main" / "instance.json"), golden("instance.json", base));
  EXPECT_EQ(tree_of(root), kFullTree);  // no temporary sibling anywhere

  // The reply holds both records in their compact form.
  const std::string config_reply = *serialize_global_config(state->config, ConfigForm::Reply);
  const std::string instance_reply = *serialize_instance_config(state->mainInstance, ConfigForm::Reply);
  // With no Forge installation the member is left out altogether, not written as null.
  EXPECT_EQ(instance_reply.find("forgeInstallation"), std::string::npos);
  EXPECT_EQ(*serialize_launcher_storage_state(std::move(*state)),
            R"j({"config":)j" + config_reply + R"j(,"mainInstance":)j" + instance_reply + "}");

  // Every later load rewrites the same bytes.
  ASSERT_TRUE(ensure_main_instance(services));
  ASSERT_TRUE(load_discord_rich_presence_enabled(services));
  EXPECT_EQ(read_bytes(root / "config.json"), golden("config.json", base));
  EXPECT_EQ(read_bytes(root / "instances" / "main" / "instance.json"), golden("instance.json", base));
  EXPECT_EQ(tree_of(root), kFullTree);
}

// Members are initialised in the order they are declared, so tmp must stay first: services and
// paths are both built from its folder. The two describe the same data root, which lets a test
// place files through paths and run commands through services.
class StorageCommandsInProfile : public ::testing::Test {
 protected:
  TempFolder tmp;
  Services services = services_in(tmp.path());
  LauncherPaths paths = launcher_paths_under(tmp.path());
};

TEST_F(StorageCommandsInProfile, GetMainInstanceConfigOnAFreshProfileCreatesNothing) {
  // A missing instance.json has its own code, distinct from a read failure, and the payload still
  // names the file that was looked for.
  auto instance = get_main_instance_config(services);
  ASSERT_FALSE(instance);
  EXPECT_EQ(instance.error().code, StorageErrorCode::instanceNotFound);
  EXPECT_EQ(instance.error().message, "L'instance principale n'a pas encore ete initialisee.");
  EXPECT_EQ(instance.error().path, paths.mainInstanceConfigFile);
  EXPECT_TRUE(instance.error().path->native().ends_with("instances/main/instance.json"));
  EXPECT_FALSE(instance.error().details);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(StorageCommandsInProfile, ABrokenConfigFailsWithTheReaderTextAndStaysAsItWas) {
  fs::create_directories(paths.root);
  write_bytes(paths.configFile, "{");
  // The expected detail is taken from the JSON reader on the same bytes, so the test checks that
  // the text is passed on without fixing its wording here.
  const std::string reader_text = json::read_json_record<GlobalConfig>(std::string_view("{")).error().display();

  // All four commands run while this list is built, before the first check. If one of them
  // repaired the file, the next would succeed and have no outcome to compare.
  for (const auto& outcome :
       {testing::error_of(initialize_launcher_storage(services)), testing::error_of(ensure_main_instance(services)),
        testing::error_of(load_discord_rich_presence_enabled(services)),
        testing::error_of(save_discord_rich_presence_enabled(services, false))}) {
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, StorageErrorCode::jsonParseFailed);
    EXPECT_EQ(outcome->message, "Le JSON du fichier '" + paths.configFile.string() + "' est invalide.");
    EXPECT_EQ(outcome->path, paths.configFile);
    EXPECT_EQ(outcome->details, reader_text);
  }
  EXPECT_EQ(read_bytes(paths.configFile), "{");
  // The configuration is read before the instance folders are made, so a broken config.json leaves
  // no trace of the instance.
  EXPECT_FALSE(fs::exists(paths.mainInstanceDir));
  EXPECT_TRUE(fs::is_directory(paths.skinsDir));  // the top folders came first
  // This read does not go through config.json: it reports the absent instance, not the broken
  // configuration.
  EXPECT_EQ(get_main_instance_config(services).error().code, StorageErrorCode::instanceNotFound);
}

TEST_F(StorageCommandsInProfile, PresenceSettingIsSavedAndReadBack) {
  auto saved = save_discord_rich_presence_enabled(services, false);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->discordRichPresenceEnabled);
  EXPECT_FALSE(*load_discord_rich_presence_enabled(services));
  auto state = initialize_launcher_storage(services);
  ASSERT_TRUE(state);
  // A full load must keep the saved false and not put the default back.
  EXPECT_FALSE(state->config.discordRichPresenceEnabled);
  // The blank after the colon belongs to the form written to disk; the test looks at the bytes so
  // that a value kept only in memory would not pass.
  EXPECT_NE(read_bytes(paths.configFile).find("\"discordRichPresenceEnabled\": false"), std::string::npos);

  ASSERT_TRUE(save_discord_rich_presence_enabled(services, true));
  EXPECT_TRUE(*load_discord_rich_presence_enabled(services));
}

TEST_F(StorageCommandsInProfile, AHandEditIsReadAsItIsThenNormalised) {
  ASSERT_TRUE(ensure_main_instance(services));
  std::string text = read_bytes(paths.mainInstanceConfigFile);
  // The count 7 covers the five letters of forge and its two quotes, so the replacement takes out
  // the whole quoted value.
  text.replace(text.find("\"forge\""), 7, "\"fabric\"");
  write_bytes(paths.mainInstanceConfigFile, text);

  // The first read returns the edit untouched, the load turns it back into "forge", and the last
  // read shows that the load also wrote the correction to the file.
  EXPECT_EQ(get_main_instance_config(services)->loader, "fabric");
  EXPECT_EQ(ensure_main_instance(services)->loader, "forge");
  EXPECT_EQ(get_main_instance_config(services)->loader, "forge");
}

TEST_F(StorageCommandsInProfile, ASavedForgeInstallationSurvivesTheNextLoad) {
  auto instance = ensure_main_instance(services);
  ASSERT_TRUE(instance);
  // The installer file is not created here, so the record has to survive a load without the file
  // it names.
  instance->forgeInstallation = ForgeInstallationState{true, "1.20.1-forge-47.4.10", paths.temp / "installer.jar"};
  instance->name = "  ";  // saved unchanged, normalised only by the next load
  ASSERT_TRUE(save_main_instance_config(services, *instance));
  EXPECT_EQ(get_main_instance_config(services)->name, "  ");

  auto state = initialize_launcher_storage(services);
  ASSERT_TRUE(state);
  // The same load repairs the blank name and keeps the installation, so normalising one field must
  // not reset the others.
  EXPECT_EQ(state->mainInstance.forgeInstallation, instance->forgeInstallation);
  EXPECT_EQ(state->mainInstance.name, "Instance principale");
}

TEST_F(StorageCommandsInProfile, FilesInPlaceOfFolders) {
  fs::create_directories(paths.root);
  // A file named like the instances folder blocks the first step, the one that makes the top
  // folders.
  write_bytes(paths.instances, "");
  auto state = initialize_launcher_storage(services);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code, StorageErrorCode::directoryCreationFailed);
  EXPECT_EQ(state.error().path, paths.instances);

  // Instance folder step: the game folder is a file.
  fs::remove(paths.instances);
  fs::create_directories(paths.mainInstanceDir);
  write_bytes(paths.gameDir, "");
  auto instance = ensure_main_instance(services);
  ASSERT_FALSE(instance);
  EXPECT_EQ(instance.error().code, StorageErrorCode::directoryCreationFailed);
  EXPECT_EQ(instance.error().path, paths.gameDir);
  EXPECT_EQ(instance.error().details, "File exists (os error 17)");

  // Saving where instance.json is a folder: the rename fails, nothing is left behind.
  fs::remove(paths.gameDir);
  // This makes a folder named instance.json, which a rename of a regular file cannot replace.
  fs::create_directories(paths.mainInstanceConfigFile);
  auto saved = save_main_instance_config(services, default_instance_config(paths));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, StorageErrorCode::fileWriteFailed);
  EXPECT_EQ(saved.error().message, "Impossible d'ecrire le fichier '" + paths.mainInstanceConfigFile.string() + "'.");
  EXPECT_EQ(saved.error().details, "Is a directory (os error 21)");
  // A temporary file left next to the target by the failed save would be a second name in this
  // set.
  EXPECT_EQ(testing::names_in(paths.mainInstanceDir), std::set<std::string>{"instance.json"});

  // Reading a folder as instance.json.
  auto read = get_main_instance_config(services);
  ASSERT_FALSE(read);
  // The path exists, so this is a read failure and not instanceNotFound.
  EXPECT_EQ(read.error().code, StorageErrorCode::fileReadFailed);
  EXPECT_EQ(read.error().details, "Is a directory (os error 21)");
}

// The lock between launcher processes is a safeguard: when its file cannot be
// opened, the storage works as before, under the process's own lock.
TEST_F(StorageCommandsInProfile, AnUnusableLockFileDoesNotStopTheStorage) {
  // A folder of that name keeps the lock file from being opened for writing.
  fs::create_directories(paths.root / ".config.lock");
  ASSERT_TRUE(initialize_launcher_storage(services));
  ASSERT_TRUE(save_discord_rich_presence_enabled(services, false));
  // Comparing the result with a plain bool covers both points at once: a result that holds an
  // error is not equal to false.
  EXPECT_EQ(load_discord_rich_presence_enabled(services), false);
  EXPECT_TRUE(fs::is_directory(paths.root / ".config.lock"));
}

// Another launcher stopped while it holds the configuration files: every
// operation that would change one of them gives up once the services' wait is
// over, with the French text naming the file it was to change, and writes
// nothing. A plain read does not wait.
TEST_F(StorageCommandsInProfile, AStoppedLauncherHoldingTheFilesFailsEveryChangeWithinTheWait) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(initialize_launcher_storage(services));
  // Both files as a load would normalise and write back, were it let.
  auto config = read_global_config(paths.configFile);
  auto instance = read_instance_config(paths.mainInstanceConfigFile);
  ASSERT_TRUE(config && instance);
  config->launcherName = " ";
  instance->name = "";
  ASSERT_TRUE(write_global_config(paths.configFile, *config));
  ASSERT_TRUE(write_instance_config(paths.mainInstanceConfigFile, *instance));
  const std::string config_before = read_bytes(paths.configFile);
  const std::string instance_before = read_bytes(paths.mainInstanceConfigFile);

  OtherLauncher frozen("hold-configuration-files", {tmp.path().string()});
  // The line is awaited before the first change is tried; otherwise a change could get in before
  // the other process holds the files.
  ASSERT_TRUE(frozen.wait_for_line(testing::kConfigurationHeldLine)) << frozen.errors();
  constexpr auto kWait = 300ms;
  // The limit is shortened only now, after the setup is done. The changes below capture the
  // fixture by reference, so they run with this value.
  services.configuration_files_wait = kWait;

  struct Change {
    const char* name;
    std::function<std::optional<StorageErrorPayload>()> run;
    fs::path file;  // the one named in the failure
  };
  // The loads and the setting name config.json in their failure, even those that also deal with
  // the instance; only the save of the instance names instance.json.
  const std::vector<Change> changes = {
      {"initialize_launcher_storage", [&] { return testing::error_of(initialize_launcher_storage(services)); },
       paths.configFile},
      {"ensure_main_instance", [&] { return testing::error_of(ensure_main_instance(services)); }, paths.configFile},
      {"load_discord_rich_presence_enabled",
       [&] { return testing::error_of(load_discord_rich_presence_enabled(services)); }, paths.configFile},
      {"save_discord_rich_presence_enabled",
       [&] { return testing::error_of(save_discord_rich_presence_enabled(services, false)); }, paths.configFile},
      {"save_main_instance_config",
       [&] { return testing::error_of(save_main_instance_config(services, default_instance_config(paths))); },
       paths.mainInstanceConfigFile},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // A steady clock is used because a change of the system time must not distort the measured
    // wait.
    const auto start = std::chrono::steady_clock::now();
    const auto failure = change.run();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, StorageErrorCode::fileWriteFailed);
    EXPECT_EQ(failure->message,
              "Un autre launcher utilise les parametres du launcher (config.json, instance.json), restes tels quels. "
              "Reessayez dans un instant.");
    EXPECT_EQ(failure->path, change.file);
    EXPECT_FALSE(failure->details);
    // The lower bound shows that the command did wait its 300 ms before giving up. The upper bound
    // is wide, so a slow machine still passes.
    EXPECT_GE(waited, kWait);
    EXPECT_LT(waited, 30s) << "the wait did not end with its limit";
    EXPECT_EQ(read_bytes(paths.configFile), config_before);
    EXPECT_EQ(read_bytes(paths.mainInstanceConfigFile), instance_before);
  }
  auto read = get_main_instance_config(services);
  ASSERT_TRUE(read) << read.error().message;
  // The empty name comes back as stored, which shows that the read did not normalise it either.
  EXPECT_EQ(read->name, "");

  // Once the other launcher is gone, the load goes through and normalises.
  frozen.kill();
  // The process must have ended before the next load, so that its hold on the files is gone;
  // services still waits only 300 ms.
  EXPECT_EQ(frozen.wait(), -1);
  auto state = initialize_launcher_storage(services);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(state->config.launcherName, kDefaultLauncherName);
  EXPECT_EQ(state->mainInstance.name, kDefaultInstanceName);
  EXPECT_NE(read_bytes(paths.configFile), config_before);
}

// A second launcher process on the same data folder, reached through a link,
// so each process's loads find the other's paths and rewrite both files.
// It loads the storage over and over until told to stop.
const quorvane::testing::OtherLauncherStep kLoadStorage{
    "load-storage", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      const Services services = services_in(fs::path(arguments.at(0)));
      // Both loads are run and kept in variables, because joining the calls with && would skip the
      // second one when the first failed.
      const bool initialized = initialize_launcher_storage(services).has_value();
      const bool ensured = ensure_main_instance(services).has_value();
      return initialized && ensured;
    }};

TEST(StorageCommandsAcrossProcesses, WhatOneProcessSavesIsWhatItReadsBack) {
  TempFolder tmp;
  fs::create_directories(tmp / "app");
  // Both names lead to one folder, but the paths derived from them differ in text, ".../app/..."
  // against ".../link/...", so each process sees foreign paths in the files.
  fs::create_directory_symlink(tmp / "app", tmp / "link");
  const Services services = services_in(tmp / "app");
  // The files must exist before the rounds begin, since installation_kept starts with a plain read
  // that creates nothing.
  ASSERT_TRUE(initialize_launcher_storage(services));

  OtherLauncher other("load-storage", {(tmp / "link").string()});
  ASSERT_TRUE(other.started()) << other.errors();
  // Each round saves a value and reads it back: the presence setting in
  // config.json, and whether instance.json holds a Forge installation.
  const auto setting_kept = [&services](bool enabled) {
    // A failed save, a failed load and a different value all count as a lost setting, as an error
    // never equals enabled.
    return save_discord_rich_presence_enabled(services, enabled) &&
           load_discord_rich_presence_enabled(services) == enabled;
  };
  const auto installation_kept = [&services](bool installed) {
    auto instance = get_main_instance_config(services);
    if (!instance) return false;
    // The record read from disk may still hold the installation of the previous round; clearing it
    // first makes the saved state depend on installed alone.
    instance->forgeInstallation.reset();
    if (installed) instance->forgeInstallation = ForgeInstallationState{true, "1.20.1-forge-47.4.10"};
    if (!save_main_instance_config(services, *instance)) return false;
    auto read = get_main_instance_config(services);
    return read && read->forgeInstallation.has_value() == installed;
  };
  int lost_settings = 0;
  int lost_installations = 0;
  for (int round = 0; round < 300; ++round) {
    // The value alternates, true in round 0, false in round 1, true in round 2. A save overwritten
    // with older data would therefore read back as the opposite value and be counted.
    if (!setting_kept(round % 2 == 0)) ++lost_settings;
    if (!installation_kept(round % 2 == 0)) ++lost_installations;
  }
  // The other process is stopped and its result collected before the counts are checked; zero
  // means that its own loads succeeded too.
  EXPECT_EQ(other.finish(), 0) << "loads that failed in the other process: " << other.errors();
  EXPECT_EQ(lost_settings, 0);
  EXPECT_EQ(lost_installations, 0);
}

TEST(StorageCommandsWithoutAppData, EveryOperationAnswersAppDataMissing) {
  const Services services = services_in(std::nullopt);
  const StorageErrorCode missing = StorageErrorCode::appDataMissing;
  EXPECT_EQ(initialize_launcher_storage(services).error().code, missing);
  EXPECT_EQ(ensure_main_instance(services).error().code, missing);
  EXPECT_EQ(get_main_instance_config(services).error().code, missing);
  // An empty record is enough here, because the missing data folder is reported whatever the
  // record holds.
  EXPECT_EQ(save_main_instance_config(services, InstanceConfig{}).error().code, missing);
  EXPECT_EQ(load_discord_rich_presence_enabled(services).error().message,
            "La variable d'environnement APPDATA est introuvable.");
  EXPECT_EQ(save_discord_rich_presence_enabled(services, false).error().code, missing);
}

}  // namespace
}  // namespace quorvane::storage
