/*
 * Runs the presence worker on a real thread and checks what it pushes to a fake Discord, what it
 * asks a fake status server and what it logs. Messages enter through the channel: states, the
 * enabled flag, status answers, clears and the shutdown. A push follows from a changed state, from
 * a status answer or from a refresh when no message came for `message_wait`; a state repeated
 * unchanged adds none. Tests therefore set the intervals so that the pushes they count have one
 * cause. Fakes are declared before the worker, so it is joined while they still exist.
 */
#include <gtest/gtest.h>

#include <thread>

#include "discord_rpc/worker.hpp"
#include "fakes/fake_discord.hpp"
#include "fakes/fake_status_server.hpp"
#include "discord_rpc/test_support.hpp"

namespace quorvane::discord_rpc {
namespace {

using namespace presence_testing;
using fakes::FakeDiscord;
using S = DiscordActivityState;
namespace m = presence_message;

constexpr std::int64_t kStart = 1700000000000;
// Only the fixed start of the line; the reason follows it and names the socket path.
const std::string kUnavailable = "[discord-rpc] Discord IPC unavailable, retrying later: ";

// The worker on its own thread, fed through its channel like the manager does.
class WorkerRun {
 public:
  explicit WorkerRun(DiscordWorkerConfig config) {
    auto [sender, receiver] = PresenceChannel::open();
    sender_ = sender;
    // The worker takes over the receiver and a sender for the same channel. The lambda is mutable
    // because it moves its captures on into the worker.
    thread_ = std::thread([receiver = std::move(receiver), lent = sender, config = std::move(config)]() mutable {
      run_discord_worker(std::move(receiver), std::move(lent), std::move(config));
    });
  }
  // Also covers a test left early by a failed ASSERT: destroying a thread that is still joinable
  // would end the whole process.
  ~WorkerRun() { stop(); }
  // ASSERT_TRUE needs a function returning void. On failure it leaves this function, not the test
  // that called it.
  void send(DiscordPresenceMessage message) { ASSERT_TRUE(sender_.send(std::move(message))); }
  void stop() {
    // Makes a second call do nothing, as when a test stops the worker itself and the destructor
    // follows.
    if (!thread_.joinable()) return;
    sender_.send(m::Shutdown{});
    thread_.join();
  }

 private:
  PresenceSender sender_;
  std::thread thread_;
};

// A clear is recorded as null, for which `at` returns nullptr, so it counts as having no party.
bool has_party(const json::Value& activity) { return at(activity, "party") != nullptr; }

std::string party_of(const json::Value& activity) {
  const json::Value* party = at(activity, "party");
  return party ? json::to_compact_json(*party) : "";
}

class WorkerTest : public ::testing::Test {
 protected:
  // No periodic refresh unless a test asks for one, so pushes can be counted.
  DiscordWorkerConfig config(std::uint16_t status_port = 1) {
    auto c = fast_config(socket, log, status_port);
    c.message_wait = 10'000ms;
    return c;
  }
  // Counts all recorded activities: clears and activities the fake refused are included.
  std::size_t shown_count(const FakeDiscord& d) { return d.activities().size(); }

  TempFolder folder;
  fs::path socket = folder / "discord-ipc-0";
  LogRecorder log;
};

TEST_F(WorkerTest, ShowsTheOpeningStateWithItsAssetsAndButtons) {
  FakeDiscord discord(socket);
  WorkerRun worker(config());
  worker.send(m::SetEnabled{true});
  worker.send(m::SetActivity{S::OpeningLauncher, std::nullopt});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 1; }));

  auto frames = discord.frames();
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(text_at(frames[0].json, "client_id"), "123456789012345678");
  json::Value activity = discord.activities()[0];
  EXPECT_EQ(text_at(activity, "details"), "Ouverture du launcher");
  EXPECT_EQ(json::to_compact_json(*at(activity, "assets")),
            R"({"large_image":"quorvane_logo","large_text":"Quorvane Launcher"})");
  EXPECT_EQ(json::to_compact_json(*at(activity, "buttons")),
            R"([{"label":"Serveur Discord","url":"https://discord.test/invite"},)"
            R"({"label":"Site web","url":"https://www.quorvane.test"}])");
  // Outside the game the message carries no start, so the field is left out altogether and not
  // sent as null.
  EXPECT_EQ(at(activity, "timestamps"), nullptr);
  EXPECT_FALSE(has_party(activity));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(WorkerTest, IdenticalActivitiesArePushedOnce) {
  FakeDiscord discord(socket);
  auto c = config();
  // No status answers: they would add pushes of their own.
  c.start_thread = [](std::string_view, ThreadBody) -> std::expected<void, std::string> {
    return std::unexpected("not in this test");
  };
  WorkerRun worker(c);
  worker.send(m::SetActivity{S::InGame, kStart});
  worker.send(m::SetActivity{S::InGame, kStart});
  worker.send(m::SetActivity{S::InGame, kStart + 5});  // a new run restarts the clock
  worker.send(m::SetActivity{S::LaunchingGame, std::nullopt});
  worker.send(m::SetActivity{S::LaunchingGame, std::nullopt});
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  // Six messages make four pushes: the repeated InGame and the repeated LaunchingGame add nothing,
  // while the start moved by 5 ms counts as a change. The empty text at the end of the list below
  // is the clear sent by `stop()`.
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) >= 4; }));
  worker.stop();

  auto shown = discord.activities();
  ASSERT_EQ(details_of(shown), (std::vector<std::string>{"En jeu sur Quorvane RP", "En jeu sur Quorvane RP",
                                                         "Lancement de Quorvane RP", "Dans le launcher", ""}));
  EXPECT_EQ(json::to_compact_json(*at(shown[0], "timestamps")), R"({"start":1700000000000})");
  EXPECT_EQ(json::to_compact_json(*at(shown[1], "timestamps")), R"({"start":1700000000005})");
}

TEST_F(WorkerTest, DisablingClearsAndDisconnectsUntilEnabledAgain) {
  FakeDiscord discord(socket);
  WorkerRun worker(config());
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 1; }));

  worker.send(m::SetEnabled{false});
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));
  EXPECT_EQ(details_of(discord.activities()), (std::vector<std::string>{"Dans le launcher", ""}));

  // Stored, not shown.
  worker.send(m::SetActivity{S::LaunchingGame, std::nullopt});
  // Nothing is expected to happen, so there is nothing to wait for; the pause gives a wrong push
  // time to appear.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(shown_count(discord), 2u);
  EXPECT_EQ(discord.connections_accepted(), 1);

  worker.send(m::SetEnabled{true});
  // Enabling is enough to connect again and show the stored state; no new SetActivity is needed.
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 3; }));
  EXPECT_EQ(discord.connections_accepted(), 2);
  EXPECT_EQ(details_of(discord.activities()).back(), "Lancement de Quorvane RP");
}

TEST_F(WorkerTest, MissingDiscordIsReportedOnceAcrossManyUpdates) {
  auto c = config();
  c.message_wait = 5ms;  // plus a refresh every few milliseconds
  WorkerRun worker(c);
  const S states[] = {S::OpeningLauncher, S::PreparingLauncher, S::InLauncher, S::LaunchingGame};
  // Neighbouring states differ, so none of the 40 messages is skipped as a repeat. With a
  // reconnect interval of 0 each push may try the socket again, yet the failure is logged once.
  for (int i = 0; i < 40; ++i) worker.send(m::SetActivity{states[i % 4], std::nullopt});
  ASSERT_TRUE(log.wait_for_line(kUnavailable));
  std::this_thread::sleep_for(200ms);  // many more refreshes
  worker.stop();

  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(kUnavailable)) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find(socket.string()), std::string::npos);
}

TEST_F(WorkerTest, ConnectionAttemptsWaitForTheReconnectInterval) {
  auto c = config();
  c.message_wait = 20ms;
  c.reconnect_interval = 3000ms;
  WorkerRun worker(c);
  // No fake listens yet, so this first attempt fails and the reconnect interval starts to run.
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  ASSERT_TRUE(log.wait_for_line(kUnavailable));
  ASSERT_EQ(log.count_starting_with(kUnavailable), 1);

  FakeDiscord discord(socket);
  // At one refresh per 20ms about 15 pushes fall into this pause, all of them well inside the
  // 3000ms interval.
  std::this_thread::sleep_for(300ms);  // pushes keep coming, but the interval has not passed
  EXPECT_EQ(discord.connections_accepted(), 0);

  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) >= 1; }, 10'000ms));
  EXPECT_EQ(details_of(discord.activities())[0], "Dans le launcher");
  // Still one: the next attempt came after the interval and found the fake listening.
  EXPECT_EQ(log.count_starting_with(kUnavailable), 1);
}

TEST_F(WorkerTest, RefusedUpdatesAreLoggedAndReconnectAtOnce) {
  FakeDiscord discord(socket, FakeDiscord::Behaviour::RefuseActivity);
  auto c = config();
  c.reconnect_interval = 60'000ms;  // a refused update must not wait for it
  WorkerRun worker(c);
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  worker.send(m::SetActivity{S::LaunchingGame, std::nullopt});
  // The fake records a refused activity as well, so two refusals count as two shown. The second
  // connection came without the 60s interval, which applies to failed connections and not to
  // refused updates.
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_accepted() == 2 && shown_count(discord) == 2; }));

  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 3; }));
  worker.send(m::Clear{});  // not connected after the refusal: nothing to clear
  discord.set_behaviour(FakeDiscord::Behaviour::Ready);
  worker.send(m::SetActivity{S::LaunchingGame, std::nullopt});
  // Fourth connection: each of the three refusals before it cost one, and the Clear in between
  // opened none. This one is accepted and stays open for the Clear that follows.
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 4; }));
  discord.set_behaviour(FakeDiscord::Behaviour::RefuseActivity);
  worker.send(m::Clear{});
  worker.stop();
  // The refused Clear ends the fourth connection, so the shutdown finds nothing to clear and adds
  // neither a connection nor a log line.
  EXPECT_EQ(discord.connections_accepted(), 4);
  EXPECT_EQ(log.count_starting_with("[discord-rpc] activity update ignored: Discord refused the activity: "), 3);
  EXPECT_EQ(log.count_starting_with("[discord-rpc] clear ignored: Discord refused the activity: "), 1);
}

TEST_F(WorkerTest, InGameShowsTheServersPlayerCount) {
  fakes::FakeStatusServer server;
  server.answer_with(R"({"players":{"max":200,"online":250},"description":"Quorvane RP"})");
  FakeDiscord discord(socket);
  WorkerRun worker(config(server.port()));
  worker.send(m::SetActivity{S::InGame, kStart});
  // First without a count, then again once the status answer is in.
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 2; }));
  auto shown = discord.activities();
  EXPECT_FALSE(has_party(shown[0]));
  // 250 online is capped at the maximum of 200.
  EXPECT_EQ(party_of(shown[1]), R"({"size":[200,200]})");
  EXPECT_EQ(json::to_compact_json(*at(shown[1], "timestamps")), R"({"start":1700000000000})");
  ASSERT_EQ(server.exchanges().size(), 1u);
  EXPECT_TRUE(server.exchanges()[0].status_requested);

  // A failed answer removes the count at the next push.
  worker.send(m::ServerStatus{false, 0});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 3; }));
  EXPECT_FALSE(has_party(discord.activities()[2]));

  // An answer arriving after the game ended is not shown.
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  // The count travels as one 64-bit value with a number in each 32-bit half, here 200 in both.
  worker.send(m::ServerStatus{true, (std::uint64_t{200} << 32) | 200});
  // The fourth push is the InLauncher state, the fifth comes from the status answer. An answer
  // causes a push even when the activity looks the same as before, so the count can be relied on
  // here.
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 5; }));
  EXPECT_FALSE(has_party(discord.activities()[4]));
  // The interval has not passed: no second query.
  EXPECT_EQ(server.exchanges().size(), 1u);
}

TEST_F(WorkerTest, UnusableStatusAnswersShowNoCount) {
  struct Case {
    const char* what;
    std::function<void(fakes::FakeStatusServer&)> arrange;
  };
  const Case cases[] = {
      {"maximum of zero", [](auto& s) { s.answer_with(R"({"players":{"max":0,"online":3}})"); }},
      {"garbage", [](auto& s) { s.answer_garbage("\x05garbage and more garbage"); }},
      {"silent server", [](auto& s) { s.stay_silent(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeStatusServer server;
    c.arrange(server);
    FakeDiscord discord(socket);
    auto config_here = config(server.port());
    // Keeps the silent case short; the other two servers answer long before this limit.
    config_here.status_timeout = 300ms;  // what ends the silent server's query
    WorkerRun worker(config_here);
    worker.send(m::SetActivity{S::InGame, kStart});
    // The first push comes with the state, the second when the query has ended. Reaching two shows
    // that the bad answer was handled and did not just fail to arrive yet.
    ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 2; }));
    for (const auto& activity : discord.activities()) EXPECT_FALSE(has_party(activity));
    // The worker is still there.
    worker.send(m::SetActivity{S::InLauncher, std::nullopt});
    ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 3; }));
  }
}

TEST_F(WorkerTest, StatusQueriesAreSpacedByTheInterval) {
  fakes::FakeStatusServer server;
  server.answer_with(R"({"players":{"max":20,"online":2}})");
  FakeDiscord discord(socket);
  auto c = config(server.port());
  c.message_wait = 10ms;  // a push every few milliseconds
  c.status_interval = 2000ms;
  WorkerRun worker(c);
  worker.send(m::SetActivity{S::InGame, kStart});
  // `wait_until` serves as a plain polling loop here: the condition looks at the status server,
  // not at Discord.
  ASSERT_TRUE(discord.wait_until([&] { return !server.exchanges().empty(); }, 10'000ms));
  // The first query is seen long before the interval is over: no second one
  // yet, but one once it is.
  EXPECT_EQ(server.exchanges().size(), 1u);
  ASSERT_TRUE(discord.wait_until([&] { return server.exchanges().size() == 2; }, 10'000ms));
}

TEST_F(WorkerTest, NoSecondStatusQueryWhileOneIsPending) {
  fakes::FakeStatusServer server;
  server.stay_silent();
  FakeDiscord discord(socket);
  auto c = config(server.port());
  c.message_wait = 5ms;      // a push every few milliseconds
  c.status_interval = 0ms;   // due at every push, were it not pending
  c.status_timeout = 2000ms;
  WorkerRun worker(c);
  worker.send(m::SetActivity{S::InGame, kStart});
  // Five pushes must fit into the 2000ms before the silent query times out. Each found a query
  // due, since the interval is 0, and the one still pending held back a second.
  ASSERT_TRUE(discord.wait_until([&] { return !server.exchanges().empty() && shown_count(discord) >= 5; }));
  EXPECT_EQ(server.exchanges().size(), 1u);
}

TEST_F(WorkerTest, StatusThreadThatCannotStartLeavesNoCount) {
  FakeDiscord discord(socket);
  auto c = config();
  c.status_interval = 0ms;  // due at every push
  // Written from the worker's thread and read by the test after `stop()` has joined it, so it
  // needs no atomic. It must be declared before the worker, which holds a reference to it.
  int attempts = 0;
  c.start_thread = [&](std::string_view name, ThreadBody) -> std::expected<void, std::string> {
    EXPECT_EQ(name, "quorvane-minecraft-status");
    ++attempts;
    return std::unexpected("Resource temporarily unavailable");
  };
  WorkerRun worker(c);
  worker.send(m::SetActivity{S::InGame, kStart});
  // Holds 20 in the upper half and 2 in the lower, a usable count. It still does not appear: the
  // push it causes tries a new query, and the failed thread start removes the count again.
  worker.send(m::ServerStatus{true, (std::uint64_t{20} << 32) | 2});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 2; }));
  worker.stop();
  for (const auto& activity : discord.activities()) EXPECT_FALSE(has_party(activity));
  // One attempt for each of the two pushes; the clear at shutdown asks for no status.
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(WorkerTest, ShutdownClearsAndEndsTheWorker) {
  FakeDiscord discord(socket);
  WorkerRun worker(config());
  worker.send(m::SetActivity{S::InLauncher, std::nullopt});
  ASSERT_TRUE(discord.wait_until([&] { return shown_count(discord) == 1; }));
  // Returns only after the worker function has ended, so a worker that ignored the shutdown would
  // hang here.
  worker.stop();
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));
  EXPECT_EQ(details_of(discord.activities()), (std::vector<std::string>{"Dans le launcher", ""}));
}

}  // namespace
}  // namespace quorvane::discord_rpc
