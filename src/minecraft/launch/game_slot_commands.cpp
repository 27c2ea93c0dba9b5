#include "minecraft/launch/game_slot_commands.hpp"

#include <thread>

#include "discord_rpc/presence.hpp"
#include "minecraft/instance/process_slot.hpp"

namespace quorvane::launch {

using documents::DiscordActivityState;
using discord_rpc::PresenceUpdateRule;
using namespace std::chrono_literals;

namespace {

// Polls rather than blocks, so the wait has an end.
std::optional<platform::ExitStatus> wait_for_end(const platform::ChildProcess& child,
                                                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto ended = child.try_wait();
    if (!ended) return std::nullopt;  // cannot be asked: nothing left to wait for
    if (*ended) return *ended;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void end_game(minecraft::GameProcessRecord& record) {
  (void)record.child.terminate();
  std::optional<platform::ExitStatus> ended = wait_for_end(record.child, kGameStopGrace);
  if (!ended) {
    (void)record.child.kill();
    if (auto killed = record.child.wait()) ended = *killed;
  }
  if (ended && record.on_seen_ended) record.on_seen_ended(*ended);
}

}  // namespace

minecraft::MinecraftResult<void> stop_main_instance() {
  {
    auto slot = minecraft::lock_game_process_state();
    std::optional<minecraft::GameProcessRecord> record = std::move(slot.state().record);
    slot.state().record.reset();
    // The game ends while the slot is held, so a launch or a running check
    // made meanwhile waits for the end.
    if (record) end_game(*record);
  }
  discord_rpc::discord_set_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::Always);
  return {};
}

minecraft::MinecraftResult<bool> is_main_instance_running() {
  bool running = false;
  {
    auto slot = minecraft::lock_game_process_state();
    running = minecraft::game_process_still_running(slot);
  }
  if (!running) {
    discord_rpc::discord_set_activity(DiscordActivityState::InLauncher, PresenceUpdateRule::OnlyWhileInGame);
  }
  return running;
}

}  // namespace quorvane::launch
