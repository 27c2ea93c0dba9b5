#pragma once
// Emptying the main instance's game folder for a reset, except the entries
// the player keeps. It trusts nothing about the folder: the folder must be the
// folder "game" of the main instance once the links in its parents are
// resolved, must not be a link itself, and every entry is inspected and
// deleted through the open folder, never following a link (a link is refused)
// and never entering another file system.

#include <string>
#include <vector>

#include "documents/command_arguments.hpp"
#include "errors/minecraft_error.hpp"
#include "storage/layout.hpp"

namespace quorvane::launch {

struct GameDirectoryReset {
  std::vector<std::string> preserved;  // entry names, ascending byte order
  std::vector<std::string> deleted;
};

// Stops at the first problem with `instanceStateInvalid`; what was deleted
// before it stays deleted.
minecraft::MinecraftResult<GameDirectoryReset> reset_game_directory(
    const storage::LauncherPaths& paths, const documents::MainInstanceResetOptions& options);

}  // namespace quorvane::launch
