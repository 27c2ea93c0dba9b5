#pragma once
// The server's player count as the presence shows it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "minecraft_status/server_list_ping.hpp"
#include "settings/settings.hpp"

namespace quorvane::minecraft_status {

inline constexpr std::chrono::milliseconds kStatusTimeout{3000};

// Maximum players in the high 32 bits, online players (never above the
// maximum) in the low 32 bits; counts mean something only when valid.
struct ServerStatusSnapshot {
  bool valid = false;
  std::uint64_t counts = 0;

  std::uint32_t online() const { return static_cast<std::uint32_t>(counts & 0xFFFF'FFFFu); }
  std::uint32_t maximum() const { return static_cast<std::uint32_t>(counts >> 32); }
  friend bool operator==(const ServerStatusSnapshot&, const ServerStatusSnapshot&) = default;
};

// Valid only for 1 <= maximum <= 2^31-1 and 0 <= online <= 2^31-1.
ServerStatusSnapshot snapshot_from_counts(std::int64_t online, std::int64_t maximum);

// The game server of the settings, on its status port.
StatusTarget status_target_from_settings(const settings::Settings& settings);

std::expected<ServerStatusSnapshot, std::string> ping_game_server(const StatusTarget& target,
                                                                 std::chrono::milliseconds timeout);

// One query, reduced to a snapshot (every failure is an invalid one) and handed
// to post exactly once. Logs nothing.
void refresh_server_status(const StatusTarget& target, std::chrono::milliseconds timeout,
                           const std::function<void(ServerStatusSnapshot)>& post);

}  // namespace quorvane::minecraft_status
