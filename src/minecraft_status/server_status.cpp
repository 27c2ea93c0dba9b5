/*
 * Reduces a ping to the packed snapshot. refresh_server_status calls ping_game_server, which
 * passes the counts it gets to snapshot_from_counts; failed queries, missing counts and counts out
 * of range all end as the default, invalid snapshot.
 */
#include "minecraft_status/server_status.hpp"

#include <exception>

#include "result/try.hpp"

namespace quorvane::minecraft_status {

ServerStatusSnapshot snapshot_from_counts(std::int64_t online, std::int64_t maximum) {
  constexpr std::int64_t kLimit = 2147483647;
  if (maximum < 1 || maximum > kLimit || online < 0 || online > kLimit) return {};
  // 120 online of 100 is stored as 100. The range check above ensures each count fits its 32-bit
  // half.
  const auto shown = static_cast<std::uint64_t>(std::min(online, maximum));
  return {true, (static_cast<std::uint64_t>(maximum) << 32) | shown};
}

StatusTarget status_target_from_settings(const settings::Settings& settings) {
  return {settings.server_host, settings.status_port};
}

std::expected<ServerStatusSnapshot, std::string> ping_game_server(const StatusTarget& target,
                                                                 std::chrono::milliseconds timeout) {
  TRY_ASSIGN(answer, query_java_status(target, timeout));
  if (!answer.players) return ServerStatusSnapshot{};
  return snapshot_from_counts(answer.players->online, answer.players->max);
}

void refresh_server_status(const StatusTarget& target, std::chrono::milliseconds timeout,
                           const std::function<void(ServerStatusSnapshot)>& post) {
  ServerStatusSnapshot snapshot;
  try {
    if (auto pinged = ping_game_server(target, timeout)) snapshot = *pinged;
  } catch (...) {
    // Whatever went wrong, the worker must still learn that the query is over.
  }
  // Outside the try, so an exception thrown by post itself is not swallowed and cannot lead to a
  // second call.
  post(snapshot);
}

}  // namespace quorvane::minecraft_status
