#pragma once
// What the player is doing, as the presence shows it, and the rules under which
// a requested state replaces the current one.

#include "documents/command_arguments.hpp"

namespace quorvane::discord_rpc {

// Declaration order is the variant number of the page's JSON texts
// ("openingLauncher" ... "inGame"); it is not the rank.
using documents::DiscordActivityState;

enum class PresenceUpdateRule {
  ForwardOnly = 0,      // rank(new) >= rank(current)
  PreparationDone = 1,  // only InLauncher, and only from OpeningLauncher, PreparingLauncher or InLauncher
  Always = 2,
  OnlyWhileInGame = 3,  // only while the current state is InGame
};

// Forward-only order: OpeningLauncher < InLauncher < PreparingLauncher <
// LaunchingGame < InGame.
constexpr int activity_rank(DiscordActivityState state) {
  switch (state) {
    case DiscordActivityState::OpeningLauncher: return 0;
    case DiscordActivityState::InLauncher: return 1;
    case DiscordActivityState::PreparingLauncher: return 2;
    case DiscordActivityState::LaunchingGame: return 3;
    case DiscordActivityState::InGame: return 4;
  }
  return 0;
}

// Whether `next` replaces `current` under `rule`.
constexpr bool rule_accepts(PresenceUpdateRule rule, DiscordActivityState current, DiscordActivityState next) {
  switch (rule) {
    case PresenceUpdateRule::ForwardOnly: return activity_rank(next) >= activity_rank(current);
    case PresenceUpdateRule::PreparationDone:
      return next == DiscordActivityState::InLauncher &&
             static_cast<int>(current) < static_cast<int>(DiscordActivityState::LaunchingGame);
    case PresenceUpdateRule::Always: return true;
    case PresenceUpdateRule::OnlyWhileInGame: return current == DiscordActivityState::InGame;
  }
  return false;
}

}  // namespace quorvane::discord_rpc
