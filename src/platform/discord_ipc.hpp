#pragma once
// Where the local Discord client listens for Rich Presence connections.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/socket_stream.hpp"

namespace quorvane::platform {

// The places tried in order: discord-ipc-0 to discord-ipc-9 in
// $XDG_RUNTIME_DIR, then in $TMPDIR, then in /tmp.
std::vector<std::filesystem::path> discord_ipc_candidates();

// Connects to the first candidate that accepts; the failure names the last
// refusal.
std::expected<SocketStream, std::string> connect_discord_ipc(const std::vector<std::filesystem::path>& candidates,
                                                             Deadline deadline);

}  // namespace quorvane::platform
