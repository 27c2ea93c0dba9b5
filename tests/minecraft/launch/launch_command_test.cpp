#include "minecraft/launch/launch_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "discord_rpc/presence.hpp"
#include "discord_rpc/test_support.hpp"
#include "documents/json/record.hpp"
#include "fake_game.hpp"
#include "fakes/fake_discord.hpp"
#include "launch_fixture.hpp"
#include "minecraft/launch/game_slot_commands.hpp"
#include "minecraft/launch/launch_spec.hpp"
#include "minecraft/modpack/modpack_test_support.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using minecraft::MinecraftErrorCode;
using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;
using testing::kForgeVersionId;
using testing::kStoredToken;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kInLauncher = "Dans le launcher";
constexpr std::string_view kLaunching = "Lancement de Quorvane RP";
constexpr std::string_view kInGame = "En jeu sur Quorvane RP";

std::string proc_cmdline(std::uint32_t pid) {
  std::string bytes = read_bytes(fs::path("/proc") / std::to_string(pid) / "cmdline");
  for (char& c : bytes) c = c == '\0' ? ' ' : c;
  return bytes;
}

// The installed instance, a content server publishing the modpack, a fake
// Discord, and the launcher's presence pointed at it.
class LaunchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.install_all();
    Services& services = fixture_.services();
    services.report_game_stage = discord_rpc::show_game_stage;
    services.settings.content_origin = content_.origin();
    services.http = [] { return net::build_http_client(net::HttpClientSettings{5s, 5s, {}}); };
    const std::vector<minecraft::testing::PackFile> pack{{"mods/official.jar", "official"}};
    content_.script("GET", "/quorvane/manifests/stable.json",
                    {fakes::FakeResponse::json(minecraft::testing::manifest_text(
                        minecraft::testing::manifest_document(pack, content_.url("/pack/"))))});
    // A worker left by an earlier suite (any stop asks for the presence) ends
    // first, so the next one starts with the fake Discord's configuration.
    discord_rpc::discord_shutdown();
    discord_rpc::discord_configure(presence_testing::fast_config(presence_folder_ / "discord-ipc-0", log_));
    discord_rpc::discord_start(true);
    fs::create_directories(bin_);
    env_.set("PATH", bin_.string());  // no terminal emulator: the debug log alone
  }
  void TearDown() override {
    (void)stop_main_instance(fixture_.services());
    discord_rpc::discord_shutdown();
  }

  std::vector<std::string> presence_details() const { return presence_testing::details_of(discord_.activities()); }
  bool presence_reaches(std::string_view details) {
    return discord_.wait_until([&] {
      auto all = presence_details();
      return !all.empty() && all.back() == details;
    });
  }

  testing::LaunchFixture fixture_;
  fakes::FakeHttpServer content_;
  presence_testing::TempFolder presence_folder_;
  presence_testing::LogRecorder log_;
  fakes::FakeDiscord discord_{presence_folder_ / "discord-ipc-0"};
  fs::path bin_ = fixture_.root() / "bin";
  quorvane::testing::ScopedEnv env_;
};

TEST_F(LaunchCommand, LaunchesTheForgeChainWithTheStoredToken) {
  const auto& paths = fixture_.paths();
  fs::create_directories(paths.userModsDir);
  write_bytes(paths.userModsDir / "personal.jar", "mine");
  auto request = fixture_.request();
  request.showLaunchConsole = true;

  ::testing::internal::CaptureStderr();
  // The page asks whether a launch is possible first.
  ASSERT_TRUE(validate_main_instance_launch_readiness(fixture_.services(), request));
  auto launched = launch_main_instance(fixture_.services(), request);
  ASSERT_TRUE(launched) << launched.error().message << " " << launched.error().details.value_or("");
  auto report = testing::wait_for_fake_game_report(paths.gameDir);
  ASSERT_TRUE(report);
  ASSERT_TRUE(presence_reaches(kInGame));
  const std::string cmdline = proc_cmdline(launched->pid);

  // A second launch stops before the presence or the personal mods.
  write_bytes(paths.userModsDir / "second.jar", "later");
  const std::size_t activities_before = discord_.activities().size();
  auto second = launch_main_instance(fixture_.services(), request);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);
  EXPECT_EQ(second.error().message,
            "Une instance de Minecraft est deja en cours d'execution. Veuillez la fermer avant d'en lancer une nouvelle.");
  EXPECT_FALSE(fs::exists(paths.modsDir / "second.jar"));
  std::this_thread::sleep_for(200ms);
  const auto after_second = presence_details();
  for (std::size_t i = activities_before; i < after_second.size(); ++i) EXPECT_EQ(after_second[i], kInGame);
  EXPECT_EQ(is_main_instance_running(fixture_.services()), true);

  std::this_thread::sleep_for(300ms);  // the game's lines are relayed
  ASSERT_TRUE(stop_main_instance(fixture_.services()));
  ASSERT_TRUE(presence_reaches(kInLauncher));
  const std::string err = ::testing::internal::GetCapturedStderr();

  // The reply, in its key order, with the token masked.
  const std::string reply = json::write_json_compact(*launched).value();
  EXPECT_THAT(reply, ::testing::StartsWith("{\"pid\":" + std::to_string(launched->pid) + ",\"command\":[\"" +
                                           (paths.runtime / "java/current/bin/java").string() + "\",\""));
  EXPECT_THAT(reply, HasSubstr("\"--accessToken\",\"<redacted>\""));
  EXPECT_THAT(reply, ::testing::EndsWith("],\"workingDirectory\":\"" + paths.gameDir.string() +
                                         "\",\"javaExecutablePath\":\"" +
                                         (paths.runtime / "java/current/bin/java").string() +
                                         "\",\"versionId\":\"1.20.1-forge-47.4.0\"}"));

  // The game got the real token through the argument file, the heap limit
  // before its main class, and Forge's module path joined with ':'.
  EXPECT_EQ(report->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  auto token = std::ranges::find(report->args, "--accessToken");
  ASSERT_NE(token, report->args.end());
  EXPECT_EQ(*(token + 1), kStoredToken);
  EXPECT_THAT(report->jvm_args, Contains("-Xmx4096M"));
  const std::string libraries = paths.libraries.string();
  EXPECT_EQ(report->module_path,
            libraries + "/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:" + libraries +
                "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:" + libraries +
                "/org/ow2/asm/asm-commons/9.7.1/asm-commons-9.7.1.jar:" + libraries +
                "/org/ow2/asm/asm-util/9.7.1/asm-util-9.7.1.jar:" + libraries +
                "/org/ow2/asm/asm-analysis/9.7.1/asm-analysis-9.7.1.jar:" + libraries +
                "/org/ow2/asm/asm-tree/9.7.1/asm-tree-9.7.1.jar:" + libraries + "/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar:" +
                libraries + "/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar");
  EXPECT_EQ(report->working_dir, paths.gameDir.string());
  EXPECT_EQ(read_bytes(paths.modsDir / "personal.jar"), "mine");

  // The token is nowhere the launcher writes or shows.
  const fs::path log = fixture_.user_temp() / "quorvane-launcher/debug";
  ASSERT_TRUE(fs::exists(log));
  const std::string debug_log = read_bytes(fs::directory_iterator(log)->path());
  for (const std::string* text : {&cmdline, &err, &reply, &debug_log}) {
    EXPECT_THAT(*text, Not(HasSubstr(std::string(kStoredToken))));
  }
  EXPECT_THAT(debug_log, HasSubstr("[minecraft:stdout] fake game started\n"));
  EXPECT_THAT(err, HasSubstr("[launch] LaunchSpec ready\n[launch]   versionId: 1.20.1-forge-47.4.0\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft:stdout] fake game started\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft:stdout] [redacted-sensitive-log-line]\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft] Game process exited with code 143\n"));

  // Launching, then in game, then back (each state may be shown repeatedly).
  std::vector<std::string> states;
  for (const std::string& shown : presence_details()) {
    if (states.empty() || states.back() != shown) states.push_back(shown);
  }
  EXPECT_THAT(states, ElementsAre(std::string(kLaunching), std::string(kInGame), std::string(kInLauncher)));
}

TEST_F(LaunchCommand, UnreachableContentServerFailsTheLaunch) {
  fixture_.services().settings.content_origin = "http://127.0.0.1:1";
  auto launched = launch_main_instance(fixture_.services(), fixture_.request());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().code, MinecraftErrorCode::modpackManifestDownloadFailed);
  ASSERT_TRUE(presence_reaches(kInLauncher));
  EXPECT_EQ(is_main_instance_running(fixture_.services()), false);
}

// The personal mods are copied before the preparation, which may still fail.
TEST_F(LaunchCommand, PreparationFailureAfterTheModsWereCopied) {
  const auto& paths = fixture_.paths();
  fs::create_directories(paths.userModsDir);
  write_bytes(paths.userModsDir / "personal.jar", "mine");
  auto instance = storage::ensure_main_instance(fixture_.services());
  instance->forgeInstallation.reset();
  ASSERT_TRUE(storage::save_main_instance_config(fixture_.services(), *instance));
  auto launched = launch_main_instance(fixture_.services(), fixture_.request());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().code, MinecraftErrorCode::instanceStateInvalid);
  EXPECT_TRUE(fs::exists(paths.modsDir / "personal.jar"));
  ASSERT_TRUE(presence_reaches(kInLauncher));
}

// Ready means that the launch would go through: the game folder, `mods` or
// `user-mods` replaced by a link fails the readiness check as it fails the
// launch, with the same error.
TEST_F(LaunchCommand, LinkedGameFoldersAreNotReady) {
  const auto& paths = fixture_.paths();
  for (const fs::path& folder : {paths.gameDir, paths.modsDir, paths.userModsDir}) {
    fs::path real = folder;
    real += ".real";
    fs::create_directories(folder);
    fs::rename(folder, real);
    fs::create_directory_symlink(real, folder);

    auto ready = validate_main_instance_launch_readiness(fixture_.services(), fixture_.request());
    ASSERT_FALSE(ready) << folder;
    EXPECT_EQ(ready.error().code, MinecraftErrorCode::instanceStateInvalid);
    EXPECT_EQ(ready.error().message, "Le dossier '" + folder.string() +
                                         "' est un lien symbolique: le launcher refuse de travailler a travers un lien.");
    EXPECT_EQ(ready.error().path, folder);
    auto launched = launch_main_instance(fixture_.services(), fixture_.request());
    ASSERT_FALSE(launched) << folder;
    EXPECT_EQ(launched.error(), ready.error());

    fs::remove(folder);
    fs::rename(real, folder);
  }
  EXPECT_TRUE(validate_main_instance_launch_readiness(fixture_.services(), fixture_.request()));
}

TEST_F(LaunchCommand, GameThatEndsAtOnce) {
  testing::set_fake_game_mode(fixture_.paths().gameDir, "exit-now");
  // The real window is short: on a loaded machine the JVM may take longer than
  // it just to start, and the game then counts as launched. Such a run proves
  // nothing either way, so it is stopped and tried again.
  auto launched = launch_main_instance(fixture_.services(), fixture_.request());
  for (int attempt = 1; launched && attempt < 4; ++attempt) {
    ASSERT_TRUE(stop_main_instance(fixture_.services()));
    launched = launch_main_instance(fixture_.services(), fixture_.request());
  }
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().code, MinecraftErrorCode::gameLaunchFailed);
  EXPECT_EQ(launched.error().exitCode, 3) << launched.error().stderrText.value_or("");
  ASSERT_TRUE(presence_reaches(kInLauncher));
  EXPECT_EQ(is_main_instance_running(fixture_.services()), false);
}

}  // namespace
}  // namespace quorvane::launch
