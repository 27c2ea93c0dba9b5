#pragma once
// The presence manager: the one process-wide object through which the launcher
// says what the player is doing. It applies the update rules, stamps the start
// of each game run, holds the enabled flag, and starts the presence worker on
// first use. No operation waits for Discord.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>

#include "diagnostics/diagnostic_line.hpp"
#include "discord_rpc/activity_state.hpp"
#include "discord_rpc/log_and_threads.hpp"
#include "discord_rpc/messages.hpp"
#include "discord_rpc/worker.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::discord_rpc {

// The activity the manager has recorded.
struct RecordedActivity {
  DiscordActivityState state = DiscordActivityState::OpeningLauncher;
  std::optional<std::int64_t> start;  // milliseconds since 1970; only for InGame
  friend bool operator==(const RecordedActivity&, const RecordedActivity&) = default;
};

// Persists the enabled flag; the manager changes nothing when it fails.
using EnabledSaver = std::function<std::expected<void, storage::StorageErrorPayload>(bool enabled)>;

// The wall clock in milliseconds since 1970; none before 1970.
std::optional<std::int64_t> system_time_ms();

struct PresenceManagerDeps {
  // Read each time a worker starts.
  std::function<DiscordWorkerConfig()> worker_config;
  std::function<std::optional<std::int64_t>()> now_ms = system_time_ms;
  ThreadStarter start_thread = start_detached_thread;
  LogSink log = diagnostics::write_diagnostic_line;
};

class DiscordPresenceManager {
 public:
  explicit DiscordPresenceManager(PresenceManagerDeps deps) : deps_(std::move(deps)) {}
  DiscordPresenceManager(const DiscordPresenceManager&) = delete;
  DiscordPresenceManager& operator=(const DiscordPresenceManager&) = delete;

  // Until the next start(): state changes are recorded but nothing is sent,
  // so the worker hears the player's setting before any activity. The
  // launcher reads that setting off the window's thread, and the page's
  // first requests may come before the answer.
  void hold_until_start();
  // Stores the flag and sends it; then, after a hold, the state recorded
  // meanwhile.
  void start(bool enabled);
  void set_activity(DiscordActivityState state, PresenceUpdateRule rule);
  // Saves through `save` first; on failure changes nothing.
  std::expected<void, storage::StorageErrorPayload> set_enabled(bool enabled, const EnabledSaver& save);
  void shutdown();

  std::optional<RecordedActivity> activity() const;
  bool enabled() const;
  bool has_sender() const;

 private:
  // Runs f under the lock. A poisoned lock (an earlier step failed while holding
  // it) runs nothing and writes the lock line; a failure inside f poisons it.
  template <class F>
  bool with_lock(F&& f, bool report_poisoned = true);
  void store_enabled_and_post(bool enabled);
  // Called with the lock held: a sending end to the worker, starting one if none runs.
  std::optional<PresenceSender> spawn_worker();
  void post(const std::optional<PresenceSender>& sender, DiscordPresenceMessage message);

  PresenceManagerDeps deps_;
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<RecordedActivity> activity_;
  std::optional<PresenceSender> sender_;
  bool enabled_ = true;
  bool held_until_start_ = false;
};

}  // namespace quorvane::discord_rpc
