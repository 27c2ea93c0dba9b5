/*
 * Builds an ordered list of socket paths and connects to the first one served by the current user.
 * The list is made without looking at the disk, so a path with nothing behind it is only found out
 * when the connection is tried.
 */
#include "platform/discord_ipc.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvane::platform {

std::vector<std::filesystem::path> discord_ipc_candidates() {
  std::vector<std::filesystem::path> folders;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') folders.emplace_back(value);
  }
  folders.emplace_back("/tmp");
  std::vector<std::filesystem::path> candidates;
  for (const auto& folder : folders) {
    // With both variables set this gives 30 paths, with neither 10; a TMPDIR of /tmp lists that
    // folder's ten twice.
    for (int n = 0; n < 10; ++n) candidates.push_back(folder / ("discord-ipc-" + std::to_string(n)));
  }
  return candidates;
}

std::expected<SocketStream, std::string> connect_discord_ipc(const std::vector<std::filesystem::path>& candidates,
                                                             Deadline deadline) {
  std::string last_error = "no Discord IPC socket to try";
  for (const auto& path : candidates) {
    auto stream = connect_local_socket(path, deadline);
    if (!stream) {
      last_error = stream.error();
      continue;
    }
    // The fallback folders are shared: a socket served by another user is not
    // our Discord.
    if (auto owner = stream->peer_user_id(); !owner || *owner != ::geteuid()) {
      last_error = path.string() + ": served by another user";
      // A peer whose user id cannot be read is passed over too.
      continue;
    }
    return stream;
  }
  return std::unexpected("no Discord IPC socket accepted the connection (last: " + last_error + ")");
}

}  // namespace quorvane::platform
