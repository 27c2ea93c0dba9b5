#pragma once
// What the player is doing, as the presence shows it, and the rules under which
// a requested state replaces the current one.

#include <array>
#include <cstdint>
#include <string_view>

#include "documents/json/error.hpp"
#include "documents/json/record.hpp"
#include "documents/json/value.hpp"

namespace quorvane::discord_rpc {

// Declaration order is the variant number of the JSON form; it is not the rank.
enum class DiscordActivityState {
  openingLauncher,
  preparingLauncher,
  inLauncher,
  launchingGame,
  inGame,
};

enum class PresenceUpdateRule {
  ForwardOnly = 0,      // rank(new) >= rank(current)
  PreparationDone = 1,  // only inLauncher, and only from openingLauncher, preparingLauncher or inLauncher
  Always = 2,
  OnlyWhileInGame = 3,  // only while the current state is inGame
};

// Forward-only order: openingLauncher < inLauncher < preparingLauncher <
// launchingGame < inGame.
constexpr int activity_rank(DiscordActivityState state) {
  switch (state) {
    case DiscordActivityState::openingLauncher: return 0;
    case DiscordActivityState::inLauncher: return 1;
    case DiscordActivityState::preparingLauncher: return 2;
    case DiscordActivityState::launchingGame: return 3;
    case DiscordActivityState::inGame: return 4;
  }
  return 0;
}

// Whether `next` replaces `current` under `rule`.
constexpr bool rule_accepts(PresenceUpdateRule rule, DiscordActivityState current, DiscordActivityState next) {
  switch (rule) {
    case PresenceUpdateRule::ForwardOnly: return activity_rank(next) >= activity_rank(current);
    case PresenceUpdateRule::PreparationDone:
      return next == DiscordActivityState::inLauncher &&
             static_cast<int>(current) < static_cast<int>(DiscordActivityState::launchingGame);
    case PresenceUpdateRule::Always: return true;
    case PresenceUpdateRule::OnlyWhileInGame: return current == DiscordActivityState::inGame;
  }
  return false;
}

// The variant named `name` (matched byte for byte); `payload`, when the name came
// as the key of a one-key object, must be null.
json::Result<DiscordActivityState> parse_discord_activity_state(std::string_view name,
                                                                const json::Value* payload = nullptr);

// The `activity` argument of set_discord_activity: a state name, or a one-key
// object {"name": null}.
json::Result<DiscordActivityState> read_discord_activity_argument(const json::Value& argument);

}  // namespace quorvane::discord_rpc

namespace quorvane::json {
template <>
struct EnumNames<discord_rpc::DiscordActivityState> {
  static constexpr std::array names{
      std::string_view("openingLauncher"), std::string_view("preparingLauncher"), std::string_view("inLauncher"),
      std::string_view("launchingGame"),   std::string_view("inGame"),
  };
};
}  // namespace quorvane::json
