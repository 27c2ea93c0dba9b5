/*
 * Sorts a call's text into JSON or raw bytes, then finds single arguments in it by key. Failures
 * here are plain reader messages; the decoding templates wrap them with format_argument_error.
 */
#include "app/command_arguments.hpp"

#include <fmt/format.h>

namespace quorvane::app {

CallBody call_body_from_text(std::string_view args_json) {
  if (args_json.empty()) return json::Value(json::Value::Object{});
  auto value = json::parse_json(args_json, true);
  if (!value) return RawBytes{std::string(args_json)};
  return std::move(*value);
}

std::string format_argument_error(std::string_view command, std::string_view key, std::string_view reader_message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reader_message);
}

std::expected<const json::Value*, std::string> find_command_argument(const CommandArgument& argument) {
  if (std::holds_alternative<RawBytes>(argument.body)) {
    return std::unexpected(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                       argument.command, argument.key));
  }
  const auto& body = std::get<json::Value>(argument.body);
  if (const auto* object = body.as_object()) {
    auto member = object->find(std::string(argument.key));
    // Points into the caller's body rather than a copy, so it is valid only while that body lives
    // unchanged.
    if (member != object->end()) return &member->second;
  }
  // JSON that is not an object, such as an array, also ends here as a missing key.
  return std::unexpected(fmt::format("command {} missing required key {}", argument.command, argument.key));
}

}  // namespace quorvane::app
