#pragma once
// The moments of the game-side work that the launcher shows to the outside
// (the presence): the installs and the launch report them without knowing who
// listens.

namespace quorvane {

enum class GameStage {
  Preparing,       // an install or a reset begins
  Launching,       // the launch preparation begins
  Playing,         // the game has started
  BackInLauncher,  // the launch failed or the game was stopped
  SeenEnded,       // a running check found the game ended on its own
};

}  // namespace quorvane
