/*
 * Pins down which presence changes are accepted, given a rule, the current state and the state
 * asked for. A table of cases goes through `rule_accepts` one row at a time. A second test fixes
 * the order given by `activity_rank`, which the forward-only rows rest on.
 */
#include <gtest/gtest.h>

#include "discord_rpc/activity_state.hpp"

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

TEST(PresenceRules, EachRuleDecidesFromTheCurrentState) {
  const RuleCase cases[] = {
      // Forward only follows the rank, not the declaration order.
      {R::ForwardOnly, S::InGame, S::PreparingLauncher, false},
      {R::ForwardOnly, S::PreparingLauncher, S::InLauncher, false},
      {R::ForwardOnly, S::InLauncher, S::PreparingLauncher, true},
      {R::ForwardOnly, S::OpeningLauncher, S::InLauncher, true},
      {R::ForwardOnly, S::LaunchingGame, S::LaunchingGame, true},
      {R::ForwardOnly, S::LaunchingGame, S::InGame, true},
      {R::PreparationDone, S::PreparingLauncher, S::InLauncher, true},
      {R::PreparationDone, S::OpeningLauncher, S::InLauncher, true},
      {R::PreparationDone, S::InLauncher, S::InLauncher, true},
      {R::PreparationDone, S::LaunchingGame, S::InLauncher, false},
      {R::PreparationDone, S::InGame, S::InLauncher, false},
      {R::PreparationDone, S::OpeningLauncher, S::PreparingLauncher, false},
      {R::Always, S::InGame, S::InLauncher, true},
      {R::Always, S::InGame, S::OpeningLauncher, true},
      {R::OnlyWhileInGame, S::InGame, S::InLauncher, true},
      {R::OnlyWhileInGame, S::LaunchingGame, S::InLauncher, false},
      {R::OnlyWhileInGame, S::InLauncher, S::InLauncher, false},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ carries on after a mismatch, so one run reports each wrong row, with its enums
    // printed as numbers.
    EXPECT_EQ(rule_accepts(c.rule, c.current, c.next), c.accepted)
        << "rule " << static_cast<int>(c.rule) << " from " << static_cast<int>(c.current) << " to "
        << static_cast<int>(c.next);
  }
}

// Comparing neighbours fixes the whole order. InLauncher ranks below PreparingLauncher, which is
// why a forward-only move from PreparingLauncher to InLauncher is refused while the opposite move
// is taken.
TEST(PresenceRules, RanksOrderThePreparationAboveTheLauncher) {
  EXPECT_LT(activity_rank(S::OpeningLauncher), activity_rank(S::InLauncher));
  EXPECT_LT(activity_rank(S::InLauncher), activity_rank(S::PreparingLauncher));
  EXPECT_LT(activity_rank(S::PreparingLauncher), activity_rank(S::LaunchingGame));
  EXPECT_LT(activity_rank(S::LaunchingGame), activity_rank(S::InGame));
}

}  // namespace
}  // namespace quorvane::discord_rpc
