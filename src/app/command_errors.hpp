#pragma once
// The error values of the command forms and the one step from an operation's
// result to the call's reply.

#include <expected>
#include <string>
#include <type_traits>

#include "app/command_reply.hpp"
#include "app/command_table.hpp"
#include "errors/minecraft_error.hpp"
#include "storage/storage_error.hpp"

namespace quorvane::app {

// The error objects, members in byte order of their keys. When one cannot be
// made into a JSON value, the reply is that failure's text as a JSON string.
CommandReply error_value_from_storage_error(storage::StorageErrorPayload&& error);
CommandReply error_value_from_minecraft_error(minecraft::MinecraftErrorPayload&& error);

inline CommandReply error_reply(std::string&& text) { return error_value_from_text(text); }
inline CommandReply error_reply(storage::StorageErrorPayload&& error) {
  return error_value_from_storage_error(std::move(error));
}
inline CommandReply error_reply(minecraft::MinecraftErrorPayload&& error) {
  return error_value_from_minecraft_error(std::move(error));
}

// An operation's result as the reply: null for nothing, the value as compact
// JSON, or the error in the command's form.
template <class T, class E>
CommandReply reply_from(std::expected<T, E>&& outcome) {
  if (!outcome) return error_reply(std::move(outcome.error()));
  if constexpr (std::is_void_v<T>) {
    return null_reply();
  } else {
    return encode_reply_value(*outcome);
  }
}

}  // namespace quorvane::app
