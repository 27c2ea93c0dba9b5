#pragma once
// The one lock of the game-side work that changes the main instance's files:
// the vanilla install, Forge, the modpack synchronisation, the reset and the
// launch's injection of personal mods. Two such runs at once would download
// the same files side by side and the later save of the validation cache
// would drop the other run's entries, so each waits for the one before it.
// The lock is taken by the command (never inside the steps it shares with
// other commands) and is process-wide.

#include <mutex>

namespace quorvane::minecraft {

// Waits until no other change of the main instance runs in this process and
// holds the lock until the returned guard goes.
[[nodiscard]] std::unique_lock<std::mutex> wait_for_instance_lock();

}  // namespace quorvane::minecraft
