#pragma once
// The one reply of a page call, as compact JSON text: the success value, or the
// error value (a JSON string for a text error, an object for the two error
// records).

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "documents/json/record.hpp"

namespace quorvane::app {

struct CommandReply {
  bool ok = false;
  std::string json;  // compact JSON of the value (ok) or of the error value
  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// A text error: the text unchanged, as a JSON string.
CommandReply error_value_from_text(std::string_view text);

// The reply of an operation that gives nothing back.
inline CommandReply null_reply() { return {true, "null"}; }

// Compact text already written by a record's own writer; a writer failure
// becomes "JSON error: {}".
CommandReply encode_written_reply(json::Result<std::string>&& written);

// Any value the JSON engine can write (a record, an optional record, a text, a
// boolean) as compact JSON.
template <class T>
CommandReply encode_reply_value(const T& value) {
  return encode_written_reply(json::write_json_compact(value));
}

}  // namespace quorvane::app
