#pragma once
// A stand-in game server for the Java edition server-list status exchange, on
// 127.0.0.1 with an ephemeral port. It reads the VarInt-framed handshake and
// status request exactly as a server does, records them, and answers as told.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::fakes {

struct StatusExchange {
  std::int32_t protocol_version = 0;
  std::string server_address;
  std::uint16_t server_port = 0;
  std::int32_t next_state = 0;
  bool status_requested = false;  // a well-formed status request followed the handshake
};

class FakeStatusServer {
 public:
  FakeStatusServer();
  ~FakeStatusServer();
  FakeStatusServer(const FakeStatusServer&) = delete;
  FakeStatusServer& operator=(const FakeStatusServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The status document sent back in a well-formed answer packet.
  void answer_with(std::string status_json);
  // Bytes that are not an answer packet at all.
  void answer_garbage(std::string bytes);
  // Reads the request and never answers (the connection stays open).
  void stay_silent();
  // Announces an answer packet of `length` bytes and sends nothing more.
  void announce_length(std::int32_t length);

  std::vector<StatusExchange> exchanges() const;

 private:
  enum class Mode { Answer, Garbage, Silent, AnnounceLength };
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Answer;
  std::string payload_;
  std::int32_t announced_ = 0;
  std::vector<StatusExchange> exchanges_;
  std::vector<int> held_;  // silent connections, closed on destruction
  std::thread server_;
};

// The VarInt and packet helpers of this fake, written independently of the client.
std::string varint_bytes(std::int32_t value);

}  // namespace quorvane::fakes
