/*
 * Runs the presence worker: one loop that waits a limited time for a message, applies it to
 * DiscordWorkerState, and refreshes what Discord shows. A wait that ends without a message also
 * refreshes, which is how lost connections are retried and the server's player counts are renewed.
 * Status queries run on threads of their own and report back only as ServerStatus messages through
 * a copy of the lent sender, so the state stays with the loop and needs no lock.
 */
#include "discord_rpc/worker.hpp"

#include "settings/settings.hpp"
#include "minecraft_status/server_status.hpp"
#include "platform/discord_ipc.hpp"

namespace quorvane::discord_rpc {
namespace {

using Clock = std::chrono::steady_clock;
namespace msg = presence_message;

void forget_activity(DiscordWorkerState& state) {
  state.activity.reset();
  state.count_valid = false;
}

// Opens the connection unless an attempt was made too recently. The failure is
// reported once until a connection succeeds again.
bool ensure_connected(DiscordWorkerState& state, const DiscordWorkerConfig& config) {
  if (state.connection) return true;
  const auto now = Clock::now();
  if (state.last_connection_attempt && now - *state.last_connection_attempt < config.reconnect_interval) {
    return false;
  }
  // Set before connecting, so the interval runs from the start of an attempt whether or not it
  // succeeds. With an interval of 15 s, an attempt failing at 0 s blocks further ones until 15 s
  // have passed.
  state.last_connection_attempt = now;
  auto client = DiscordIpcClient::connect(config.ipc_candidates, config.application_id, config.ipc_timeout);
  if (!client) {
    if (!state.unavailable_reported) {
      config.log("[discord-rpc] Discord IPC unavailable, retrying later: " + client.error());
      state.unavailable_reported = true;
    }
    return false;
  }
  state.connection.emplace(std::move(*client));
  state.unavailable_reported = false;
  return true;
}

// Needs state.activity to be set; discord_refresh_activity checks that first. query_pending allows
// one query at a time and is cleared by the ServerStatus message, or below when the thread cannot
// start. In that last case last_status_query stays set, so the next try still waits for
// status_interval.
void start_status_query_when_due(DiscordWorkerState& state, const DiscordWorkerConfig& config) {
  if (state.activity->state != DiscordActivityState::InGame || state.query_pending) return;
  const auto now = Clock::now();
  if (state.last_status_query && now - *state.last_status_query < config.status_interval) return;
  state.last_status_query = now;
  state.query_pending = true;
  // Everything the thread uses is captured by copy, because it may outlive both the state and the
  // configuration of this worker.
  auto started = config.start_thread(
      kStatusThreadName, [sender = state.lent, target = config.status_target, timeout = config.status_timeout] {
        minecraft_status::refresh_server_status(target, timeout, [&](minecraft_status::ServerStatusSnapshot s) {
          sender.send(msg::ServerStatus{s.valid, s.counts});
        });
      });
  if (!started) {
    state.query_pending = false;
    state.count_valid = false;
  }
}

// Also needs state.activity to be set. The packed counts are put back into a snapshot so that its
// accessors unpack them.
std::optional<PartySize> shown_party(const DiscordWorkerState& state) {
  if (state.activity->state != DiscordActivityState::InGame || !state.count_valid) return std::nullopt;
  minecraft_status::ServerStatusSnapshot snapshot{true, state.counts};
  return PartySize{snapshot.online(), snapshot.maximum()};
}

// Returns false when the loop must end.
bool handle(DiscordWorkerState& state, const DiscordWorkerConfig& config, DiscordPresenceMessage message) {
  return std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::SetEnabled>) {
          state.enabled = m.enabled;
          if (m.enabled) {
            discord_refresh_activity(state, config);
          } else {
            // The activity itself is kept, so enabling again shows it, but without a party until a
            // new status answer arrives.
            state.count_valid = false;
            discord_clear_activity(state, config);
          }
        } else if constexpr (std::is_same_v<M, msg::SetActivity>) {
          HeldActivity next{m.state, m.start};
          // A repeated request sends nothing; timed refreshes already resend the held activity.
          if (state.activity == next) return true;
          state.activity = next;
          if (next.state != DiscordActivityState::InGame) state.count_valid = false;
          discord_refresh_activity(state, config);
        } else if constexpr (std::is_same_v<M, msg::ServerStatus>) {
          state.query_pending = false;
          state.counts = m.counts;
          // An answer can arrive after the game has ended or the presence was turned off. It still
          // frees query_pending, but its counts are then marked unusable.
          state.count_valid =
              m.valid && state.enabled && state.activity && state.activity->state == DiscordActivityState::InGame;
          discord_refresh_activity(state, config);
        } else if constexpr (std::is_same_v<M, msg::Clear>) {
          forget_activity(state);
          discord_clear_activity(state, config);
        } else {
          // Reached for Shutdown. Unlike Clear, which leaves the loop waiting for the next
          // activity, it ends the loop.
          forget_activity(state);
          discord_clear_activity(state, config);
          return false;
        }
        return true;
      },
      message);
}

}  // namespace

DiscordWorkerConfig worker_config_from_settings(const settings::Settings& settings) {
  DiscordWorkerConfig config;
  config.application_id = settings.discord_app_id;
  // Filled by position: the invite link first, then the website.
  config.links = {settings.discord_invite_url, settings.website_url};
  config.ipc_candidates = platform::discord_ipc_candidates();
  config.status_target = minecraft_status::status_target_from_settings(settings);
  return config;
}

void discord_refresh_activity(DiscordWorkerState& state, const DiscordWorkerConfig& config) {
  if (!state.enabled || !state.activity) return;
  if (!ensure_connected(state, config)) return;
  // Comes after the connection check, so no query starts while Discord is unreachable, and before
  // shown_party, because a failed start invalidates the counts. A query started here answers in a
  // later message, so this update still uses the previous counts.
  start_status_query_when_due(state, config);
  DiscordActivity activity =
      build_discord_activity(state.activity->state, state.activity->start, shown_party(state), config.links);
  if (auto shown = state.connection->set_activity(activity); !shown) {
    config.log("[discord-rpc] activity update ignored: " + shown.error());
    state.connection.reset();
    // Forgetting the attempt time lets the next refresh reconnect at once instead of waiting for
    // reconnect_interval.
    state.last_connection_attempt.reset();
  }
}

void discord_clear_activity(DiscordWorkerState& state, const DiscordWorkerConfig& config) {
  // Without a connection there is nothing to clear, and none is opened just for that.
  if (!state.connection) return;
  if (auto cleared = state.connection->clear_activity(); !cleared) {
    config.log("[discord-rpc] clear ignored: " + cleared.error());
    state.connection.reset();
    state.last_connection_attempt.reset();
    return;
  }
  state.connection->close();
  state.connection.reset();
}

void discord_worker_loop(PresenceReceiver& receiver, DiscordWorkerState& state, const DiscordWorkerConfig& config) {
  for (;;) {
    auto received = receiver.receive_for(config.message_wait);
    // The message is looked at before closed, so one that was received is handled even if the
    // channel is closed too.
    if (received.message) {
      if (!handle(state, config, std::move(*received.message))) return;
    } else if (received.closed) {
      discord_clear_activity(state, config);
      return;
    } else {
      discord_refresh_activity(state, config);
    }
  }
}

// Owns the receiver and the state for the worker's whole life. The lent sender is kept in the
// state only to be copied into status threads.
void run_discord_worker(PresenceReceiver receiver, PresenceSender lent, DiscordWorkerConfig config) {
  try {
    DiscordWorkerState state;
    state.lent = std::move(lent);
    discord_worker_loop(receiver, state, config);
    if (state.connection) state.connection->close();
  } catch (...) {
    // The worker only ends: the manager notices the closed channel and starts
    // a new one at its next operation.
  }
}

}  // namespace quorvane::discord_rpc
