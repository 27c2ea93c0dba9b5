#pragma once
// What the rest of the launcher calls to show the player's state in Discord.
// Every call returns at once; Discord being closed or missing never reaches
// the caller.

#include <expected>

#include "discord_rpc/activity_state.hpp"
#include "discord_rpc/worker.hpp"
#include "services/game_stage.hpp"
#include "services/services.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::discord_rpc {

// The identity, links, game server and Discord sockets of every presence
// worker started from now on. Called before the first presence request.
void discord_configure(DiscordWorkerConfig config);

// At start-up, before the stored setting is read: nothing is shown until
// discord_start has it; the states asked for meanwhile are recorded and
// shown from then on, if the setting allows.
void discord_hold_until_start();

// Stores the enabled flag and starts the presence worker. Called once at
// start-up with the stored setting, before request_activity(OpeningLauncher,
// ForwardOnly).
void discord_start(bool enabled);

// Records the state when the rule accepts it and hands it to the worker.
void request_activity(DiscordActivityState state, PresenceUpdateRule rule);

// The state a stage of the game-side work shows, under the rule that keeps a
// page's later state or a finished game from being overwritten.
void show_game_stage(GameStage stage);

// Forgets the activity, clears it from Discord and ends the worker.
void discord_shutdown();

// The page's presence commands. The page may only move the presence forward;
// the core's own flows go back.
void set_discord_activity(documents::DiscordActivityState state);
void complete_discord_preparation();
// Saves discordRichPresenceEnabled in config.json first; on failure returns the
// save's error and changes nothing, else applies the flag.
std::expected<void, storage::StorageErrorPayload> set_discord_presence_enabled(const Services& services,
                                                                                bool enabled);

}  // namespace quorvane::discord_rpc
