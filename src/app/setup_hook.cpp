/*
 * Ties the launcher's start to the presence subsystem: the hook puts presence on hold, then gives
 * the dispatcher a step that reads the stored setting, starts presence with it and requests the
 * first activity.
 */
#include "app/setup_hook.hpp"

#include "app/dispatch.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "discord_rpc/presence.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::app {
namespace {

void start_presence(const Services& services) {
  // An unreadable configuration must not stop the start: presence then starts
  // enabled, as on a first run.
  bool enabled = true;
  if (auto stored = storage::load_discord_rich_presence_enabled(services)) {
    enabled = *stored;
  } else {
    diagnostics::write_diagnostic_line("[discord-rpc] settings unavailable, using default enabled state: " +
                                       stored.error().message);
  }
  discord_rpc::discord_start(enabled);
  discord_rpc::request_activity(documents::DiscordActivityState::OpeningLauncher,
                                discord_rpc::PresenceUpdateRule::ForwardOnly);
}

}  // namespace

void run_setup_hook(Dispatcher& dispatcher) {
  // The hold comes first because the step may run on another thread and start presence before this
  // function returns.
  discord_rpc::discord_hold_until_start();
  dispatcher.run_configuration_step(start_presence);
}

void shut_down_presence() { discord_rpc::discord_shutdown(); }

}  // namespace quorvane::app
