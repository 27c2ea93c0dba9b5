#pragma once
// What the presence manager and the status threads tell the presence worker.

#include <cstdint>
#include <optional>
#include <variant>

#include "discord_rpc/activity_state.hpp"
#include "concurrency/channel.hpp"

namespace quorvane::discord_rpc {

namespace presence_message {
struct SetEnabled {
  bool enabled = true;
};
struct SetActivity {
  DiscordActivityState state = DiscordActivityState::OpeningLauncher;
  std::optional<std::int64_t> start;  // milliseconds since 1970
};
// Posted only by a status thread: counts packed as in ServerStatusSnapshot.
struct ServerStatus {
  bool valid = false;
  std::uint64_t counts = 0;
};
struct Clear {};
struct Shutdown {};
}  // namespace presence_message

using DiscordPresenceMessage =
    std::variant<presence_message::SetEnabled, presence_message::SetActivity, presence_message::ServerStatus,
                 presence_message::Clear, presence_message::Shutdown>;

using PresenceChannel = concurrency::Channel<DiscordPresenceMessage>;
using PresenceSender = PresenceChannel::Sender;
using PresenceReceiver = PresenceChannel::Receiver;

}  // namespace quorvane::discord_rpc
