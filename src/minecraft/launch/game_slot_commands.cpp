#include "minecraft/launch/game_slot_commands.hpp"

#include <optional>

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

concurrency::Deferred<minecraft::MinecraftResult<void>> begin_stop_main_instance(const Services& services) {
  std::optional<minecraft::EndingGame> ending = [] {
    auto slot = minecraft::lock_game_process_state();
    return minecraft::take_game_to_end(slot);
  }();
  return [&services, ending = std::move(ending)]() mutable -> minecraft::MinecraftResult<void> {
    if (ending) {
      end_game(ending->record());
      ending.reset();
    }
    {
      // So that every stop's reply means no game is left running.
      auto slot = minecraft::lock_game_process_state();
      slot.wait_until_no_game_ending();
    }
    services.report_game_stage(GameStage::BackInLauncher);
    return {};
  };
}

minecraft::MinecraftResult<void> stop_main_instance(const Services& services) {
  return begin_stop_main_instance(services)();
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
