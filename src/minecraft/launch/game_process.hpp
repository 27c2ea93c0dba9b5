#pragma once
// Starting the game from a launch specification: one game at a time through
// the process slot, Java in its own session (closing the terminal that
// started the launcher never ends the game) with its arguments in an argument
// file, its output relayed line by line with secrets masked, and, in debug
// mode, a log file followed in a terminal window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "documents/command_replies.hpp"
#include "minecraft/launch/launch_spec.hpp"

namespace quorvane::launch {

struct GameProcessOptions {
  // The user's temporary folder, where debug logs go.
  std::filesystem::path user_temp_dir;
  // Milliseconds since 1970 of the start, naming the debug log.
  std::uint64_t started_at_millis = 0;
  // A game that ends this soon after its start did not launch: its exit code
  // and last error lines are reported as a failure.
  std::chrono::milliseconds early_exit_window{1500};
  // Called once the game is recorded in the slot, before the early-exit
  // watch: what the caller held for the start can be let go then.
  std::function<void()> on_recorded;
};

// The options of a real launch: the host's temporary folder and the services' clock.
GameProcessOptions game_process_options(const Services& services);

// Starts the game and records it in the slot. Fails with
// `mainInstanceAlreadyRunning` while a game runs, `gameLaunchFailed` when Java
// cannot start, when the debug log cannot be prepared, or when the game's
// process group ends within the early-exit window. The slot is held only
// until the game is recorded: the stop and the running check answer during
// the watch.
MinecraftResult<documents::LaunchResult> start_game_process(const LaunchSpec& spec, const GameProcessOptions& options);

}  // namespace quorvane::launch
