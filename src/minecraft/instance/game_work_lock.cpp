/*
 * Serialises game-side work through one process-wide mutex, handed out as a GameWorkLock that
 * releases it when dropped, and can refuse the work while a game runs.
 */
#include "minecraft/instance/game_work_lock.hpp"

#include "minecraft/instance/process_slot.hpp"

namespace quorvane::minecraft {
namespace {

std::mutex& game_work_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

MinecraftErrorPayload main_instance_already_running_error() {
  return {MinecraftErrorCode::mainInstanceAlreadyRunning,
          "Une instance de Minecraft est deja en cours d'execution. Veuillez la fermer avant d'en lancer une "
          "nouvelle."};
}

GameWorkLock wait_for_game_side_work() { return GameWorkLock(std::unique_lock(game_work_mutex())); }

std::expected<GameWorkLock, MinecraftErrorPayload> begin_game_side_work() {
  // The work lock is taken before the slot, so waiting for earlier work never holds up users of
  // the slot. A refusal drops both.
  GameWorkLock work = wait_for_game_side_work();
  auto slot = lock_game_process_state();
  // A game being stopped still holds its files: the work starts once it has ended.
  slot.wait_until_no_game_ending();
  if (game_process_still_running(slot)) return std::unexpected(main_instance_already_running_error());
  return work;
}

}  // namespace quorvane::minecraft
