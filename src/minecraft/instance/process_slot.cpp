#include "minecraft/instance/process_slot.hpp"

namespace quorvane::minecraft {

LockedGameProcess lock_game_process_state() {
  static std::mutex mutex;
  static MinecraftProcessState state;
  return LockedGameProcess(std::unique_lock(mutex), state);
}

bool game_process_still_running(LockedGameProcess& slot) {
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

}  // namespace quorvane::minecraft
