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

// Any value the JSON engine can write (a record, an optional record, a text, a
// boolean) as compact JSON; a writer failure becomes "JSON error: {}".
template <class T>
CommandReply encode_reply_value(const T& value) {
  auto text = json::write_json_compact(value);
  if (!text) return error_value_from_text("JSON error: " + text.error().message);
  return {true, std::move(*text)};
}

}  // namespace quorvane::app
