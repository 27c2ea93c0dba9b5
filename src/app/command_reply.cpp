/*
 * Builds replies from text: errors are escaped into a JSON string, while text a writer already
 * produced passes through unchanged unless writing failed.
 */
#include "app/command_reply.hpp"

#include "documents/json/writer.hpp"

namespace quorvane::app {

CommandReply error_value_from_text(std::string_view text) {
  std::string out;
  json::append_escaped(out, text);
  return {false, std::move(out)};
}

CommandReply encode_written_reply(json::Result<std::string>&& written) {
  if (!written) return error_value_from_text("JSON error: " + written.error().message);
  return {true, std::move(*written)};
}

}  // namespace quorvane::app
