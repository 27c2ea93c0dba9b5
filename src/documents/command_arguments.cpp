/*
 * Reads the activity and reset options from parsed JSON; an activity given as text or as a one-key
 * object ends in the same name lookup.
 */
#include "documents/command_arguments.hpp"

#include "result/try.hpp"

namespace quorvane::documents {

json::Result<DiscordActivityState> parse_discord_activity_state(std::string_view name, const json::Value* value) {
  const auto& names = json::EnumNames<DiscordActivityState>::names;
  TRY_ASSIGN(index, json::detail::variant_index(name, names.data(), names.size()));
  // The name is looked up first, so an unknown name is reported before a bad value. {"inGame":
  // null} passes, {"inGame": 1} fails.
  if (value && !value->is_null()) return json::fail(json::invalid_type(value->describe(), "unit"));
  return static_cast<DiscordActivityState>(index);
}

json::Result<DiscordActivityState> read_discord_activity_state(const json::Value& activity) {
  if (auto name = activity.as_string()) return parse_discord_activity_state(*name);
  if (auto object = activity.as_object()) {
    // This also rejects an empty object, so begin() below has an entry to point to.
    if (object->size() != 1) return json::fail(json::invalid_value("map", "map with a single key"));
    const auto& [name, value] = *object->begin();
    return parse_discord_activity_state(name, &value);
  }
  return json::fail(json::invalid_type(activity.describe(), "string or map"));
}

json::Result<std::optional<MainInstanceResetOptions>> read_main_instance_reset_options(
    const json::Value* options) {
  // None is a success here, kept apart from options that were given but fail to read.
  if (!options || options->is_null()) return std::optional<MainInstanceResetOptions>();
  TRY_ASSIGN(read, json::read_json_record<MainInstanceResetOptions>(*options));
  return std::optional<MainInstanceResetOptions>(std::move(read));
}

}  // namespace quorvane::documents
