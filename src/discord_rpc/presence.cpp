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
  deps.worker_config = [] {
    auto& holder = process_worker_config();
    std::lock_guard lock(holder.mutex);
    return holder.config;
  };
  deps.save_enabled = [](bool enabled) -> std::expected<void, storage::StorageErrorPayload> {
    TRY(storage::save_discord_rich_presence_enabled(enabled));
    return {};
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

void discord_start(bool enabled) { process_manager().start(enabled); }

void discord_set_activity(DiscordActivityState state, PresenceUpdateRule rule) {
  process_manager().set_activity(state, rule);
}

std::expected<void, storage::StorageErrorPayload> discord_set_enabled(bool enabled) {
  return process_manager().set_enabled(enabled);
}

void discord_shutdown() { process_manager().shutdown(); }

void set_discord_activity(documents::DiscordActivityState state) {
  discord_set_activity(state, PresenceUpdateRule::ForwardOnly);
}

void complete_discord_preparation() {
  discord_set_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::PreparationDone);
}

std::expected<void, storage::StorageErrorPayload> set_discord_presence_enabled(bool enabled) {
  return discord_set_enabled(enabled);
}

}  // namespace quorvane::discord_rpc
