/*
 * Runs the Discord IPC client against a fake server on a Unix socket and compares the raw frames
 * it sends and the errors it returns. The fixture gives each test its own folder and socket path.
 * Three tests start the fake first, connect, send an activity and then look at what the fake
 * recorded or which error came back. Two others do without the fake: in one nothing listens, in
 * the other a forked child listens under another user id. The last test builds activities without
 * a connection.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "discord_rpc/ipc_client.hpp"
#include "fakes/fake_discord.hpp"
#include "discord_rpc/test_support.hpp"

namespace quorvane::discord_rpc {
namespace {

using namespace presence_testing;
using fakes::FakeDiscord;

class DiscordClientTest : public ::testing::Test {
 protected:
  std::expected<DiscordIpcClient, std::string> connect() {
    // The first candidate never exists, so a successful connection also shows that the client goes
    // on to the next path after a failure.
    return DiscordIpcClient::connect({folder / "missing-ipc", socket}, "123456789012345678", 10'000ms);
  }
  // Must stay declared before `socket`, whose initialiser reads it.
  TempFolder folder;
  fs::path socket = folder / "discord-ipc-0";
};

DiscordActivity in_game_activity() {
  return build_discord_activity(DiscordActivityState::InGame, 1700000000000, PartySize{200, 200},
                                {"https://discord.test/invite", "https://www.quorvane.test"});
}

TEST_F(DiscordClientTest, HandshakeThenActivityThenClearOnTheWire) {
  FakeDiscord discord(socket);
  auto client = connect();
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->set_activity(in_game_activity()));
  ASSERT_TRUE(client->clear_activity());
  client->close();
  ASSERT_TRUE(discord.wait_until([&] { return discord.connections_closed() == 1; }));

  const std::string pid = std::to_string(::getpid());
  auto frames = discord.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].opcode, 0u);
  // The handshake carries no nonce; the commands after it count theirs from "1", so the clear
  // below has "2".
  EXPECT_EQ(frames[0].body, R"({"v":1,"client_id":"123456789012345678"})");
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(frames[1].body,
            R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid +
                R"(,"activity":{"details":"En jeu sur Quorvane RP","timestamps":{"start":1700000000000},)"
                R"("assets":{"large_image":"quorvane_logo","large_text":"Quorvane Launcher"},)"
                R"("buttons":[{"label":"Serveur Discord","url":"https://discord.test/invite"},)"
                R"({"label":"Site web","url":"https://www.quorvane.test"}],"party":{"size":[200,200]}}},"nonce":"1"})");
  EXPECT_EQ(frames[2].body, R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid + R"(,"activity":null},"nonce":"2"})");
}

TEST_F(DiscordClientTest, PingsAreAnsweredWithPongs) {
  FakeDiscord discord(socket);
  discord.ping_before_replies(true);
  auto client = connect();
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->set_activity(in_game_activity()));
  // Handshake and activity make two frames, the pong is the third. `set_activity` succeeded
  // although a ping came before its reply, so the ping was not taken for the answer.
  ASSERT_TRUE(discord.wait_until([&] { return discord.frames().size() == 3; }));
  auto frames = discord.frames();
  EXPECT_EQ(frames[2].opcode, 4u);
  EXPECT_EQ(frames[2].body, R"({"ping":1})");
}

TEST_F(DiscordClientTest, RefusalsCarryDiscordsReason) {
  {
    // The block ends this fake before the next one takes the same socket path.
    FakeDiscord discord(socket, FakeDiscord::Behaviour::RefuseHandshake);
    auto client = connect();
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), "Discord closed the connection: Invalid Client ID (4000)");
  }
  FakeDiscord discord(socket, FakeDiscord::Behaviour::RefuseActivity);
  auto client = connect();
  ASSERT_TRUE(client) << client.error();
  auto shown = client->set_activity(in_game_activity());
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "Discord refused the activity: child \"activity\" fails because [invalid] (4000)");
}

TEST_F(DiscordClientTest, NoSocketNamesTheLastPathTried) {
  auto client = connect();
  ASSERT_FALSE(client);
  EXPECT_NE(client.error().find(socket.string()), std::string::npos) << client.error();
}

TEST_F(DiscordClientTest, SocketServedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "serving a socket as another user needs root";
  // The child creates its socket in this folder after giving up root, so the folder must be open
  // to other users before the fork.
  fs::permissions(folder.path(), fs::perms::all);
  // Tells the parent when the child is listening: the child writes one byte after `listen`. The
  // parent closes its own write end before reading, so a child that exits early gives end of file
  // and `listening` becomes false, instead of a read that never returns.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another local user listening where Discord would.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size - 1 bytes go into the zeroed array, so its last byte stays a terminator.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char signal_byte = 0;
  const bool listening = ::read(ready[0], &signal_byte, 1) == 1;
  ::close(ready[0]);
  auto client = listening ? connect() : std::unexpected(std::string("the other user's server did not start"));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Checked only after the child has been killed and reaped: a failed ASSERT returns from the test
  // at once and would leave the child waiting in `pause()`.
  ASSERT_TRUE(listening);
  ASSERT_FALSE(client);
  EXPECT_NE(client.error().find(socket.string() + ": served by another user"), std::string::npos) << client.error();
}

TEST(DiscordActivityBuilder, OnlyTheGameShowsAPartyAndAStart) {
  PresenceLinks links{"https://i", "https://w"};
  // A party is passed in on purpose: its absence from the result shows that the state decides, not
  // a missing argument.
  auto opening = build_discord_activity(DiscordActivityState::OpeningLauncher, std::nullopt, PartySize{1, 2}, links);
  EXPECT_EQ(opening.details, "Ouverture du launcher");
  EXPECT_FALSE(opening.party);
  EXPECT_FALSE(opening.timestamps);
  ASSERT_EQ(opening.buttons.size(), 2u);
  EXPECT_EQ(opening.buttons[0].label, "Serveur Discord");
  EXPECT_EQ(opening.buttons[1].label, "Site web");

  const std::pair<DiscordActivityState, std::string> texts[] = {
      {DiscordActivityState::OpeningLauncher, "Ouverture du launcher"},
      {DiscordActivityState::PreparingLauncher, "Préparation du launcher"},
      {DiscordActivityState::InLauncher, "Dans le launcher"},
      {DiscordActivityState::LaunchingGame, "Lancement de Quorvane RP"},
      {DiscordActivityState::InGame, "En jeu sur Quorvane RP"},
  };
  for (const auto& [state, text] : texts) EXPECT_EQ(activity_details(state), text);
}

}  // namespace
}  // namespace quorvane::discord_rpc
