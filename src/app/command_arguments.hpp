#pragma once
// Taking one argument out of a page call and decoding it into its type. Every
// failure becomes one text that names the argument and the command, whatever
// the command's own error form.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/json/value.hpp"
#include "result/try.hpp"

namespace quorvane::app {

// The second call form of the bridge: bytes that are not a JSON document.
struct RawBytes {
  std::string bytes;
};

// What a page call carries: the argument object (any JSON value as sent) or raw bytes.
using CallBody = std::variant<json::Value, RawBytes>;

// The body of a call whose arguments arrived as JSON text. An empty text is
// the empty argument object; text that is not one JSON document is kept as raw
// bytes, so every command that wants an argument names the problem.
CallBody call_body_from_text(std::string_view args_json);

// One argument request: the command and key are the handler's own constants.
struct CommandArgument {
  std::string_view command;
  std::string_view key;
  const CallBody& body;
};

// The decoded value, or the argument error text.
template <class T>
using ArgumentResult = std::expected<T, std::string>;

// "invalid args `{key}` for command `{command}`: {reader message}".
std::string format_argument_error(std::string_view command, std::string_view key, std::string_view reader_message);

// The member of the argument object named exactly by the key (null included),
// or the reader message for a raw-bytes body or an absent key.
std::expected<const json::Value*, std::string> find_command_argument(const CommandArgument& argument);

// Decodes the argument through a JSON kind: texts ("a string"), paths
// ("path string"), booleans ("a boolean"), lists of paths ("a sequence"),
// records (object or array form, "struct Name") and closed value sets (a name
// or a one-key object, "string or map"), or a kind of the caller's.
template <class K>
auto decode_argument_with(const CommandArgument& argument)
    -> ArgumentResult<typename decltype(K::read(std::declval<const json::Value&>()))::value_type> {
  TRY_ASSIGN(value, find_command_argument(argument),
             [&](auto&& e) { return format_argument_error(argument.command, argument.key, std::move(e)); });
  TRY_ASSIGN(decoded, K::read(*value),
             [&](auto&& e) { return format_argument_error(argument.command, argument.key, std::move(e).message); });
  return decoded;
}

// The same through the type's own kind.
template <class T>
ArgumentResult<T> decode_argument(const CommandArgument& argument) {
  return decode_argument_with<json::Kind<T>>(argument);
}

// An argument that may be left out: an absent key or null is none, and that is
// no failure. Raw bytes still fail.
template <class K>
auto decode_optional_argument_with(const CommandArgument& argument)
    -> ArgumentResult<std::optional<typename decltype(K::read(std::declval<const json::Value&>()))::value_type>> {
  using T = typename decltype(K::read(std::declval<const json::Value&>()))::value_type;
  auto value = find_command_argument(argument);
  if (!value) {
    if (std::holds_alternative<RawBytes>(argument.body)) {
      return std::unexpected(format_argument_error(argument.command, argument.key, value.error()));
    }
    return std::optional<T>();
  }
  if ((*value)->is_null()) return std::optional<T>();
  TRY_ASSIGN(decoded, K::read(**value),
             [&](auto&& e) { return format_argument_error(argument.command, argument.key, std::move(e).message); });
  return std::optional<T>(std::move(decoded));
}

template <class T>
ArgumentResult<std::optional<T>> decode_optional_argument(const CommandArgument& argument) {
  return decode_optional_argument_with<json::Kind<T>>(argument);
}

}  // namespace quorvane::app
