/*
 * Reads a state from JSON, given either as a variant name with its payload or as a whole argument.
 */
#include "discord_rpc/activity_state.hpp"

namespace quorvane::discord_rpc {

json::Result<DiscordActivityState> parse_discord_activity_state(std::string_view name,
                                                                const json::Value* payload) {
  const auto& names = json::EnumNames<DiscordActivityState>::names;
  auto index = json::detail::variant_index(name, names.data(), names.size());
  if (!index) return std::unexpected(index.error());
  // The states carry no data, so a null payload counts as none.
  if (payload != nullptr && !payload->is_null()) {
    return json::fail(json::invalid_type(payload->describe(), "unit"));
  }
  // The index is a position in names, which must therefore follow the enum's declaration order.
  return static_cast<DiscordActivityState>(*index);
}

json::Result<DiscordActivityState> read_discord_activity_argument(const json::Value& argument) {
  return json::read_json_record<DiscordActivityState>(argument);
}

}  // namespace quorvane::discord_rpc
