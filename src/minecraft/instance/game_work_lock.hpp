#pragma once
// Game-side work that changes the main instance's files (the vanilla and Forge
// installs, the modpack synchronisation, the reset, the launch's copy of the
// personal mods) runs one at a time: each takes this process-wide lock,
// waiting for the one before. On Linux a running game does not lock its files,
// so the work is refused while the game runs.

#include <expected>
#include <mutex>

#include "errors/minecraft_error.hpp"

namespace quorvane::minecraft {

class GameWorkLock {
 public:
  explicit GameWorkLock(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}

 private:
  std::unique_lock<std::mutex> lock_;
};

// Waits for the game-side work before it and for a game being stopped to
// end, then checks that no game runs.
std::expected<GameWorkLock, MinecraftErrorPayload> begin_game_side_work();

// The same wait without the check, for the launch, which checks the game slot
// itself when it starts the game.
GameWorkLock wait_for_game_side_work();

// "Une instance de Minecraft est deja en cours d'execution. …"
MinecraftErrorPayload main_instance_already_running_error();

}  // namespace quorvane::minecraft
