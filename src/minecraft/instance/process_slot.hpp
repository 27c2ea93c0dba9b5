#pragma once
// The one running game of the launcher: a process-wide slot, behind a mutex,
// that holds the game's child process while it runs (or has ended without
// anyone noticing yet). The launch fills it; the stop and the running check
// empty it; every game-side operation that changes files asks it first.

#include <any>
#include <condition_variable>
#include <cstddef>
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
  // Games taken out of the slot to be ended outside its lock (a stop's grace
  // period lasts seconds): they still run until their EndingGame is dropped.
  std::size_t ending = 0;
};

// The slot, locked for as long as the guard lives.
class LockedGameProcess {
 public:
  MinecraftProcessState& state() { return *state_; }

  // Waits, the lock let go meanwhile, until no game taken out of the slot is
  // still being ended. For the work that must not start beside a game; the
  // short commands never wait here.
  void wait_until_no_game_ending();

 private:
  friend LockedGameProcess lock_game_process_state();
  LockedGameProcess(std::unique_lock<std::mutex> lock, MinecraftProcessState& state,
                    std::condition_variable& game_ended)
      : lock_(std::move(lock)), state_(&state), game_ended_(&game_ended) {}
  std::unique_lock<std::mutex> lock_;
  MinecraftProcessState* state_;
  std::condition_variable* game_ended_;
};

LockedGameProcess lock_game_process_state();

// Without waiting: true while any process of the recorded game's process group
// runs (Java, or what it started), and while a game taken out of the slot is
// still being ended. A recorded game whose whole group has ended, or that
// cannot be asked, is dropped from the slot (a game found ended is first
// reported to its record's on_seen_ended).
bool game_process_still_running(LockedGameProcess& slot);

// A game taken out of the slot, to be ended without holding the slot's lock.
// Until it is dropped the slot counts it as running; dropping it kills what
// is left of the game's process group, drops the record, then tells the slot.
class EndingGame {
 public:
  EndingGame(EndingGame&& other) noexcept;
  EndingGame& operator=(EndingGame&&) = delete;
  ~EndingGame();

  GameProcessRecord& record() { return *record_; }

 private:
  friend std::optional<EndingGame> take_game_to_end(LockedGameProcess& slot);
  explicit EndingGame(GameProcessRecord record) : record_(std::move(record)) {}
  std::optional<GameProcessRecord> record_;
  bool counted_ = true;
};

// Takes the recorded game out of the slot (the slot is empty from here on),
// counted as ending until the EndingGame is dropped; none when the slot is empty.
std::optional<EndingGame> take_game_to_end(LockedGameProcess& slot);

}  // namespace quorvane::minecraft
