#pragma once
// Helpers of the presence suites: a scratch folder for sockets, a recording log
// sink, a worker config pointed at the fakes, and access to recorded JSON.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discord_rpc/worker.hpp"
#include "documents/json/value.hpp"
#include "support/scratch.hpp"

namespace quorvane::presence_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Socket paths are made inside it: keep the prefix short.
struct TempFolder : quorvane::testing::TempFolder {
  TempFolder() : quorvane::testing::TempFolder("qv-presence") {}
};

// Collects diagnostic lines from any thread. The lines live as long as the
// last sink, since a detached worker may still write after a test ends.
class LogRecorder {
 public:
  discord_rpc::LogSink sink() {
    return [shared = shared_](const std::string& line) {
      std::lock_guard lock(shared->mutex);
      shared->lines.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines;
  }
  int count_starting_with(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : lines()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }
  // Waits until a line starting with `prefix` came, or the time is up.
  bool wait_for_line(const std::string& prefix, std::chrono::milliseconds timeout = 10'000ms) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count_starting_with(prefix) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A worker config with every interval short and everything pointed at fakes.
// The limits on answers (the status server's, Discord's) stay far above a
// loaded machine's pauses: the fakes answer at once unless a test makes one
// silent, and such a test shortens the limit itself.
inline discord_rpc::DiscordWorkerConfig fast_config(const fs::path& socket, LogRecorder& log,
                                                    std::uint16_t status_port = 1) {
  discord_rpc::DiscordWorkerConfig config;
  config.application_id = "123456789012345678";
  config.links = {"https://discord.test/invite", "https://www.quorvane.test"};
  config.ipc_candidates = {socket};
  config.status_target = {"127.0.0.1", status_port};
  config.message_wait = 50ms;
  config.reconnect_interval = 0ms;
  config.status_interval = 60'000ms;
  config.status_timeout = 10'000ms;
  config.ipc_timeout = 10'000ms;
  config.log = log.sink();
  return config;
}

inline const json::Value* at(const json::Value& value, const std::string& key) {
  const auto* object = value.as_object();
  if (object == nullptr) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

inline std::string text_at(const json::Value& value, const std::string& key) {
  const json::Value* found = at(value, key);
  return found && found->as_string() ? *found->as_string() : std::string();
}

// The `details` of each recorded activity ("" for a clear).
inline std::vector<std::string> details_of(const std::vector<json::Value>& activities) {
  std::vector<std::string> details;
  for (const auto& activity : activities) details.push_back(activity.is_null() ? "" : text_at(activity, "details"));
  return details;
}

}  // namespace quorvane::presence_testing
