/*
 * Drives the presence manager from its caller's side and checks what it records, when it starts
 * its worker and what reaches a fake Discord. A request is judged by its rule against the recorded
 * state; an accepted one is recorded and handed to a worker on another thread. The fixture
 * supplies the clock, the thread starter, the log and the settings saver, so a test can count
 * worker starts, refuse them or make a save fail. The recorded state can be read right after a
 * call, while what Discord saw has to be waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "discord_rpc/presence_manager.hpp"
#include "fakes/fake_discord.hpp"
#include "discord_rpc/test_support.hpp"

namespace quorvane::discord_rpc {
namespace {

using namespace presence_testing;
using fakes::FakeDiscord;
using S = DiscordActivityState;
using R = PresenceUpdateRule;

storage::StorageErrorPayload save_failure() {
  storage::StorageErrorPayload error;
  error.code = storage::StorageErrorCode::fileWriteFailed;
  error.message = "Impossible d'ecrire le fichier 'config.json'.";
  return error;
}

class ManagerTest : public ::testing::Test {
 protected:
  // A manager whose worker talks to the fake Discord socket of this test, with
  // a wall clock that moves one millisecond per reading.
  PresenceManagerDeps deps() {
    PresenceManagerDeps d;
    d.worker_config = [this] {
      auto c = fast_config(socket, log);
      // Long enough that no periodic refresh adds a push while a test counts them.
      c.message_wait = 10'000ms;
      // Without a status thread no player count comes in, so entering the game gives one push and
      // not a second one with the count.
      c.start_thread = [](std::string_view, ThreadBody) -> std::expected<void, std::string> {
        return std::unexpected("no status queries here");
      };
      return c;
    };
    // Each reading returns the clock and then moves it on: 1'700'000'000'000, then
    // 1'700'000'000'001. Two runs of the game therefore get different start times even when they
    // follow at once.
    d.now_ms = [this] { return std::optional<std::int64_t>(clock_ms++); };
    d.start_thread = [this](std::string_view name, ThreadBody body) -> std::expected<void, std::string> {
      EXPECT_EQ(name, "quorvane-discord-rpc");
      // Counted before the refusal below, so failed attempts are included in the number.
      ++workers_started;
      if (refuse_threads) return std::unexpected("Resource temporarily unavailable");
      return start_detached_thread(name, std::move(body));
    };
    d.log = log.sink();
    return d;
  }

  TempFolder folder;
  fs::path socket = folder / "discord-ipc-0";
  LogRecorder log;
  std::vector<bool> saved;
  bool fail_save = false;
  // Records each save, and fails it while fail_save is set.
  EnabledSaver save = [this](bool enabled) -> std::expected<void, storage::StorageErrorPayload> {
    // Recorded before the failure is returned, so a test also sees the saves that failed.
    saved.push_back(enabled);
    if (fail_save) return std::unexpected(save_failure());
    return {};
  };
  std::atomic<int> workers_started = 0;
  bool refuse_threads = false;
  std::int64_t clock_ms = 1'700'000'000'000;
};

TEST_F(ManagerTest, FirstChangeIsTakenWhateverTheRule) {
  // Nothing is recorded in a new manager, so even OnlyWhileInGame accepts a first state that is
  // not the game. Each rule needs a manager of its own for that.
  for (R rule : {R::ForwardOnly, R::PreparationDone, R::Always, R::OnlyWhileInGame}) {
    DiscordPresenceManager manager(deps());
    manager.set_activity(S::PreparingLauncher, rule);
    ASSERT_TRUE(manager.activity());
    EXPECT_EQ(manager.activity()->state, S::PreparingLauncher);
    manager.shutdown();
  }
}

TEST_F(ManagerTest, FlowsMoveThePresenceOnlyAsTheirRulesAllow) {
  DiscordPresenceManager manager(deps());
  struct Step {
    S state;
    R rule;
    S recorded;
  };
  // Each row starts from the state the previous one left, so their order matters. Where `recorded`
  // differs from `state`, the rule refused: with LaunchingGame recorded, PreparationDone cannot
  // bring InLauncher back. The second OnlyWhileInGame row asks for the state already recorded, so
  // it reads the same whether taken or refused.
  const Step steps[] = {
      {S::OpeningLauncher, R::ForwardOnly, S::OpeningLauncher},
      {S::PreparingLauncher, R::ForwardOnly, S::PreparingLauncher},
      {S::InLauncher, R::ForwardOnly, S::PreparingLauncher},  // ranks below the preparation
      {S::InLauncher, R::PreparationDone, S::InLauncher},
      {S::LaunchingGame, R::ForwardOnly, S::LaunchingGame},
      {S::InLauncher, R::PreparationDone, S::LaunchingGame},
      {S::InGame, R::ForwardOnly, S::InGame},
      {S::PreparingLauncher, R::ForwardOnly, S::InGame},
      {S::InLauncher, R::OnlyWhileInGame, S::InLauncher},
      {S::InLauncher, R::OnlyWhileInGame, S::InLauncher},
      {S::InGame, R::ForwardOnly, S::InGame},
      {S::InLauncher, R::Always, S::InLauncher},
  };
  for (const auto& step : steps) {
    manager.set_activity(step.state, step.rule);
    EXPECT_EQ(manager.activity()->state, step.recorded)
        << "asked " << static_cast<int>(step.state) << " with rule " << static_cast<int>(step.rule);
  }
  manager.shutdown();
}

// The start belongs to one run of the game. Entering InGame takes a clock reading, asking for
// InGame again keeps it, leaving drops it, and the next entry takes a new reading.
TEST_F(ManagerTest, ARunningGameKeepsItsStartTime) {
  DiscordPresenceManager manager(deps());
  manager.set_activity(S::LaunchingGame, R::ForwardOnly);
  EXPECT_EQ(manager.activity()->start, std::nullopt);
  manager.set_activity(S::InGame, R::ForwardOnly);
  const auto first = manager.activity()->start;
  ASSERT_TRUE(first);
  manager.set_activity(S::InGame, R::ForwardOnly);
  EXPECT_EQ(manager.activity()->start, first);
  manager.set_activity(S::InLauncher, R::Always);
  EXPECT_EQ(manager.activity()->start, std::nullopt);
  manager.set_activity(S::InGame, R::ForwardOnly);
  EXPECT_NE(manager.activity()->start, first);
  manager.shutdown();
}

TEST_F(ManagerTest, TheWorkerStartsOnFirstUseAndAgainAfterShutdown) {
  DiscordPresenceManager manager(deps());
  // Building the manager starts nothing; the first operation does, and the two after it share that
  // worker.
  EXPECT_EQ(workers_started, 0);
  EXPECT_FALSE(manager.has_sender());
  manager.start(true);
  manager.set_activity(S::OpeningLauncher, R::ForwardOnly);
  manager.set_activity(S::InLauncher, R::Always);
  EXPECT_EQ(workers_started, 1);
  manager.shutdown();
  EXPECT_FALSE(manager.has_sender());
  // Shutdown forgets the recorded state too, not just the worker. That is why the OnlyWhileInGame
  // request below is accepted although no game is running.
  EXPECT_FALSE(manager.activity());
  manager.set_activity(S::InLauncher, R::OnlyWhileInGame);  // nothing recorded: taken
  EXPECT_EQ(workers_started, 2);
  EXPECT_TRUE(manager.has_sender());
  manager.shutdown();
}

TEST_F(ManagerTest, AWorkerThatCannotStartIsRetriedByTheNextOperation) {
  refuse_threads = true;
  DiscordPresenceManager manager(deps());
  manager.start(true);
  manager.set_activity(S::PreparingLauncher, R::ForwardOnly);
  EXPECT_EQ(manager.activity()->state, S::PreparingLauncher);  // recorded even though nothing is shown
  // `start` made one attempt and `set_activity` another; each failure leaves its own log line.
  EXPECT_EQ(workers_started, 2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[discord-rpc] worker unavailable: Resource temporarily unavailable",
                                                   "[discord-rpc] worker unavailable: Resource temporarily unavailable"}));

  FakeDiscord discord(socket);
  refuse_threads = false;
  // The third operation gets its worker. Discord hears of this state alone: PreparingLauncher,
  // recorded while no worker ran, is not sent first.
  manager.set_activity(S::LaunchingGame, R::ForwardOnly);
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
  EXPECT_EQ(details_of(discord.activities()), (std::vector<std::string>{"Lancement de Quorvane RP"}));
  manager.shutdown();
}

TEST_F(ManagerTest, AWorkerThatHasEndedIsReplacedByTheNextOperation) {
  FakeDiscord discord(socket);
  auto d = deps();
  // Copied before the field is replaced, since the new starter hands its second call on to this
  // one.
  auto real_start = d.start_thread;
  int starts = 0;
  // The first worker ends at once: its channel is gone before anything is posted.
  d.start_thread = [&](std::string_view name, ThreadBody body) -> std::expected<void, std::string> {
    // Reports success but never runs the body, which is destroyed on return together with the
    // receiving end it holds.
    if (++starts == 1) return {};
    return real_start(name, std::move(body));
  };
  DiscordPresenceManager manager(std::move(d));
  manager.start(true);
  EXPECT_FALSE(manager.has_sender());  // the failed post dropped it
  manager.set_activity(S::InLauncher, R::ForwardOnly);
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(manager.has_sender());
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
  EXPECT_EQ(details_of(discord.activities()), (std::vector<std::string>{"Dans le launcher"}));
  manager.shutdown();
  // A worker that has ended is replaced without a log line, unlike one whose thread could not be
  // started.
  EXPECT_TRUE(log.lines().empty());
}

// The saver runs before anything else changes. A failed save returns its error and leaves the
// setting on and no worker started. After a good save the setting changes and a worker is started,
// even though the change is to switch off.
TEST_F(ManagerTest, SavingFirstAndChangingNothingWhenTheSaveFails) {
  FakeDiscord discord(socket);
  DiscordPresenceManager manager(deps());
  fail_save = true;
  auto result = manager.set_enabled(false, save);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), save_failure());
  EXPECT_TRUE(manager.enabled());
  EXPECT_EQ(workers_started, 0);
  EXPECT_EQ(saved, std::vector<bool>{false});

  fail_save = false;
  ASSERT_TRUE(manager.set_enabled(false, save));
  EXPECT_FALSE(manager.enabled());
  EXPECT_EQ(saved, (std::vector<bool>{false, false}));
  EXPECT_EQ(workers_started, 1);
  manager.shutdown();
}

TEST_F(ManagerTest, ShowsRefusesDowngradesAndStopsWhenDisabled) {
  FakeDiscord discord(socket);
  DiscordPresenceManager manager(deps());
  manager.start(true);
  manager.set_activity(S::OpeningLauncher, R::ForwardOnly);
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 1; }));
  auto frames = discord.frames();
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].body, R"({"v":1,"client_id":"123456789012345678"})");
  EXPECT_EQ(details_of(discord.activities())[0], "Ouverture du launcher");

  manager.set_activity(S::LaunchingGame, R::ForwardOnly);
  manager.set_activity(S::PreparingLauncher, R::ForwardOnly);  // refused: never shown
  manager.set_activity(S::InLauncher, R::PreparationDone);     // refused as well
  manager.set_activity(S::InGame, R::ForwardOnly);
  // Four requests were made without waiting, two of them accepted, so the count goes from 1 to 3.
  ASSERT_TRUE(discord.wait_until([&] { return discord.activities().size() == 3; }));
  EXPECT_EQ(details_of(discord.activities()),
            (std::vector<std::string>{"Ouverture du launcher", "Lancement de Quorvane RP", "En jeu sur Quorvane RP"}));

  ASSERT_TRUE(manager.set_enabled(false, save));
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));
  EXPECT_EQ(details_of(discord.activities()).back(), "");  // cleared
  manager.set_activity(S::InLauncher, R::Always);
  // A disabled manager still applies the rules and records states; they are just not shown.
  EXPECT_EQ(manager.activity()->state, S::InLauncher);

  manager.shutdown();
  // A push that must not come cannot be waited for, so the worker gets a moment in which it would
  // have shown up.
  std::this_thread::sleep_for(100ms);
  // Three states shown and one clear. Shutting down adds no second clear, as the connection was
  // already closed.
  EXPECT_EQ(discord.activities().size(), 4u);  // nothing shown while disabled
  EXPECT_EQ(discord.connections_accepted(), 1);
  EXPECT_TRUE(log.lines().empty());
}

// At start-up the player's setting is read off the window's thread, and the
// page's first requests may come before it: held until the start, they are
// recorded, and Discord hears of them only after the setting, which decides
// whether they are shown. The setting off, nothing shows until it is on.
TEST_F(ManagerTest, StatesAskedBeforeTheStartWaitForThePlayersSetting) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "setting on" : "setting off");
    FakeDiscord discord(socket);
    DiscordPresenceManager manager(deps());
    // The fixture's counter runs on through both rounds, so each compares with the value it began
    // with.
    const int workers_before = workers_started;
    manager.hold_until_start();
    manager.set_activity(S::OpeningLauncher, R::ForwardOnly);
    manager.set_activity(S::InLauncher, R::PreparationDone);
    EXPECT_EQ(manager.activity()->state, S::InLauncher);
    EXPECT_EQ(workers_started, workers_before) << "something was sent before the setting";

    manager.start(enabled);
    // Refused because OpeningLauncher ranks below the InLauncher recorded during the hold.
    manager.set_activity(S::OpeningLauncher, R::ForwardOnly);  // the start's own request comes too late
    if (!enabled) {
      ASSERT_TRUE(manager.set_enabled(true, save));
    }
    ASSERT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }));
    // Just the last held state is shown. OpeningLauncher was recorded first but replaced before
    // the start, so Discord never hears of it.
    EXPECT_EQ(details_of(discord.activities()), (std::vector<std::string>{"Dans le launcher"}));
    manager.shutdown();
  }
}

// An exception thrown under the manager's lock does not reach the caller, but the lock counts as
// unusable from then on. Later operations change nothing and log one line each, while `activity()`
// and `enabled()` can still be read.
TEST_F(ManagerTest, AFailureWhileLockedMakesTheManagerRefuseFurtherCalls) {
  auto d = deps();
  d.start_thread = [](std::string_view, ThreadBody) -> std::expected<void, std::string> {
    throw std::logic_error("broken");
  };
  DiscordPresenceManager manager(std::move(d));
  manager.set_activity(S::InLauncher, R::ForwardOnly);  // fails while holding the lock
  EXPECT_TRUE(log.lines().empty());
  manager.set_activity(S::InGame, R::Always);
  manager.start(true);
  // The result reports the save, which went through, so it is a success even though the manager's
  // own setting stays on.
  EXPECT_TRUE(manager.set_enabled(false, save));  // saved, then refused by the lock
  manager.shutdown();
  // InLauncher was recorded before the worker start threw, so it remains; the InGame request after
  // it was refused.
  EXPECT_EQ(manager.activity()->state, S::InLauncher);
  EXPECT_TRUE(manager.enabled());
  // One line each from `set_activity`, `start`, `set_enabled` and `shutdown`. The call that failed
  // first logged nothing itself.
  EXPECT_EQ(log.count_starting_with("[discord-rpc] manager lock unavailable"), 4);
  EXPECT_EQ(log.lines().size(), 4u);
}

}  // namespace
}  // namespace quorvane::discord_rpc
