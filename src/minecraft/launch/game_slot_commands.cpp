#include "minecraft/launch/game_slot_commands.hpp"

#include "minecraft/instance/process_slot.hpp"

namespace quorvane::launch {

namespace {

// The signals go to the game's whole process group, which stays the game's
// while the record holds Java, even when Java itself has already ended.
void end_game(minecraft::GameProcessRecord& record) {
  (void)record.child.terminate();
  if (!record.child.wait_for_group_end(kGameStopGrace)) {
    (void)record.child.kill();
    (void)record.child.wait_for_group_end(kGameStopGrace);
  }
  if (auto ended = record.child.wait(); ended && record.on_seen_ended) record.on_seen_ended(*ended);
}

}  // namespace

minecraft::MinecraftResult<void> stop_main_instance(const Services& services) {
  {
    auto slot = minecraft::lock_game_process_state();
    std::optional<minecraft::GameProcessRecord> record = std::move(slot.state().record);
    slot.state().record.reset();
    // The game ends while the slot is held, so a launch or a running check
    // made meanwhile waits for the end.
    if (record) end_game(*record);
  }
  services.report_game_stage(GameStage::BackInLauncher);
  return {};
}

minecraft::MinecraftResult<bool> is_main_instance_running(const Services& services) {
  bool running = false;
  {
    auto slot = minecraft::lock_game_process_state();
    running = minecraft::game_process_still_running(slot);
  }
  if (!running) services.report_game_stage(GameStage::SeenEnded);
  return running;
}

}  // namespace quorvane::launch
