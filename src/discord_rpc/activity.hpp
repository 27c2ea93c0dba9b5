/*
 * Holds the activity as plain structs shaped like the JSON sent to Discord, with Record
 * specializations beside them that tie each member to its key. A state, an optional start time, an
 * optional player count and the links go in, and a filled DiscordActivity comes out, ready for the
 * JSON code to write. A new member therefore needs an entry in its Record as well as in the
 * struct.
 */
#pragma once
// The Rich Presence activity shown for each state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discord_rpc/activity_state.hpp"
#include "documents/json/record.hpp"

namespace quorvane::discord_rpc {

struct ActivityTimestamps {
  std::int64_t start = 0;  // milliseconds since 1970
};

struct ActivityAssets {
  std::string large_image;
  std::string large_text;
};

struct ActivityButton {
  std::string label;
  std::string url;
};

struct ActivityParty {
  // Sent as a JSON array, so position carries the meaning: 12 players of 100 is [12, 100].
  std::vector<std::uint32_t> size;  // [online, maximum]
};

struct DiscordActivity {
  std::string details;
  // Empty when the caller gave no start time.
  std::optional<ActivityTimestamps> timestamps;
  ActivityAssets assets;
  std::vector<ActivityButton> buttons;
  std::optional<ActivityParty> party;
};

// The server's own links shown as the two buttons.
struct PresenceLinks {
  std::string invite_url;
  std::string website_url;
};

// The player count as callers give it; ActivityParty is the shape it is sent in.
struct PartySize {
  std::uint32_t online = 0;
  std::uint32_t maximum = 0;
};

// Returns a view of a string literal, so it stays valid after the call; empty for a value outside
// the enum.
std::string_view activity_details(DiscordActivityState state);

// The activity for a state; `party` is shown only in game.
DiscordActivity build_discord_activity(DiscordActivityState state, std::optional<std::int64_t> start,
                                       std::optional<PartySize> party, const PresenceLinks& links);

}  // namespace quorvane::discord_rpc

namespace quorvane::json {

// The keys are spelled out apart from the member names, so renaming a member leaves the JSON as it
// was.
template <>
struct Record<discord_rpc::ActivityTimestamps> {
  static constexpr std::string_view name = "ActivityTimestamps";
  static constexpr auto fields = std::tuple{field("start", &discord_rpc::ActivityTimestamps::start)};
};

template <>
struct Record<discord_rpc::ActivityAssets> {
  static constexpr std::string_view name = "ActivityAssets";
  static constexpr auto fields = std::tuple{
      field("large_image", &discord_rpc::ActivityAssets::large_image),
      field("large_text", &discord_rpc::ActivityAssets::large_text),
  };
};

template <>
struct Record<discord_rpc::ActivityButton> {
  static constexpr std::string_view name = "ActivityButton";
  static constexpr auto fields = std::tuple{
      field("label", &discord_rpc::ActivityButton::label),
      field("url", &discord_rpc::ActivityButton::url),
  };
};

template <>
struct Record<discord_rpc::ActivityParty> {
  static constexpr std::string_view name = "ActivityParty";
  static constexpr auto fields = std::tuple{field("size", &discord_rpc::ActivityParty::size)};
};

// The two optional members are marked to be left out when empty, so an activity outside the game
// has no party key.
template <>
struct Record<discord_rpc::DiscordActivity> {
  static constexpr std::string_view name = "DiscordActivity";
  static constexpr auto fields = std::tuple{
      field("details", &discord_rpc::DiscordActivity::details),
      field("timestamps", &discord_rpc::DiscordActivity::timestamps, Presence::Optional, Written::OmitWhenAbsent),
      field("assets", &discord_rpc::DiscordActivity::assets),
      field("buttons", &discord_rpc::DiscordActivity::buttons),
      field("party", &discord_rpc::DiscordActivity::party, Presence::Optional, Written::OmitWhenAbsent),
  };
};

}  // namespace quorvane::json
