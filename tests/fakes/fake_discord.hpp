#pragma once
// A stand-in for the local Discord client: a Unix-socket server speaking the
// Rich Presence framing (little-endian opcode and length, JSON body). It
// answers the handshake with READY and each command with a reply carrying the
// command's nonce, and records every frame it receives.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "documents/json/value.hpp"

namespace quorvane::fakes {

struct DiscordFrame {
  int connection = 0;  // 1 for the first accepted connection
  std::uint32_t opcode = 0;
  std::string body;
  json::Value json;  // the parsed body
};

class FakeDiscord {
 public:
  enum class Behaviour {
    Ready,             // READY, then a success reply to every command
    RefuseHandshake,   // a close frame (4000 "Invalid Client ID") in place of READY
    RefuseActivity,    // READY, then an ERROR event for every command
  };

  // Listens on `socket_path` (created; removed again on destruction).
  explicit FakeDiscord(std::filesystem::path socket_path, Behaviour behaviour = Behaviour::Ready);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  void set_behaviour(Behaviour behaviour);
  // Sends a ping before each reply (the client must answer with a pong).
  void ping_before_replies(bool enabled);

  std::vector<DiscordFrame> frames() const;
  // SET_ACTIVITY commands received, as their `args.activity` values (null for a clear).
  std::vector<json::Value> activities() const;
  int connections_accepted() const;
  int connections_closed() const;

  // Waits until `ready` holds (checked on every recorded change) or the time is up.
  bool wait_until(const std::function<bool()>& ready,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Client {
    int fd = -1;
    int id = 0;
    std::string buffer;
  };
  void serve();
  bool handle_frames(Client& client);  // false when the client must be dropped
  void reply(Client& client, std::uint32_t opcode, const json::Value& body);
  void record(DiscordFrame frame);

  std::filesystem::path path_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<Behaviour> behaviour_;
  std::atomic<bool> ping_first_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DiscordFrame> frames_;
  int accepted_ = 0;
  int closed_ = 0;
  std::uint64_t changes_ = 0;  // frames, accepts and closes so far
  std::thread server_;
};

}  // namespace quorvane::fakes
