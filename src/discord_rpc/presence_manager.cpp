/*
 * Keeps the recorded activity, the enabled flag and the sending end to the worker under one mutex,
 * and turns operations into messages for that worker. A step typically runs inside with_lock,
 * updates the stored values, then uses spawn_worker to reuse or start the worker and post to hand
 * it the message. The mutex is not recursive, and the functions in deps_ are called with it held,
 * so none of them may call back into the manager.
 */
#include "discord_rpc/presence_manager.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include "result/try.hpp"

namespace quorvane::discord_rpc {
namespace msg = presence_message;

std::optional<std::int64_t> system_time_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

// Returns true once f has been run, even if f threw; false means it was skipped. Nothing resets
// poisoned_, so after one exception every later step is skipped.
template <class F>
bool DiscordPresenceManager::with_lock(F&& f, bool report_poisoned) {
  std::lock_guard lock(mutex_);
  if (poisoned_) {
    if (report_poisoned) deps_.log("[discord-rpc] manager lock unavailable");
    return false;
  }
  try {
    f();
  } catch (...) {
    poisoned_ = true;
  }
  return true;
}

std::optional<PresenceSender> DiscordPresenceManager::spawn_worker() {
  if (sender_) return sender_;
  auto [sender, receiver] = PresenceChannel::open();
  auto started = deps_.start_thread(
      kWorkerThreadName, [receiver = std::move(receiver), lent = sender, config = deps_.worker_config()]() mutable {
        run_discord_worker(std::move(receiver), std::move(lent), std::move(config));
      });
  if (!started) {
    deps_.log("[discord-rpc] worker unavailable: " + started.error());
    return std::nullopt;
  }
  // Stored only after the thread has started, so a failed start leaves sender_ empty and the next
  // operation tries again.
  sender_ = sender;
  return sender;
}

void DiscordPresenceManager::post(const std::optional<PresenceSender>& sender, DiscordPresenceMessage message) {
  if (!sender) return;
  // The worker has ended: forget its channel so the next operation starts a new one.
  if (!sender->send(std::move(message))) sender_.reset();
}

void DiscordPresenceManager::set_activity(DiscordActivityState state, PresenceUpdateRule rule) {
  with_lock([&] {
    if (activity_ && !rule_accepts(rule, activity_->state, state)) return;
    std::optional<std::int64_t> start;
    // For example, InGame recorded with start 1000 and accepted again at 5000 keeps 1000; after
    // InLauncher, which records no start, the next InGame reads the clock anew.
    if (state == DiscordActivityState::InGame) {
      // A running game keeps its clock.
      if (activity_ && activity_->state == DiscordActivityState::InGame && activity_->start) {
        start = activity_->start;
      } else {
        start = deps_.now_ms();
      }
    }
    activity_ = RecordedActivity{state, start};
    if (held_until_start_) return;
    post(spawn_worker(), msg::SetActivity{state, start});
  });
}

void DiscordPresenceManager::store_enabled_and_post(bool enabled) {
  with_lock([&] {
    enabled_ = enabled;
    post(spawn_worker(), msg::SetEnabled{enabled});
  });
}

void DiscordPresenceManager::hold_until_start() {
  with_lock([&] { held_until_start_ = true; });
}

void DiscordPresenceManager::start(bool enabled) {
  with_lock([&] {
    const bool was_held = std::exchange(held_until_start_, false);
    enabled_ = enabled;
    post(spawn_worker(), msg::SetEnabled{enabled});
    if (was_held && activity_) post(spawn_worker(), msg::SetActivity{activity_->state, activity_->start});
  });
}

std::expected<void, storage::StorageErrorPayload> DiscordPresenceManager::set_enabled(bool enabled,
                                                                                  const EnabledSaver& save) {
  // Saved before the lock is taken, so a slow disk never holds up the presence.
  TRY(save(enabled));
  store_enabled_and_post(enabled);
  return {};
}

void DiscordPresenceManager::shutdown() {
  with_lock([&] {
    activity_.reset();
    post(spawn_worker(), msg::Clear{});
  });
  // The sender leaves sender_ before Shutdown is sent, so a later operation opens a fresh channel
  // instead of reusing one whose worker is ending. The false keeps a lock poisoned earlier from
  // being logged twice for one shutdown.
  with_lock(
      [&] {
        std::optional<PresenceSender> sender = std::move(sender_);
        sender_.reset();
        if (sender) sender->send(msg::Shutdown{});
      },
      false);
}

std::optional<RecordedActivity> DiscordPresenceManager::activity() const {
  std::lock_guard lock(mutex_);
  return activity_;
}

bool DiscordPresenceManager::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

// Stays true after the worker has ended, until a failed send or shutdown clears sender_.
bool DiscordPresenceManager::has_sender() const {
  std::lock_guard lock(mutex_);
  return sender_.has_value();
}

}  // namespace quorvane::discord_rpc
