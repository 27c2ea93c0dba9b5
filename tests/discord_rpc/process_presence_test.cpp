/*
 * Exercises the process-wide presence functions from end to end, with fakes standing in for
 * Discord and the game server. Settings are read from the environment, turned into a worker config
 * and handed over before the start; requests then travel through the shared manager to the socket.
 * The order is fixed: environment, configure, start, requests, shutdown. Because the manager is
 * shared by the whole process, each test ends with a shutdown so that the next one begins with
 * nothing recorded.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "discord_rpc/presence.hpp"
#include "fakes/fake_discord.hpp"
#include "fakes/fake_status_server.hpp"
#include "discord_rpc/test_support.hpp"
#include "storage/storage_commands.hpp"
#include "support/services.hpp"

namespace quorvane::discord_rpc {
namespace {

using namespace presence_testing;

// The process-wide functions with their production wiring: settings from the
// environment, the Discord socket found in XDG_RUNTIME_DIR, real intervals.
TEST(ProcessPresence, StartUpSequenceReachesDiscordWithTheServersCount) {
  // Serves as the runtime folder, so the fake's `discord-ipc-0` inside it is the socket the client
  // finds.
  TempFolder folder;
  fakes::FakeStatusServer server;
  server.answer_with(R"({"players":{"max":200,"online":250}})");
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  ::setenv("QUORVANE_DISCORD_APP_ID", "998877665544332211", 1);
  ::setenv("QUORVANE_DISCORD_INVITE_URL", "https://discord.test/quorvane", 1);
  ::setenv("QUORVANE_WEBSITE_URL", "https://quorvane.test", 1);
  ::setenv("QUORVANE_SERVER_HOST", "127.0.0.1", 1);
  ::setenv("QUORVANE_STATUS_PORT", std::to_string(server.port()).c_str(), 1);
  fakes::FakeDiscord discord(folder / "discord-ipc-0");

  // The settings are read here, so the variables above must be set before this line.
  discord_configure(worker_config_from_settings(settings::load_settings()));
  discord_start(true);
  request_activity(DiscordActivityState::OpeningLauncher, PresenceUpdateRule::ForwardOnly);
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
  EXPECT_EQ(discord.frames()[0].body, R"({"v":1,"client_id":"998877665544332211"})");
  auto opening = discord.activities()[0];
  EXPECT_EQ(text_at(opening, "details"), "Ouverture du launcher");
  EXPECT_EQ(json::to_compact_json(*at(opening, "buttons")),
            R"([{"label":"Serveur Discord","url":"https://discord.test/quorvane"},)"
            R"({"label":"Site web","url":"https://quorvane.test"}])");

  request_activity(DiscordActivityState::LaunchingGame, PresenceUpdateRule::ForwardOnly);
  request_activity(DiscordActivityState::InGame, PresenceUpdateRule::ForwardOnly);
  // The count comes from a separate query and arrives some time after the game state, so the wait
  // is for a party and not for a number of pushes.
  ASSERT_TRUE(discord.wait_until([&] {
    auto shown = discord.activities();
    return !shown.empty() && at(shown.back(), "party") != nullptr;
  }));
  auto in_game = discord.activities().back();
  EXPECT_EQ(text_at(in_game, "details"), "En jeu sur Quorvane RP");
  // The server reports 250 players of at most 200; the number shown is capped at the maximum,
  // hence 200 twice.
  EXPECT_EQ(json::to_compact_json(*at(in_game, "party")), R"({"size":[200,200]})");
  ASSERT_NE(at(in_game, "timestamps"), nullptr);
  ASSERT_EQ(server.exchanges().size(), 1u);
  EXPECT_EQ(server.exchanges()[0].server_address, "127.0.0.1");

  discord_shutdown();
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));
  EXPECT_TRUE(discord.activities().back().is_null());
}

TEST(ProcessPresence, DisablingIsSavedFirstAndNothingChangesWhenTheSaveFails) {
  TempFolder folder;
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  fakes::FakeDiscord discord(folder / "discord-ipc-0");
  discord_configure(worker_config_from_settings(settings::load_settings()));
  discord_start(true);
  // The environment set by the previous test stays in place when both run in one process, so this
  // test checks the `details` texts and no links or ids.
  request_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::Always);
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));

  // A data folder that cannot be created: a regular file stands in its way.
  { std::ofstream(folder / "blocker") << "x"; }
  auto refused = set_discord_presence_enabled(quorvane::testing::services_in(folder / "blocker" / "appdata"), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, storage::StorageErrorCode::directoryCreationFailed);
  // A new state reaching Discord shows that the refused change left the worker enabled and
  // connected.
  request_activity(DiscordActivityState::LaunchingGame, PresenceUpdateRule::ForwardOnly);
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 2; }));
  EXPECT_EQ(text_at(discord.activities()[1], "details"), "Lancement de Quorvane RP");  // still enabled

  const Services services = quorvane::testing::services_in(folder / "appdata");
  ASSERT_TRUE(set_discord_presence_enabled(services, false));
  // Read back from storage, so this checks the saved value and not the manager's copy of it.
  EXPECT_EQ(storage::load_discord_rich_presence_enabled(services), false);
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));
  // The clear was sent before the connection closed, so the last activity recorded is null.
  EXPECT_TRUE(discord.activities().back().is_null());

  discord_shutdown();
}

}  // namespace
}  // namespace quorvane::discord_rpc
