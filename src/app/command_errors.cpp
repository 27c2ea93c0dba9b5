/*
 * Turns the two structured error payloads into failed replies, both through error_object once
 * their own serializer has run.
 */
#include "app/command_errors.hpp"

#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

CommandReply error_object(json::Result<json::Value>&& value) {
  // Serializing can itself fail; its message then becomes the error, so the page still gets a
  // reply.
  if (!value) return error_value_from_text(value.error().message);
  return {false, json::to_compact_json(*value)};
}

}  // namespace

CommandReply error_value_from_storage_error(storage::StorageErrorPayload&& error) {
  return error_object(storage::storage_error_to_json(std::move(error)));
}

CommandReply error_value_from_minecraft_error(minecraft::MinecraftErrorPayload&& error) {
  return error_object(minecraft::serialize_error_payload(std::move(error)));
}

}  // namespace quorvane::app
