#pragma once
// The one failure of reading or writing a JSON record.

#include <cstdint>
#include <expected>
#include <string>

namespace quorvane::json {

struct JsonError {
  std::string message;     // the failure text without position
  std::uint64_t line = 0;  // from 1; 0 when the failure has no position
  std::uint64_t column = 0;

  bool has_position() const { return line != 0; }
  // "{message}" or "{message} at line {line} column {column}".
  std::string display() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using Result = std::expected<T, JsonError>;

inline std::unexpected<JsonError> fail(std::string message) {
  return std::unexpected(JsonError{std::move(message), 0, 0});
}

// The fixed failure texts of the JSON syntax itself.
namespace msg {
inline constexpr const char* kEofList = "EOF while parsing a list";
inline constexpr const char* kEofObject = "EOF while parsing an object";
inline constexpr const char* kEofString = "EOF while parsing a string";
inline constexpr const char* kEofValue = "EOF while parsing a value";
inline constexpr const char* kExpectedColon = "expected `:`";
inline constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr const char* kExpectedIdent = "expected ident";
inline constexpr const char* kExpectedValue = "expected value";
inline constexpr const char* kInvalidEscape = "invalid escape";
inline constexpr const char* kInvalidNumber = "invalid number";
inline constexpr const char* kNumberOutOfRange = "number out of range";
inline constexpr const char* kInvalidCodePoint = "invalid unicode code point";
inline constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr const char* kKeyMustBeString = "key must be a string";
inline constexpr const char* kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr const char* kTrailingComma = "trailing comma";
inline constexpr const char* kTrailingCharacters = "trailing characters";
inline constexpr const char* kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr const char* kRecursionLimit = "recursion limit exceeded";
inline constexpr const char* kPathNotUtf8 = "path contains invalid UTF-8 characters";
}  // namespace msg

// Record-level failure texts.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string unknown_variant(std::string_view variant, std::string_view expected);

// "string \"...\"" as a type error names a found text: quotes, backslashes and
// control characters escaped.
std::string describe_string(std::string_view text);

}  // namespace quorvane::json
