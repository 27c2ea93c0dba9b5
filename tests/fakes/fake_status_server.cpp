/*
 * Serves one connection at a time on a loopback socket from a single background thread. Each
 * connection is read as a handshake and a status request, recorded, and then treated as the mode
 * set last demands. Mode, payload, announced length and records are shared between the test and
 * that thread under one mutex. An exchange is recorded before any reply goes out, so a client that
 * has its answer can already be found in exchanges().
 */
#include "fakes/fake_status_server.hpp"
#include "fakes/socket_io.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace quorvane::fakes {
namespace {

// Reads exactly n bytes, giving up after two seconds or when the peer leaves.
bool read_bytes(int fd, std::string& out, std::size_t n) {
  // One deadline covers all n bytes, so a peer that sends them slowly does not gain time with each
  // one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (out.size() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    // Taking single bytes means nothing beyond n is consumed: a status request that arrived
    // together with the handshake stays in the socket for the next read_packet.
    char chunk[1];
    ssize_t got = ::recv(fd, chunk, 1, 0);
    if (got <= 0) return false;
    out.push_back(chunk[0]);
  }
  return true;
}

// Each byte carries seven bits, lowest group first, and a set top bit means another follows: AC 02
// gives 0x2C + (2 << 7) = 300. A fifth byte that still has its top bit set yields nullopt.
std::optional<std::int32_t> read_varint(int fd) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    std::string byte;
    if (!read_bytes(fd, byte, 1)) return std::nullopt;
    auto b = static_cast<unsigned char>(byte[0]);
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}

// Same decoding from memory. `at` moves past every byte looked at, so successive calls read
// successive fields, and running out of bytes gives nullopt.
std::optional<std::int32_t> take_varint(const std::string& bytes, std::size_t& at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5 && at < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}

// One length-prefixed packet's body.
std::optional<std::string> read_packet(int fd) {
  auto length = read_varint(fd);
  // Checked before the cast to size_t, where a negative length would become a huge one.
  if (!length || *length <= 0 || *length > 4096) return std::nullopt;
  std::string body;
  if (!read_bytes(fd, body, static_cast<std::size_t>(*length))) return std::nullopt;
  return body;
}

}  // namespace

std::string varint_bytes(std::int32_t value) {
  std::string out;
  // Unsigned, so the right shift brings in zeros and the loop ends for negative values too: -1
  // becomes FF FF FF FF 0F.
  auto bits = static_cast<std::uint32_t>(value);
  for (;;) {
    if ((bits & ~0x7Fu) == 0) {
      out.push_back(static_cast<char>(bits));
      return out;
    }
    out.push_back(static_cast<char>((bits & 0x7F) | 0x80));
    bits >>= 7;
  }
}

FakeStatusServer::FakeStatusServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fake status server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because serve() needs the listening socket.
  server_ = std::thread([this] { serve(); });
}

FakeStatusServer::~FakeStatusServer() {
  stop_ = true;
  // The server thread uses held_ without the mutex, so the join has to come before the sockets are
  // closed.
  if (server_.joinable()) server_.join();
  ::close(listen_fd_);
  for (int fd : held_) ::close(fd);
}

void FakeStatusServer::answer_with(std::string status_json) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Answer;
  payload_ = std::move(status_json);
}

void FakeStatusServer::answer_garbage(std::string bytes) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Garbage;
  payload_ = std::move(bytes);
}

void FakeStatusServer::stay_silent() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Silent;
}

void FakeStatusServer::announce_length(std::int32_t length) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::AnnounceLength;
  announced_ = length;
}

std::vector<StatusExchange> FakeStatusServer::exchanges() const {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

void FakeStatusServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The short timeout lets the loop notice stop_ when no client connects.
    if (::poll(&p, 1, 10) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) handle(fd);
  }
}

void FakeStatusServer::handle(int fd) {
  StatusExchange exchange;
  // Handshake: id 0, protocol version, server address, port, next state.
  if (auto handshake = read_packet(fd)) {
    std::size_t at = 0;
    auto id = take_varint(*handshake, at);
    auto protocol = take_varint(*handshake, at);
    auto address_length = take_varint(*handshake, at);
    // An absent id compares unequal to 0. The + 2 keeps both port bytes read below within the
    // packet.
    if (id == 0 && protocol && address_length && *address_length >= 0 &&
        at + static_cast<std::size_t>(*address_length) + 2 <= handshake->size()) {
      exchange.protocol_version = *protocol;
      exchange.server_address = handshake->substr(at, static_cast<std::size_t>(*address_length));
      at += static_cast<std::size_t>(*address_length);
      // High byte first: 63 DD gives 25565. The unsigned casts prevent sign extension of bytes
      // above 7F.
      exchange.server_port = static_cast<std::uint16_t>((static_cast<unsigned char>((*handshake)[at]) << 8) |
                                                        static_cast<unsigned char>((*handshake)[at + 1]));
      at += 2;
      exchange.next_state = take_varint(*handshake, at).value_or(-1);
      // Status request: an empty packet with id 0.
      auto request = read_packet(fd);
      // Built with a count because the literal "\0" would convert to an empty string.
      exchange.status_requested = request && *request == std::string(1, '\0');
    }
  }
  Mode mode;
  std::string payload;
  std::int32_t announced;
  {
    // Settings are copied here so that sending happens without the lock and a slow client cannot
    // block the test's calls.
    std::lock_guard lock(mutex_);
    exchanges_.push_back(exchange);
    mode = mode_;
    payload = payload_;
    announced = announced_;
  }
  if (!exchange.status_requested) {
    ::close(fd);
    return;
  }
  switch (mode) {
    case Mode::Answer: {
      // The inner length counts the payload, the outer one the id and inner length as well: "{}"
      // is sent as 04 00 02 7B 7D.
      std::string body = std::string(1, '\0') + varint_bytes(static_cast<std::int32_t>(payload.size())) + payload;
      send_all(fd, varint_bytes(static_cast<std::int32_t>(body.size())) + body);
      break;
    }
    case Mode::Garbage:
      send_all(fd, payload);
      break;
    case Mode::Silent:
      // Closing the socket would show the client an end of stream instead of silence.
      held_.push_back(fd);
      return;
    case Mode::AnnounceLength:
      send_all(fd, varint_bytes(announced));
      held_.push_back(fd);
      return;
  }
  ::close(fd);
}

}  // namespace quorvane::fakes
