/*
 * Turns the launcher's presence calls into operations on one process-wide DiscordPresenceManager.
 * discord_configure only stores a configuration; the manager copies it when it starts a worker, so
 * a running worker keeps the one it was given. State changes go through request_activity with a
 * rule that decides whether they may replace the recorded state, and the enabled flag is saved
 * before the manager applies it.
 */
#include "discord_rpc/presence.hpp"

#include <mutex>

#include "discord_rpc/presence_manager.hpp"
#include "result/try.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::discord_rpc {
namespace {

// The configuration the next worker starts with.
struct ProcessWorkerConfig {
  std::mutex mutex;
  DiscordWorkerConfig config;
};

ProcessWorkerConfig& process_worker_config() {
  static ProcessWorkerConfig holder;
  return holder;
}

PresenceManagerDeps process_deps() {
  PresenceManagerDeps deps;
  // Runs inside the manager's spawn_worker with the manager's lock held, so the order is manager
  // lock, then holder lock. Code that holds the holder's lock must not call the manager, or the
  // two could deadlock. The return copies the configuration while the lock still protects it.
  deps.worker_config = [] {
    auto& holder = process_worker_config();
    std::lock_guard lock(holder.mutex);
    return holder.config;
  };
  return deps;
}

// The process-wide manager, made on first use.
DiscordPresenceManager& process_manager() {
  static DiscordPresenceManager manager(process_deps());
  return manager;
}

}  // namespace

void discord_configure(DiscordWorkerConfig config) {
  auto& holder = process_worker_config();
  std::lock_guard lock(holder.mutex);
  holder.config = std::move(config);
}

void discord_hold_until_start() { process_manager().hold_until_start(); }

void discord_start(bool enabled) { process_manager().start(enabled); }

void request_activity(DiscordActivityState state, PresenceUpdateRule rule) {
  process_manager().set_activity(state, rule);
}

void show_game_stage(GameStage stage) {
  switch (stage) {
    case GameStage::Preparing:
      return request_activity(DiscordActivityState::PreparingLauncher, PresenceUpdateRule::ForwardOnly);
    case GameStage::Launching:
      return request_activity(DiscordActivityState::LaunchingGame, PresenceUpdateRule::ForwardOnly);
    case GameStage::Playing: return request_activity(DiscordActivityState::InGame, PresenceUpdateRule::ForwardOnly);
    // BackInLauncher and SeenEnded both ask for InLauncher and differ only in the rule the manager
    // checks against the recorded state.
    case GameStage::BackInLauncher:
      return request_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::Always);
    case GameStage::SeenEnded:
      return request_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::OnlyWhileInGame);
  }
}

void discord_shutdown() { process_manager().shutdown(); }

void set_discord_activity(documents::DiscordActivityState state) {
  request_activity(state, PresenceUpdateRule::ForwardOnly);
}

void complete_discord_preparation() {
  request_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::PreparationDone);
}

std::expected<void, storage::StorageErrorPayload> set_discord_presence_enabled(const Services& services,
                                                                                bool enabled) {
  auto save = [&services](bool on) -> std::expected<void, storage::StorageErrorPayload> {
    TRY(storage::save_discord_rich_presence_enabled(services, on));
    return {};
  };
  return process_manager().set_enabled(enabled, save);
}

}  // namespace quorvane::discord_rpc
