/*
 * Drives reset_main_instance against a scratch data folder and scripted HTTP answers, then checks
 * both the disk and the request log. The fixture prepares settings, a linked Java, a Forge
 * installer and a two-file modpack; each test initializes the launcher storage, puts its own files
 * in the game folder and calls the reset. One test follows a reset to a ready modpack and compares
 * positions in the log to prove the order of downloads. The other provokes two refusals and proves
 * that the mod on disk survives and that no request was sent.
 */
#include "minecraft/launch/instance_reset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "documents/json/record.hpp"
#include "fake_game.hpp"
#include "fakes/fake_http_server.hpp"
#include "download/file_hasher.hpp"
#include "minecraft/launch/game_process.hpp"
#include "minecraft/launch/game_slot_commands.hpp"
#include "minecraft/modpack/modpack_test_support.hpp"
#include "minecraft/vanilla/vanilla_mirror.hpp"
#include "storage/storage_commands.hpp"
#include "support/digests.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeResponse;
using minecraft::MinecraftErrorCode;
using quorvane::testing::read_bytes;
using quorvane::testing::sha1_of;
using quorvane::testing::write_bytes;
using ::testing::ElementsAre;

// Used both to build the scripted installer path and to restore a valid version after the invalid
// one, so it must stay equal to the version the instance gets by default.
constexpr std::string_view kForgeVersion = "47.4.10";  // the instance's default

// One loopback server standing for every remote of the reset (the official
// game files, the Forge Maven, the content server), so its request log gives
// the order of the steps; the machine's Java 17 in the runtime place.
class InstanceReset : public ::testing::Test {
 protected:
  // The remote origins are set before any test calls the reset, so its downloads find the scripted
  // answers. A failed ASSERT here ends the setup and the test body does not run.
  void SetUp() override {
    fs::create_directories(app_data_);
    services_.host = platform::kLinuxPlatform;
    services_.settings.version_manifest_origin = server_.origin();
    services_.settings.libraries_origin = server_.url("/libraries");
    services_.settings.assets_origin = server_.origin();
    services_.settings.forge_maven_origin = server_.origin();
    services_.settings.content_origin = server_.origin();
    services_.http = [] { return net::build_http_client(net::HttpClientSettings{5s, 10s, {}}); };

    // The link makes runtime/java/current/bin/java resolve to a real Java, which the running-game
    // test starts by that exact path.
    auto home = testing::system_java17_home();
    ASSERT_TRUE(home);
    fs::create_directories(paths_.runtime / "java");
    fs::create_directory_symlink(*home, paths_.runtime / "java/current");

    const std::string installer = read_bytes(QUORVANE_FAKE_FORGE_INSTALLER_JAR);
    // With 47.4.10 this gives 1.20.1-47.4.10, so the installer is served at
    // /net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar. The digest next
    // to it is computed from the same bytes, so the two agree whatever installer jar the build
    // supplies.
    const std::string mf = "1.20.1-" + std::string(kForgeVersion);
    const std::string installer_path = "/net/minecraftforge/forge/" + mf + "/forge-" + mf + "-installer.jar";
    server_.script("GET", installer_path, {FakeResponse::ok(installer, "application/java-archive")});
    server_.script("GET", installer_path + ".sha1", {FakeResponse::ok(sha1_of(installer), "text/plain")});

    // The manifest and the file answers both come from pack_, so a file added here is listed and
    // served without further edits. For example mods/lib/official-b.jar is served at
    // /pack/mods/lib/official-b.jar.
    pack_ = {{"mods/official-a.jar", "official a"}, {"mods/lib/official-b.jar", "official b"}};
    server_.script("GET", "/quorvane/manifests/stable.json",
                   {FakeResponse::json(minecraft::testing::manifest_text(
                       minecraft::testing::manifest_document(pack_, server_.url("/pack/"))))});
    for (const auto& file : pack_) server_.script("GET", "/pack/" + file.path, {FakeResponse::ok(file.content)});
  }

  // The path is relative to the game folder. Parent folders are created first, so nested paths
  // such as saves/world/level.dat work on a fresh folder.
  void put(const std::string& relative, std::string_view content = "x") {
    fs::create_directories((paths_.gameDir / relative).parent_path());
    write_bytes(paths_.gameDir / relative, content);
  }

  // The index in the request log of the first request whose path starts so.
  std::size_t first_request(std::string_view prefix) const {
    const auto requests = server_.requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].path.starts_with(prefix)) return i;
    }
    // No match gives the size of the log, one past the last index, so a step that never happened
    // compares as later than each step that did.
    return requests.size();
  }

  // Members are initialized in declaration order: app_data_ needs scratch_, paths_ and services_
  // need app_data_, and mirror_ needs server_. Moving one above what it uses would read an object
  // that is not yet built.
  quorvane::testing::TempFolder scratch_{"qv-reset"};
  fs::path app_data_ = scratch_ / "appdata";
  storage::LauncherPaths paths_ = storage::launcher_paths_under(app_data_);
  fakes::FakeHttpServer server_;
  minecraft::testing::VanillaMirror mirror_{server_, 4};
  std::vector<minecraft::testing::PackFile> pack_;
  Services services_ = quorvane::testing::services_in(app_data_);
};

TEST_F(InstanceReset, EveryStepInOrderEndingWithAReadyModpack) {
  // Storage is initialized before the files are put, and config, resourcepacks and shaderpacks
  // show up in the report below although the test puts nothing there.
  ASSERT_TRUE(storage::initialize_launcher_storage(services_));
  put("saves/world/level.dat");
  put("options.txt");
  put("mods/stale.jar");
  put("logs/latest.log");
  put("user-mods/mine.jar", "mine");

  auto report = reset_main_instance(services_, std::nullopt);
  ASSERT_TRUE(report) << report.error().message << " " << report.error().details.value_or("");
  EXPECT_EQ(report->gameDir, paths_.gameDir);
  // ElementsAre also checks the order, so both lists must come out sorted by name. Here mods
  // counts as deleted even though the folder exists again afterwards, refilled by the modpack and
  // the personal mods.
  EXPECT_THAT(report->preservedEntries,
              ElementsAre("config", "options.txt", "resourcepacks", "saves", "shaderpacks", "user-mods"));
  EXPECT_THAT(report->deletedEntries, ElementsAre("logs", "mods"));
  EXPECT_EQ(report->modpack.state.status, documents::ModpackStatus::Ready);
  // Only the two pack files count as downloads; mine.jar comes from user-mods on disk.
  EXPECT_EQ(report->modpack.downloadedFiles, 2u);
  EXPECT_EQ(read_bytes(paths_.modsDir / "official-a.jar"), "official a");
  EXPECT_EQ(read_bytes(paths_.modsDir / "lib/official-b.jar"), "official b");
  EXPECT_EQ(read_bytes(paths_.modsDir / "mine.jar"), "mine");  // the personal mod is back
  EXPECT_FALSE(fs::exists(paths_.modsDir / "stale.jar"));
  EXPECT_EQ(read_bytes(paths_.gameDir / "saves/world/level.dat"), "x");

  auto instance = storage::get_main_instance_config(services_);
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->forgeInstallation);
  EXPECT_TRUE(instance->forgeInstallation->installed);
  // The installed version id has -forge- between the two versions, unlike the 1.20.1-47.4.10 form
  // used in the installer path.
  EXPECT_EQ(instance->forgeInstallation->versionId, "1.20.1-forge-47.4.10");

  // Vanilla, then Forge, then the modpack.
  const std::size_t vanilla = first_request(minecraft::testing::VanillaMirror::kManifestPath);
  const std::size_t forge = first_request("/net/minecraftforge/");
  const std::size_t modpack = first_request("/quorvane/manifests/");
  const std::size_t files = first_request("/pack/");
  EXPECT_LT(vanilla, forge);
  EXPECT_LT(forge, modpack);
  EXPECT_LT(modpack, files);
  // A missing pack request would have given the log size, so this proves that the files were
  // really requested. Through the strict comparisons above, it proves the same for the three
  // earlier steps.
  EXPECT_LT(files, server_.requests().size());
}

TEST_F(InstanceReset, RefusedBeforeAnythingIsDeleted) {
  ASSERT_TRUE(storage::initialize_launcher_storage(services_));
  put("mods/official.jar");

  // A stored Forge version that is not digits and dots never reaches a path.
  auto instance = storage::ensure_main_instance(services_);
  // The bad version is saved to storage because the reset reads it from there, not from this local
  // copy.
  instance->forgeVersion = "../../47";
  ASSERT_TRUE(storage::save_main_instance_config(services_, *instance));
  auto invalid = reset_main_instance(services_, std::nullopt);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, MinecraftErrorCode::invalidForgeVersion);
  EXPECT_EQ(invalid.error().message, "La version Forge '../../47' est invalide.");
  EXPECT_TRUE(fs::exists(paths_.modsDir / "official.jar"));
  // Without a valid version stored again, the next reset could be refused for the version and
  // would say nothing about the running game.
  instance->forgeVersion = std::string(kForgeVersion);
  ASSERT_TRUE(storage::save_main_instance_config(services_, *instance));

  // A running game reads the folder: the reset is refused while it runs.
  const fs::path jar = scratch_ / "game.jar";
  testing::write_fake_game_jar(jar, testing::kVanillaMainClass);
  LaunchSpec spec;
  spec.java_executable_path = paths_.runtime / "java/current/bin/java";
  spec.full_args = {"-cp", jar.string(), std::string(testing::kVanillaMainClass)};
  spec.working_directory = paths_.gameDir;
  spec.version_id = "1.20.1";
  spec.temp_directory = paths_.temp;
  ASSERT_TRUE(start_game_process(spec, {scratch_ / "tmp", 1, 1500ms}));
  auto refused = reset_main_instance(services_, std::nullopt);
  // The game is stopped before the refusal is checked, because a failing ASSERT leaves the test at
  // once and would leave the process running.
  ASSERT_TRUE(stop_main_instance(services_));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);
  EXPECT_TRUE(fs::exists(paths_.modsDir / "official.jar"));
  // Checked last, so it covers both refusals: neither got as far as a download.
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace quorvane::launch
