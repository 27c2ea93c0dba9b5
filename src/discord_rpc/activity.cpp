/*
 * Maps a state to the activity shown for it: a fixed line of text per state, the same logo and two
 * buttons throughout, and the start time and player count where they apply.
 */
#include "discord_rpc/activity.hpp"

namespace quorvane::discord_rpc {

std::string_view activity_details(DiscordActivityState state) {
  switch (state) {
    case DiscordActivityState::OpeningLauncher: return "Ouverture du launcher";
    case DiscordActivityState::PreparingLauncher: return "Préparation du launcher";
    case DiscordActivityState::InLauncher: return "Dans le launcher";
    case DiscordActivityState::LaunchingGame: return "Lancement de Quorvane RP";
    case DiscordActivityState::InGame: return "En jeu sur Quorvane RP";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

DiscordActivity build_discord_activity(DiscordActivityState state, std::optional<std::int64_t> start,
                                       std::optional<PartySize> party, const PresenceLinks& links) {
  DiscordActivity activity;
  activity.details = std::string(activity_details(state));
  if (start) activity.timestamps = ActivityTimestamps{*start};
  activity.assets = {"quorvane_logo", "Quorvane Launcher"};
  activity.buttons = {{"Serveur Discord", links.invite_url}, {"Site web", links.website_url}};
  // A party given for another state is dropped, so callers need not clear the count when the game
  // ends.
  if (party && state == DiscordActivityState::InGame) activity.party = ActivityParty{{party->online, party->maximum}};
  return activity;
}

}  // namespace quorvane::discord_rpc
