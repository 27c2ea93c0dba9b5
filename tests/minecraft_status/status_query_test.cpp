/*
 * Tests the status ping from single bytes up to whole exchanges with a fake server on loopback.
 * Three outcomes are kept apart: usable counts, a well-formed answer without usable counts, which
 * succeeds with an invalid snapshot, and an error for transport failures or malformed data.
 * refresh_server_status folds the last two into one posted invalid snapshot. Valid counts travel
 * as one 64-bit number with the maximum in the upper half and the online count in the lower.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "fakes/fake_status_server.hpp"
#include "minecraft_status/server_status.hpp"

namespace quorvane::minecraft_status {
namespace {

using namespace std::chrono_literals;

// The size is passed along because packets contain zero bytes, at which a plain C string would
// end.
std::string as_text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ServerListPing, VarIntsMatchTheProtocolsExamples) {
  struct Case {
    std::int32_t value;
    std::string bytes;
  };
  // Each byte carries seven bits, lowest first, and its top bit says that more follow. For 300 the
  // low seven bits are 0x2c, sent as 0xac, and 300 >> 7 leaves 2. Negative numbers are encoded as
  // unsigned 32-bit values, so -1 takes the full five bytes. Zero is built with an explicit
  // length, as a literal would convert to an empty string.
  const Case cases[] = {
      {0, std::string(1, '\x00')},
      {1, "\x01"},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {25565, "\xdd\xc7\x01"},
      {2147483647, "\xff\xff\xff\xff\x07"},
      {-1, "\xff\xff\xff\xff\x0f"},
  };
  for (const auto& c : cases) {
    std::vector<std::byte> out;
    append_varint(out, c.value);
    EXPECT_EQ(as_text(out), c.bytes) << c.value;
    std::span<const std::byte> in(out);
    // take_varint moves the span past what it read, so an empty span afterwards proves that the
    // whole encoding was consumed.
    EXPECT_EQ(take_varint(in), c.value);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(fakes::varint_bytes(c.value), c.bytes) << "the fake must agree with the protocol";
  }
  // Every byte announces another one, but a 32-bit value fits in five, so the reader has to give
  // up instead of reading on.
  std::vector<std::byte> too_long(6, std::byte{0x80});
  std::span<const std::byte> in(too_long);
  EXPECT_FALSE(take_varint(in));
}

TEST(ServerListPing, HandshakeAnnouncesTheStatusIntent) {
  // The length counts what follows it: 1 for the id, 2 for the protocol, 1 + 7 for the address
  // with its length, 2 for the port and 1 for the next state. Protocol 763 is 5 * 128 + 123, hence
  // fb 05, and port 25565 is 0x63dd. The expected string needs its explicit size of 15 because the
  // id is a zero byte.
  auto packet = as_text(handshake_packet({"mc.test", 25565}));
  // length 14, id 0, protocol 763, "mc.test", port 25565 big-endian, next state 1
  EXPECT_EQ(packet, std::string("\x0e\x00\xfb\x05\x07mc.test\x63\xdd\x01", 15));
  EXPECT_EQ(as_text(status_request_packet()), std::string("\x01\x00", 2));
}

TEST(ServerStatusSnapshot, PacksValidCountsAndRefusesOddOnes) {
  struct Case {
    std::int64_t online;
    std::int64_t maximum;
    bool valid;
    std::uint32_t shown_online;
    std::uint32_t shown_maximum;
  };
  // A count is refused when negative or above 2147483647, and a maximum must be at least 1. More
  // players online than the maximum is not an error: 250 of 200 is shown as 200 of 200.
  const Case cases[] = {
      {250, 200, true, 200, 200},  // never more online than the maximum
      {12, 200, true, 12, 200},
      {0, 1, true, 0, 1},
      {2147483647, 2147483647, true, 2147483647, 2147483647},
      {10, 0, false, 0, 0},
      {10, -5, false, 0, 0},
      {-1, 20, false, 0, 0},
      {10, 2147483648, false, 0, 0},
      {2147483648, 20, false, 0, 0},
  };
  for (const auto& c : cases) {
    auto s = snapshot_from_counts(c.online, c.maximum);
    EXPECT_EQ(s.valid, c.valid) << c.online << "/" << c.maximum;
    if (!c.valid) continue;
    EXPECT_EQ(s.online(), c.shown_online);
    EXPECT_EQ(s.maximum(), c.shown_maximum);
    EXPECT_EQ(s.counts, (std::uint64_t{c.shown_maximum} << 32) | c.shown_online);
  }
}

class StatusServerTest : public ::testing::Test {
 protected:
  // The fake's port is asked for on each call, so no test depends on a fixed port number.
  StatusTarget target() const { return {"127.0.0.1", server.port()}; }
  fakes::FakeStatusServer server;
};

TEST_F(StatusServerTest, AnswerWithMoreOnlineThanMaximumIsPackedAsFull) {
  server.answer_with(R"({"version":{"name":"1.20.1","protocol":763},"players":{"max":200,"online":250,)"
                     R"("sample":[{"name":"a","id":"0"}]},"description":{"text":"Quorvane RP"},"favicon":"data:"})");
  // The answer also holds members the counts don't need, such as the sample and the icon, and
  // these must not disturb the reading.
  auto snapshot = ping_game_server(target(), 2s);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_TRUE(snapshot->valid);
  EXPECT_EQ(snapshot->counts, (std::uint64_t{200} << 32) | 200);

  // The fake records what it received, which checks the handshake as it went over the wire and not
  // only as it was built.
  auto exchanges = server.exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].protocol_version, 763);
  EXPECT_EQ(exchanges[0].server_address, "127.0.0.1");
  EXPECT_EQ(exchanges[0].server_port, server.port());
  EXPECT_EQ(exchanges[0].next_state, 1);
  EXPECT_TRUE(exchanges[0].status_requested);
}

TEST_F(StatusServerTest, AnswersWithoutUsableCountsAreInvalid) {
  // Each of these is valid JSON that merely lacks usable counts, so the ping itself succeeds and
  // only the snapshot is marked invalid.
  for (const char* answer : {R"({"players":{"max":0,"online":0}})", R"({"description":"no players here"})",
                             R"({"players":null})", R"({"players":{"max":-3,"online":1}})"}) {
    server.answer_with(answer);
    auto snapshot = ping_game_server(target(), 2s);
    ASSERT_TRUE(snapshot) << answer << ": " << snapshot.error();
    EXPECT_FALSE(snapshot->valid) << answer;
  }
}

TEST_F(StatusServerTest, MalformedAnswersAreErrors) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error_part;
  };
  // The raw answers are built to fail at a given step. Read as a packet, "HTTP..." announces 72
  // bytes ('H' is 0x48) and only 27 follow before the end. In the four-byte packets the first byte
  // is the length 3: one then has packet id 5 where 0 is due, the other announces a text of 127
  // bytes with a single byte left.
  const Case cases[] = {
      {"not a packet", [&] { server.answer_garbage("HTTP/1.1 400 Bad Request\r\n\r\n"); }, "connection closed"},
      {"not JSON", [&] { server.answer_with("<html>hello</html>"); }, "malformed status document"},
      {"counts not numbers", [&] { server.answer_with(R"({"players":{"max":"200","online":1}})"); },
       "malformed status document"},
      {"counts with fractions", [&] { server.answer_with(R"({"players":{"max":20.5,"online":1}})"); },
       "malformed status document"},
      {"wrong packet id", [&] { server.answer_garbage(std::string("\x03\x05\x01x", 4)); }, "unexpected packet"},
      {"oversized text length", [&] { server.answer_garbage(std::string("\x03\x00\x7fx", 4)); },
       "malformed status text"},
      // Refused from the announced length alone: nothing more is sent, so
      // reading on would time out instead.
      {"announced length too large", [&] { server.announce_length(64 * 1024 * 1024); }, "too long"},
  };
  for (const auto& c : cases) {
    // The lambdas refer to the fixture's server, so each case sets its answer just before its own
    // ping.
    c.arrange();
    auto snapshot = ping_game_server(target(), 2s);
    ASSERT_FALSE(snapshot) << c.what;
    EXPECT_NE(snapshot.error().find(c.error_part), std::string::npos) << c.what << ": " << snapshot.error();
  }
}

TEST_F(StatusServerTest, SilentServerEndsWithATimeOut) {
  server.stay_silent();
  auto snapshot = ping_game_server(target(), 200ms);
  ASSERT_FALSE(snapshot);
  // The wording tells a server that accepts and stays silent from one that can't be connected to,
  // which gives "connection timed out" further down.
  EXPECT_EQ(snapshot.error(), "read timed out");
}

TEST(RefreshServerStatus, PostsExactlyOneSnapshotEvenWhenUnreachable) {
  // A port nobody listens on: bind one, then close it.
  std::uint16_t closed_port = 0;
  {
    fakes::FakeStatusServer gone;
    closed_port = gone.port();
  }
  // The vector is read right after the call without any waiting, so the callback must have run by
  // the time refresh_server_status returns.
  std::vector<ServerStatusSnapshot> posted;
  refresh_server_status({"127.0.0.1", closed_port}, 500ms, [&](ServerStatusSnapshot s) { posted.push_back(s); });
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(posted[0].valid);

  fakes::FakeStatusServer server;
  server.answer_with(R"({"players":{"max":50,"online":7}})");
  posted.clear();
  refresh_server_status({"127.0.0.1", server.port()}, 2s, [&](ServerStatusSnapshot s) { posted.push_back(s); });
  ASSERT_EQ(posted.size(), 1u);
  // Compares the whole snapshot: 50 in the upper 32 bits, 7 in the lower.
  EXPECT_EQ(posted[0], (ServerStatusSnapshot{true, (std::uint64_t{50} << 32) | 7}));
}

// A listener whose accept queue is full: the system drops further connection
// requests, so a connection to it never completes (an unreachable host, locally).
class UnansweredListener {
 public:
  UnansweredListener() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one, and getsockname reads it back into
    // the same address. If any step fails, port_ stays 0, which the test checks before it starts.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_fd_, 0) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Fill the queue with one connection that is never accepted.
    filler_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes this connection although nobody calls accept, and with a backlog of 0
    // it takes up the queue's only place on Linux.
    if (::connect(filler_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) port_ = 0;
  }
  // After an early return filler_fd_ is still -1, and closing that merely fails with EBADF.
  ~UnansweredListener() {
    ::close(filler_fd_);
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int filler_fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(RefreshServerStatus, ConnectionThatNeverCompletesIsPostedInvalidAtTheTimeOut) {
  UnansweredListener listener;
  ASSERT_NE(listener.port(), 0);
  // The limit has to cover the connecting phase too, since there is no established connection here
  // to read from.
  auto snapshot = ping_game_server({"127.0.0.1", listener.port()}, 300ms);
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error(), "connection timed out");

  std::vector<ServerStatusSnapshot> posted;
  refresh_server_status({"127.0.0.1", listener.port()}, 300ms, [&](ServerStatusSnapshot s) { posted.push_back(s); });
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(posted[0].valid);
}

TEST_F(StatusServerTest, HostNamesAreResolved) {
  server.answer_with(R"({"players":{"max":20,"online":3}})");
  auto snapshot = ping_game_server({"localhost", server.port()}, 2s);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->counts, (std::uint64_t{20} << 32) | 3);
  // The handshake carries the name as the caller gave it, not the address it was resolved to.
  EXPECT_EQ(server.exchanges().back().server_address, "localhost");
}

}  // namespace
}  // namespace quorvane::minecraft_status
