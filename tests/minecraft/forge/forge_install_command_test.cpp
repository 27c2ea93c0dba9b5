/*
 * Runs install_main_instance_forge from start to end against a ForgeWorld, a local Maven server
 * and a fake installer whose behaviour is picked through an environment variable. A test chooses
 * the scenario and serves the jar before it calls install(), then compares the returned result or
 * error with the files on disk, instance.json and the requests the server received. Some tests run
 * the install on a second thread and meet it halfway through two marker files, so they can change
 * things while the installer is waiting. The last test needs no fixture and checks the
 * compatibility and recording functions directly.
 */
#include "minecraft/forge/forge_install_command.hpp"

#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discord_rpc/presence.hpp"
#include "discord_rpc/test_support.hpp"
#include "documents/json/record.hpp"
#include "fakes/fake_discord.hpp"
#include "minecraft/forge/installer_acquisition.hpp"
#include "minecraft/forge/installer_run.hpp"
#include "minecraft/instance/process_slot.hpp"
#include "platform/durable_files.hpp"
#include "storage/config_files.hpp"
#include "storage/storage_commands.hpp"
#include "forge_test_support.hpp"
#include "support/flush_seams.hpp"

namespace quorvane::forge {
namespace {

using minecraft::MinecraftErrorCode;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using namespace forge::testing;

constexpr std::string_view kForge = "47.4.10";

// A newline ends a line rather than separating two, so "a\nb\n" gives two items and no empty third
// one. An empty line in the middle is kept, and empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts: end becomes the text size, and start then moves
    // one past it, which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class ForgeInstallCommand : public ::testing::Test {
 protected:
  ForgeWorld world_;
  ScopedEnv env_;
  // Its initialiser calls world_.paths(), and members are initialised in declaration order, so it
  // must stay declared after world_.
  const fs::path instance_file_ = world_.paths().mainInstanceConfigFile;

  // Gives the tests a Java runtime at java/current to begin with; the test for a missing runtime
  // removes that link again.
  void SetUp() override { world_.link_system_java(); }

  // Call it before the install starts. The environment belongs to the whole process, so changing
  // it while start_paused_install() has a second thread running would race with that thread.
  void use_scenario(std::string scenario) { env_.set("QUORVANE_FAKE_FORGE_SCENARIO", std::move(scenario)); }
  MinecraftResult<documents::ForgeInstallResult> install(std::string_view version = kForge) {
    return install_main_instance_forge(world_.services(), std::string(version));
  }
  fs::path installer_path(std::string_view version = kForge) const {
    return forge_installer_path("1.20.1", version, world_.paths());
  }
  // The fake installer writes this file itself, so its absence also serves as proof that Java was
  // not run.
  std::string seen_by_installer() const { return read_bytes(world_.root() / "fake-installer-seen.txt"); }

  // Starts an install whose fake installer waits, once it has written its
  // files, until continue_paused_install() is called.
  std::future<MinecraftResult<documents::ForgeInstallResult>> start_paused_install() {
    use_scenario("pause");
    world_.serve_fake_installer(kForge);
    // std::launch::async is needed: a deferred task would start only at get(), and the wait below
    // would time out. The lambda uses the fixture through this, which stays valid because the
    // destructor of a future from std::async waits for its thread.
    auto running = std::async(std::launch::async, [&] { return install(); });
    const fs::path started = world_.root() / "installer-started";
    // Polls in steps of 10 ms up to 30000, so at most 3000 sleeps, about 30 seconds. The loop ends
    // early once the marker file appears.
    for (int waited = 0; !fs::exists(started) && waited < 30000; waited += 10) {
      std::this_thread::sleep_for(10ms);
    }
    // ASSERT_TRUE cannot be used in a function that returns a value. The failure is only recorded
    // here, which is why callers check HasFailure() before they go on.
    EXPECT_TRUE(fs::exists(started));
    return running;
  }
  // The file is empty; its appearance is the signal.
  void continue_paused_install() { write_bytes(world_.root() / "installer-continue", ""); }
};

TEST_F(ForgeInstallCommand, InstallsRecordsAndReplies) {
  use_scenario("success");
  world_.serve_fake_installer(kForge);
  auto result = install();
  ASSERT_TRUE(result) << result.error().message << " " << result.error().details.value_or("");

  const fs::path root = world_.root();
  const fs::path java = world_.paths().runtime / "java/current/bin/java";
  EXPECT_EQ(result->forgeVersion, "47.4.10");
  EXPECT_EQ(result->versionId, "1.20.1-forge-47.4.10");
  EXPECT_EQ(result->installerUrl, world_.maven().url(installer_url_path(kForge)));
  EXPECT_EQ(result->installerPath, installer_path());
  EXPECT_EQ(result->javaExecutablePath, java);
  EXPECT_EQ(result->installRoot, root);
  EXPECT_EQ(result->targetDir, root);
  EXPECT_EQ(result->currentDir, root);
  EXPECT_EQ(result->exitCode, 0);
  // ElementsAre compares order and count as well, so an extra Java option or a swapped argument
  // fails here.
  EXPECT_THAT(result->command, ElementsAre(java.string(), "-jar", installer_path().string(), "--installClient",
                                           root.string()));
  // The order of this list matters to other tests too: entry 0 is the version document read below,
  // and entry 2 is the file reported when the loader jar is missing.
  EXPECT_EQ(result->verifiedFiles, forge_install_file_paths(world_.paths(), "1.20.1", kForge));
  EXPECT_EQ(result->stdoutText,
            "Extracting json\nConsidering minecraft client jar\nSuccessfully installed client into launcher.\n");
  EXPECT_EQ(result->stderrText, "");

  // The installer saw the root (with its blank) as one argument, its working
  // folder as that root, and an empty standard input.
  EXPECT_THAT(lines_of(seen_by_installer()),
              ElementsAre("argumentCount=2", "argument=--installClient", "argument=" + root.string(),
                          "workingFolder=" + root.string(), "stdinAtEnd=true"));
  // The version document is the real one, moved to the requested version.
  const std::string version_json = read_bytes(result->verifiedFiles[0]);
  EXPECT_THAT(version_json, HasSubstr("\"id\": \"1.20.1-forge-47.4.10\""));
  EXPECT_THAT(version_json, HasSubstr("fmlloader-1.20.1-47.4.10.jar"));
  // The closing quote in the pattern limits the search to strings that end in 47.4.0, such as an
  // id left at the version the document had before it was moved.
  EXPECT_THAT(version_json, Not(HasSubstr("47.4.0\"")));

  const documents::ForgeInstallationState expected_state{
      .installed = true,
      .versionId = "1.20.1-forge-47.4.10",
      .installerJarPath = installer_path(),
      .javaExecutablePath = java,
      .minecraftRoot = root,
      .librariesDir = world_.paths().libraries,
      .versionsDir = world_.paths().versions,
  };
  EXPECT_EQ(result->instance.forgeVersion, "47.4.10");
  EXPECT_EQ(result->instance.forgeInstallation, expected_state);
  // Reading the file back shows that the instance in the reply is the one that was saved, not just
  // a copy changed in memory.
  auto stored = storage::read_instance_config(instance_file_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, result->instance);

  auto reply = json::write_json_compact(*result);
  ASSERT_TRUE(reply);
  // Pins the order of the first fields of the reply as well as their values.
  EXPECT_THAT(*reply, StartsWith("{\"forgeVersion\":\"47.4.10\",\"versionId\":\"1.20.1-forge-47.4.10\","));
  EXPECT_THAT(*reply, HasSubstr(",\"exitCode\":0,\"command\":["));
}

TEST_F(ForgeInstallCommand, AnotherVersionReplacesTheRecordedOne) {
  use_scenario("success");
  world_.serve_fake_installer(kForge);
  // Both jars are served up front, since each install downloads the installer of its own version.
  world_.serve_fake_installer("47.3.0");
  ASSERT_TRUE(install());
  auto second = install("47.3.0");
  ASSERT_TRUE(second) << second.error().message;
  auto stored = storage::read_instance_config(instance_file_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->forgeVersion, "47.3.0");
  EXPECT_EQ(stored->forgeInstallation->versionId, "1.20.1-forge-47.3.0");
}

TEST_F(ForgeInstallCommand, AFailingInstallerLeavesTheInstanceAsItWas) {
  // Creates instance.json beforehand so that there are bytes to compare at the end. Comparing
  // bytes also catches a rewrite that keeps the same values but changes the layout.
  ASSERT_TRUE(storage::ensure_main_instance(world_.services()));
  const std::string before = read_bytes(instance_file_);
  use_scenario("fail");
  world_.serve_fake_installer(kForge);
  auto failed = install();
  ASSERT_FALSE(failed);
  const MinecraftErrorPayload& error = failed.error();
  EXPECT_EQ(error.code, MinecraftErrorCode::forgeInstallerExecutionFailed);
  EXPECT_EQ(error.message, "L'installateur Forge a echoue (code de sortie 1).");
  // The detected cause is not simply the last line of the error output, which is the general
  // "There was an error during installation" checked below.
  EXPECT_EQ(error.details, "Code de sortie: 1. Cause detectee: Failed to download net.minecraftforge:fmlcore:1.20.1-47.4.10");
  EXPECT_EQ(error.exitCode, 1);
  EXPECT_THAT(error.stderrText.value_or(""), EndsWith("There was an error during installation\n"));
  EXPECT_THAT(error.stdoutText.value_or(""), HasSubstr("Downloading libraries\n"));
  EXPECT_EQ(read_bytes(instance_file_), before);
}

TEST_F(ForgeInstallCommand, ExitCodeOtherThanOneIsReported) {
  use_scenario("exit3");
  world_.serve_fake_installer(kForge);
  auto failed = install();
  ASSERT_FALSE(failed);
  // The process's own code must reach the exitCode field, the message and the details; a value
  // fixed at 1 would pass the previous test but not this one.
  EXPECT_EQ(failed.error().exitCode, 3);
  EXPECT_EQ(failed.error().message, "L'installateur Forge a echoue (code de sortie 3).");
  EXPECT_EQ(failed.error().details, "Code de sortie: 3. Cause detectee: Stopping on purpose");
}

TEST_F(ForgeInstallCommand, AMissingLoaderJarFailsVerification) {
  use_scenario("no-fmlloader");
  world_.serve_fake_installer(kForge);
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallationVerificationFailed);
  EXPECT_EQ(failed.error().path, forge_install_file_paths(world_.paths(), "1.20.1", kForge)[2]);
  auto stored = storage::read_instance_config(instance_file_);
  ASSERT_TRUE(stored);
  // The instance could be read, so the install had already created instance.json, but verification
  // failed before any installation was recorded in it.
  EXPECT_FALSE(stored->forgeInstallation);
}

TEST_F(ForgeInstallCommand, ChecksumMismatchDeletesTheInstallerAndNeverRunsJava) {
  use_scenario("success");
  // Serves the usual jar with a checksum of forty 'e' characters, so the download itself succeeds
  // and the comparison fails.
  world_.serve_installer(kForge, fake_installer_jar(), std::string(40, 'e'));
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerChecksumFailed);
  EXPECT_FALSE(fs::exists(installer_path()));
  EXPECT_FALSE(fs::exists(world_.root() / "fake-installer-seen.txt"));
  EXPECT_FALSE(fs::exists(world_.root() / "launcher_profiles.json"));
}

// Both streams far beyond a pipe's capacity, written in turns: the run ends,
// and each stream under the cap comes back whole.
TEST_F(ForgeInstallCommand, AFloodingInstallerCompletes) {
  use_scenario("flood");
  const std::size_t flood = 5000000;
  // The size applies to each stream and includes the BEGIN and END markers, so stderr must be
  // exactly 5000000 bytes long.
  env_.set("QUORVANE_FAKE_FORGE_FLOOD_BYTES", std::to_string(flood));
  world_.serve_fake_installer(kForge);
  auto result = install();
  ASSERT_TRUE(result) << result.error().message;
  const std::string& err = result->stderrText;
  EXPECT_EQ(err.size(), flood);
  EXPECT_TRUE(err.starts_with("BEGIN\nxxx") && err.ends_with("xxx\nEND"));
  const std::string before = "Extracting json\nConsidering minecraft client jar\n";
  const std::string after = "Successfully installed client into launcher.\n";
  const std::string& out = result->stdoutText;
  // The ordinary output surrounds the flood: 49 bytes before and 45 after, which makes 5000094 in
  // all.
  EXPECT_EQ(out.size(), before.size() + flood + after.size());
  EXPECT_TRUE(out.starts_with(before + "BEGIN\nxxx") && out.ends_with("xxx\nEND" + after));
}

// The installer runs for a while; a name changed in instance.json meanwhile
// survives the recording of the installation.
TEST_F(ForgeInstallCommand, AChangeMadeDuringTheRunIsKept) {
  auto running = start_paused_install();
  ASSERT_FALSE(HasFailure());
  {
    // The braces release this lock before the installer is told to continue, because recording the
    // installation has to work on the same instance.json.
    const auto lock = storage::ConfigurationFilesLock::acquire(world_.paths(), instance_file_);
    ASSERT_TRUE(lock) << lock.error().message;
    auto instance = storage::read_instance_config(instance_file_);
    ASSERT_TRUE(instance);
    instance->name = "Renommee pendant l'installation";
    ASSERT_TRUE(storage::save_main_instance_config(world_.services(), *instance));
  }
  continue_paused_install();
  auto result = running.get();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->instance.name, "Renommee pendant l'installation");
  auto stored = storage::read_instance_config(instance_file_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Renommee pendant l'installation");
  EXPECT_TRUE(stored->forgeInstallation && stored->forgeInstallation->installed);
}

// The installer's files are flushed before instance.json records them: a
// write-back failure met while it ran, even one another flush of the file
// system saw first (a second launcher, a backup tool), fails the installation
// and leaves instance.json as it was.
TEST_F(ForgeInstallCommand, AWriteBackFailureOfTheInstallersFilesLeavesTheInstanceAsItWas) {
  ASSERT_TRUE(storage::ensure_main_instance(world_.services()));
  const std::string before = read_bytes(instance_file_);
  auto running = start_paused_install();
  ASSERT_FALSE(HasFailure());
  // Injected while the installer is paused, after it has written its files and before the install
  // can reach its flush. Once it continues, the install could finish before the failure was in
  // place.
  ASSERT_TRUE(platform::inject_seen_write_back_failure(world_.root(), std::make_error_code(std::errc::io_error)));
  continue_paused_install();
  auto failed = running.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerWriteFailed);
  EXPECT_EQ(failed.error().message, "Impossible d'ecrire l'installateur Forge dans '" + world_.root().string() + "'.");
  EXPECT_EQ(failed.error().path, world_.root());
  EXPECT_EQ(failed.error().details, "Input/output error (os error 5)");
  // The loader jar is present, so the failure comes from the flush and not from a missing file.
  EXPECT_TRUE(fs::exists(forge_install_file_paths(world_.paths(), "1.20.1", kForge)[2]));
  EXPECT_EQ(read_bytes(instance_file_), before);
}

// The folders the installer's files go to are held from before it runs, each
// on its own file system: with the Forge version folder on another file
// system than the install root's (here a link to one, as a folder that is
// another mount would be), a write-back failure there that another flush saw
// first still fails the installation before instance.json records it.
TEST_F(ForgeInstallCommand, AFolderOfTheInstallersFilesOnAnotherFileSystemIsHeldFromTheStart) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-forge");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  ASSERT_TRUE(storage::ensure_main_instance(world_.services()));
  const std::string before = read_bytes(instance_file_);
  const fs::path version_folder = forge_install_file_paths(world_.paths(), "1.20.1", kForge)[0].parent_path();
  // Creates only the parent, because the link made next has to take the version folder's own name.
  fs::create_directories(version_folder.parent_path());
  fs::create_directory_symlink(other->path(), version_folder);
  auto running = start_paused_install();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(platform::inject_seen_write_back_failure(other->path(), std::make_error_code(std::errc::io_error)));
  continue_paused_install();
  auto failed = running.get();
  ASSERT_FALSE(failed) << "recorded over files whose write-back failed";
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerWriteFailed);
  // The error names the folder inside the install root, not the target of the link where the
  // failure was injected.
  EXPECT_EQ(failed.error().path, version_folder);
  EXPECT_EQ(failed.error().details, "Input/output error (os error 5)");
  EXPECT_TRUE(fs::exists(version_folder / "1.20.1-forge-47.4.10.json"));
  EXPECT_EQ(read_bytes(instance_file_), before);
}

TEST_F(ForgeInstallCommand, InvalidVersionsAreRefusedBeforeAnythingIsCreated) {
  // Covers empty, blank only, a leading blank, a trailing blank, letters with a hyphen, and a
  // comma. Blanks are refused rather than trimmed, and the message quotes the text exactly as
  // given.
  for (std::string_view version : {"", "   ", " 47.4.10", "47.4.10 ", "47.4.10-beta", "47,4"}) {
    auto refused = install(version);
    ASSERT_FALSE(refused) << version;
    EXPECT_EQ(refused.error().code, MinecraftErrorCode::invalidForgeVersion);
    EXPECT_EQ(refused.error().message, "La version Forge '" + std::string(version) + "' est invalide.");
    EXPECT_EQ(refused.error().details, "Une version Forge doit contenir uniquement des chiffres et des points.");
  }
  EXPECT_TRUE(fs::exists(world_.paths().runtime / "java/current"));  // the link the fixture made
  EXPECT_FALSE(fs::exists(world_.paths().configFile));
  EXPECT_FALSE(fs::exists(instance_file_));
  EXPECT_TRUE(world_.maven().requests().empty());
  // The check looks at the characters only, so dots without a single digit pass.
  EXPECT_TRUE(is_valid_forge_version_text("..."));
}

// The presence shows the preparation even when the request is refused at once.
TEST_F(ForgeInstallCommand, PresenceShowsThePreparationFirst) {
  // The socket of the fake lies in this folder, so the folder is declared first and destroyed
  // last.
  presence_testing::TempFolder folder;
  presence_testing::LogRecorder log;
  fakes::FakeDiscord discord(folder / "discord-ipc-0");
  discord_rpc::discord_configure(presence_testing::fast_config(folder / "discord-ipc-0", log));
  discord_rpc::discord_start(true);
  world_.services().report_game_stage = discord_rpc::show_game_stage;
  auto refused = install("47.4.10-beta");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::invalidForgeVersion);
  // The activity arrives separately from the return of install(), so the test waits for it instead
  // of looking once.
  ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
  EXPECT_THAT(presence_testing::details_of(discord.activities()), ElementsAre("Préparation du launcher"));
  discord_rpc::discord_shutdown();
}

TEST_F(ForgeInstallCommand, NoRuntimeIsReportedBeforeTheInstanceIsLoaded) {
  // Removes the link itself, not the runtime it points to.
  fs::remove(world_.paths().runtime / "java/current");
  world_.serve_fake_installer(kForge);
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::javaRuntimeMissing);
  EXPECT_EQ(failed.error().message, "Aucun runtime Java local au launcher n'est disponible pour installer Forge.");
  EXPECT_TRUE(world_.maven().requests().empty());
}

TEST_F(ForgeInstallCommand, RefusedWhileTheGameRuns) {
  auto game = platform::spawn_with_line_callbacks({.executable = "/bin/sleep", .arguments = {"30"}}, nullptr, nullptr);
  ASSERT_TRUE(game);
  {
    // The slot is held only inside the braces, so it is free again when install() looks for a
    // running game.
    auto slot = minecraft::lock_game_process_state();
    slot.state().record = minecraft::GameProcessRecord{std::move(*game), {}};
  }
  world_.serve_fake_installer(kForge);
  auto refused = install();
  {
    // Cleared before the assertions, because a failed ASSERT returns at once and would leave the
    // game in state that other tests share.
    auto slot = minecraft::lock_game_process_state();
    slot.state().record.reset();  // kills and reaps the stand-in game
  }
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);
  EXPECT_TRUE(world_.maven().requests().empty());
}

TEST(ForgeInstanceRecord, CompatibilityAndRecord) {
  documents::InstanceConfig instance;
  instance.loader = "forge";
  instance.minecraftVersion = "1.20.1";
  instance.name = "Mine";
  EXPECT_TRUE(check_forge_instance_compatibility(instance));
  // The first pair differs only in the capital F, so the loader name is compared with regard to
  // case; the second differs only in the Minecraft version.
  for (auto [loader, version] : {std::pair{"Forge", "1.20.1"}, std::pair{"forge", "1.20.2"}}) {
    documents::InstanceConfig other = instance;
    other.loader = loader;
    other.minecraftVersion = version;
    auto refused = check_forge_instance_compatibility(other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, MinecraftErrorCode::unsupportedInstance);
    EXPECT_EQ(refused.error().details, "Instance actuelle: loader='" + std::string(loader) + "', minecraftVersion='" +
                                           version + "'. Attendu: loader='forge', minecraftVersion='1.20.1'.");
  }

  const storage::LauncherPaths paths = storage::launcher_paths_under("/d");
  const documents::InstanceConfig recorded =
      record_forge_installation(instance, {"47.4.10", "1.20.1-forge-47.4.10", "/i.jar", "/java"}, paths);
  // Fields unrelated to Forge are carried over from the instance passed in.
  EXPECT_EQ(recorded.name, "Mine");
  EXPECT_EQ(recorded.forgeVersion, "47.4.10");
  auto json = json::write_json_compact(*recorded.forgeInstallation);
  ASSERT_TRUE(json);
  // Compares the whole text, so field names, their order and the paths derived from "/d" are all
  // fixed: libraries and versions lie below "/d/Launcher Quorvane".
  EXPECT_EQ(*json,
            "{\"installed\":true,\"versionId\":\"1.20.1-forge-47.4.10\",\"installerJarPath\":\"/i.jar\","
            "\"javaExecutablePath\":\"/java\",\"minecraftRoot\":\"/d/Launcher Quorvane\",\"librariesDir\":\"/d/"
            "Launcher Quorvane/libraries\",\"versionsDir\":\"/d/Launcher Quorvane/versions\"}");
}

}  // namespace
}  // namespace quorvane::forge
