/*
 * Builds the wording that the JSON readers put into their errors. The message helpers only format
 * text; a position is kept apart in JsonError and joined on by display(). Because of that, a
 * helper can be called where no reader position is known.
 */
#include "documents/json/error.hpp"

#include <fmt/format.h>

namespace quorvane::json {

std::string JsonError::display() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}
std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}
// The expected text is inserted as it comes, without backticks, because variant_index has already
// quoted each name in it.
std::string unknown_variant(std::string_view variant, std::string_view expected) {
  return fmt::format("unknown variant `{}`, expected {}", variant, expected);
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  // Unsigned bytes keep UTF-8 sequences intact: 0x80 and above pass the control test below and are
  // copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace quorvane::json
