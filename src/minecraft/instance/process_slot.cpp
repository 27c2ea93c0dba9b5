#include "minecraft/instance/process_slot.hpp"

#include <utility>

namespace quorvane::minecraft {

namespace {

struct Slot {
  std::mutex mutex;
  std::condition_variable game_ended;
  MinecraftProcessState state;
};

Slot& slot_instance() {
  static Slot slot;
  return slot;
}

}  // namespace

LockedGameProcess lock_game_process_state() {
  Slot& slot = slot_instance();
  return LockedGameProcess(std::unique_lock(slot.mutex), slot.state, slot.game_ended);
}

void LockedGameProcess::wait_until_no_game_ending() {
  game_ended_->wait(lock_, [this] { return state_->ending == 0; });
}

bool game_process_still_running(LockedGameProcess& slot) {
  if (slot.state().ending > 0) return true;
  auto& record = slot.state().record;
  if (!record) return false;
  auto ended = record->child.try_wait();
  // The game is its process group: Java may have ended while a process it
  // started still runs the game.
  if (ended && (!*ended || record->child.group_running())) return true;
  if (ended && record->on_seen_ended) record->on_seen_ended(**ended);
  record.reset();
  return false;
}

std::optional<EndingGame> take_game_to_end(LockedGameProcess& slot) {
  auto& record = slot.state().record;
  if (!record) return std::nullopt;
  EndingGame ending(std::move(*record));
  record.reset();
  ++slot.state().ending;
  return ending;
}

EndingGame::EndingGame(EndingGame&& other) noexcept
    : record_(std::move(other.record_)), counted_(std::exchange(other.counted_, false)) {
  other.record_.reset();
}

EndingGame::~EndingGame() {
  if (!counted_) return;
  // The record goes first, outside the lock: its process is reaped and its
  // output readers joined before anyone is told the game has ended. Its group
  // is killed before that, while Java is not reaped and the group is still the
  // game's: a game dropped without its stop may live on in what Java started.
  if (record_) (void)record_->child.kill();
  record_.reset();
  Slot& slot = slot_instance();
  {
    std::lock_guard lock(slot.mutex);
    --slot.state.ending;
  }
  slot.game_ended.notify_all();
}

}  // namespace quorvane::minecraft
