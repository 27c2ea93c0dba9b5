/*
 * Pins down when one presence state may replace another and how a state is read from JSON. The
 * rule table and the rank test belong together: activity_rank gives the order that the
 * forward-only rule follows, while other rules look at the current state in their own way. The
 * argument tests cover read_discord_activity_argument, which takes a whole JSON value, and
 * parse_discord_activity_state, which takes a name and an optional payload. Refusals are compared
 * by their full text, so a change of wording fails here.
 */
#include <gtest/gtest.h>

#include "discord_rpc/activity_state.hpp"
#include "documents/json/value.hpp"

namespace quorvane::discord_rpc {
namespace {

using S = DiscordActivityState;
using R = PresenceUpdateRule;

struct RuleCase {
  R rule;
  S current;
  S next;
  bool accepted;
};

// ForwardOnly also accepts an equal rank, as launchingGame to launchingGame shows. PreparationDone
// lets preparingLauncher fall back to inLauncher, a step down in rank that ForwardOnly refuses,
// but not once the game is launching or running. OnlyWhileInGame depends on the current state, so
// even inLauncher to inLauncher is refused.
TEST(PresenceRules, EachRuleDecidesFromTheCurrentState) {
  const RuleCase cases[] = {
      // Forward only follows the rank, not the declaration order.
      {R::ForwardOnly, S::inGame, S::preparingLauncher, false},
      {R::ForwardOnly, S::preparingLauncher, S::inLauncher, false},
      {R::ForwardOnly, S::inLauncher, S::preparingLauncher, true},
      {R::ForwardOnly, S::openingLauncher, S::inLauncher, true},
      {R::ForwardOnly, S::launchingGame, S::launchingGame, true},
      {R::ForwardOnly, S::launchingGame, S::inGame, true},
      {R::PreparationDone, S::preparingLauncher, S::inLauncher, true},
      {R::PreparationDone, S::openingLauncher, S::inLauncher, true},
      {R::PreparationDone, S::inLauncher, S::inLauncher, true},
      {R::PreparationDone, S::launchingGame, S::inLauncher, false},
      {R::PreparationDone, S::inGame, S::inLauncher, false},
      {R::PreparationDone, S::openingLauncher, S::preparingLauncher, false},
      {R::Always, S::inGame, S::inLauncher, true},
      {R::Always, S::inGame, S::openingLauncher, true},
      {R::OnlyWhileInGame, S::inGame, S::inLauncher, true},
      {R::OnlyWhileInGame, S::launchingGame, S::inLauncher, false},
      {R::OnlyWhileInGame, S::inLauncher, S::inLauncher, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule_accepts(c.rule, c.current, c.next), c.accepted)
        << "rule " << static_cast<int>(c.rule) << " from " << static_cast<int>(c.current) << " to "
        << static_cast<int>(c.next);
  }
}

// Four strict comparisons between neighbours fix the whole order of the five states.
TEST(PresenceRules, RanksOrderThePreparationAboveTheLauncher) {
  EXPECT_LT(activity_rank(S::openingLauncher), activity_rank(S::inLauncher));
  EXPECT_LT(activity_rank(S::inLauncher), activity_rank(S::preparingLauncher));
  EXPECT_LT(activity_rank(S::preparingLauncher), activity_rank(S::launchingGame));
  EXPECT_LT(activity_rank(S::launchingGame), activity_rank(S::inGame));
}

TEST(ActivityArgument, ReadsTheTwoFormsAndRefusesEverythingElse) {
  const std::string expected_names =
      "one of `openingLauncher`, `preparingLauncher`, `inLauncher`, `launchingGame`, `inGame`";
  // An empty state marks an argument that must be refused; error is compared only then.
  struct Case {
    json::Value argument;
    std::optional<S> state;
    std::string error;
  };
  // A state is either a bare name or a map with that name as its single key and null as its
  // payload. Names are case-sensitive, so "ingame" is unknown, and a payload of true fails even
  // though its key is valid.
  const Case cases[] = {
      {json::Value("inGame"), S::inGame, ""},
      {json::Value(json::Value::Object{{"inGame", json::Value()}}), S::inGame, ""},
      {json::Value("preparingLauncher"), S::preparingLauncher, ""},
      {json::Value("ingame"), std::nullopt, "unknown variant `ingame`, expected " + expected_names},
      {json::Value(json::Number::pos(4)), std::nullopt, "invalid type: integer `4`, expected string or map"},
      {json::Value(), std::nullopt, "invalid type: null, expected string or map"},
      {json::Value(json::Value::Object{}), std::nullopt, "invalid value: map, expected map with a single key"},
      {json::Value(json::Value::Object{{"inGame", json::Value(true)}}), std::nullopt,
       "invalid type: boolean `true`, expected unit"},
  };
  for (const auto& c : cases) {
    auto state = read_discord_activity_argument(c.argument);
    if (c.state) {
      ASSERT_TRUE(state) << state.error().display();
      EXPECT_EQ(*state, *c.state);
    } else {
      ASSERT_FALSE(state);
      EXPECT_EQ(state.error().display(), c.error);
    }
  }
}

TEST(ActivityArgument, ParsesANameWithItsPayload) {
  EXPECT_EQ(parse_discord_activity_state("launchingGame").value(), S::launchingGame);
  // A default-constructed value is JSON null, which is accepted just like passing no payload.
  json::Value null_payload;
  EXPECT_EQ(parse_discord_activity_state("inLauncher", &null_payload).value(), S::inLauncher);
  json::Value text_payload("x");
  EXPECT_EQ(parse_discord_activity_state("inLauncher", &text_payload).error().message,
            "invalid type: string \"x\", expected unit");
}

}  // namespace
}  // namespace quorvane::discord_rpc
