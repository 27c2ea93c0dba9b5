#pragma once
// The presence worker: the one thread that owns the Discord connection. It
// keeps its own copy of what should be shown, connects lazily, refreshes the
// activity at least once per message wait, and while the game runs asks the
// game server for its player count.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostic_line.hpp"
#include "discord_rpc/activity.hpp"
#include "discord_rpc/log_and_threads.hpp"
#include "discord_rpc/ipc_client.hpp"
#include "discord_rpc/messages.hpp"
#include "minecraft_status/server_list_ping.hpp"
#include "minecraft_status/server_status.hpp"
#include "settings/settings.hpp"

namespace quorvane::discord_rpc {

inline constexpr std::string_view kWorkerThreadName = "quorvane-discord-rpc";
inline constexpr std::string_view kStatusThreadName = "quorvane-minecraft-status";

struct DiscordWorkerConfig {
  std::string application_id;
  PresenceLinks links;
  std::vector<std::filesystem::path> ipc_candidates;
  minecraft_status::StatusTarget status_target;
  std::chrono::milliseconds message_wait{60'000};        // longest wait before a refresh
  std::chrono::milliseconds reconnect_interval{30'000};  // between two connection attempts
  std::chrono::milliseconds status_interval{60'000};     // between two status query starts
  std::chrono::milliseconds status_timeout = minecraft_status::kStatusTimeout;
  std::chrono::milliseconds ipc_timeout{5'000};          // each exchange with Discord
  LogSink log = diagnostics::write_diagnostic_line;
  ThreadStarter start_thread = start_detached_thread;
};

// The settings' application id, links and game server, and the host's Discord sockets.
DiscordWorkerConfig worker_config_from_settings(const settings::Settings& settings);

struct HeldActivity {
  DiscordActivityState state = DiscordActivityState::OpeningLauncher;
  std::optional<std::int64_t> start;
  friend bool operator==(const HeldActivity&, const HeldActivity&) = default;
};

// Owned by the worker thread alone.
struct DiscordWorkerState {
  using Instant = std::chrono::steady_clock::time_point;
  std::optional<HeldActivity> activity;
  std::optional<DiscordIpcClient> connection;
  std::optional<Instant> last_connection_attempt;
  std::optional<Instant> last_status_query;
  bool count_valid = false;
  std::uint64_t counts = 0;  // maximum in the high half, online in the low half
  bool enabled = true;
  bool query_pending = false;
  bool unavailable_reported = false;
  PresenceSender lent;  // cloned into each status thread
};

// The thread body: runs the loop, and nothing escapes it.
void run_discord_worker(PresenceReceiver receiver, PresenceSender lent, DiscordWorkerConfig config);

// Returns when a Shutdown arrives or the channel closes.
void discord_worker_loop(PresenceReceiver& receiver, DiscordWorkerState& state, const DiscordWorkerConfig& config);

// Push: brings Discord in line with the state.
void discord_refresh_activity(DiscordWorkerState& state, const DiscordWorkerConfig& config);
// Clear: removes the activity from Discord and drops the connection.
void discord_clear_activity(DiscordWorkerState& state, const DiscordWorkerConfig& config);

}  // namespace quorvane::discord_rpc
