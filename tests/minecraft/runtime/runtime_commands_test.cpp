/*
 * Runs the two launcher Java runtime commands on a Services value, first with a scratch data
 * folder and then with none. The second test sends the game stage through the presence module to a
 * fake Discord socket, so the presence is configured and started before the install and shut down
 * after the activities are read.
 */
#include "minecraft/runtime/runtime_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discord_rpc/presence.hpp"
#include "discord_rpc/test_support.hpp"
#include "fakes/fake_discord.hpp"
#include "runtime_test_support.hpp"
#include "support/services.hpp"

namespace quorvane::runtime {
namespace {

using minecraft::MinecraftErrorCode;
using ::testing::ElementsAre;

using testing::TempFolder;

namespace fs = std::filesystem;

TEST(RuntimeCommands, StateCommandPreparesTheDataFolder) {
  TempFolder app_data;
  Services services = quorvane::testing::services_in(app_data.path());
  // Pins the platform profile, so the lookup does not depend on the machine running the test.
  services.host = platform::kLinuxPlatform;
  auto state = get_launcher_java_runtime_state(services);
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_FALSE(state->installed);
  const fs::path root = app_data / "Launcher Quorvane";
  EXPECT_EQ(state->details, "Aucun runtime Java launcher n'est installe sous '" + (root / "runtime/java").string() + "'.");
  // Nothing in the test writes config.json: asking for the state creates it, even though no
  // runtime is found.
  EXPECT_TRUE(fs::exists(root / "config.json"));
}

// Without any data folder both commands answer the storage failure; the
// install has asked the presence for "preparing" before anything else.
TEST(RuntimeCommands, StorageFailureAnswersStorageErrorAfterThePresenceRequest) {
  TempFolder folder;
  presence_testing::LogRecorder log;
  fakes::FakeDiscord discord(folder / "discord-ipc-0");
  discord_rpc::discord_configure(presence_testing::fast_config(folder / "discord-ipc-0", log));
  discord_rpc::discord_start(true);

  Services services = quorvane::testing::services_in(std::nullopt);
  // This hook is the install's route to the presence; the fake sees the stage through it.
  services.report_game_stage = discord_rpc::show_game_stage;
  auto install = install_launcher_java_runtime(services);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error().code, MinecraftErrorCode::storageError);
  EXPECT_EQ(install.error().message, "La variable d'environnement APPDATA est introuvable.");
  auto state = get_launcher_java_runtime_state(services);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code, MinecraftErrorCode::storageError);

  // The activity arrives on the socket asynchronously, so the test waits for it before comparing.
  ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
  EXPECT_THAT(presence_testing::details_of(discord.activities()), ElementsAre("Préparation du launcher"));
  discord_rpc::discord_shutdown();
}

}  // namespace
}  // namespace quorvane::runtime
