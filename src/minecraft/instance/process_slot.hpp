#pragma once
// The one running game of the launcher: a process-wide slot, behind a mutex,
// that holds the game's child process while it runs (or has ended without
// anyone noticing yet). The launch fills it; the stop and the running check
// empty it; every game-side operation that changes files asks it first.

#include <any>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/child_process.hpp"

namespace quorvane::minecraft {

struct GameProcessRecord {
  platform::ChildProcess child;
  // What the launch keeps alive with the game and drops with it (its argument
  // file, for one).
  std::any keep_alive;
  // Told how the game ended when the slot finds it ended (it may have been
  // told already by the process itself).
  std::function<void(const platform::ExitStatus&)> on_seen_ended;
};

struct MinecraftProcessState {
  std::optional<GameProcessRecord> record;
};

// The slot, locked for as long as the guard lives.
class LockedGameProcess {
 public:
  MinecraftProcessState& state() { return *state_; }

 private:
  friend LockedGameProcess lock_game_process_state();
  LockedGameProcess(std::unique_lock<std::mutex> lock, MinecraftProcessState& state)
      : lock_(std::move(lock)), state_(&state) {}
  std::unique_lock<std::mutex> lock_;
  MinecraftProcessState* state_;
};

LockedGameProcess lock_game_process_state();

// Without waiting: true while any process of the recorded game's process group
// runs (Java, or what it started). A game whose whole group has ended, or that
// cannot be asked, is dropped from the slot (a game found ended is first
// reported to its record's on_seen_ended).
bool game_process_still_running(LockedGameProcess& slot);

}  // namespace quorvane::minecraft
