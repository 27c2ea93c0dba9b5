#pragma once
// A cursor over one JSON document. Record readers drive it token by token, so
// every failure carries the exact text and position a reader of this format
// reports: failures found at a character count that character (peek_error),
// failures decided after something was read are placed just after it (error).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/json/error.hpp"
#include "documents/json/number.hpp"

namespace quorvane::json {

class TextReader {
 public:
  // check_utf8: the document was handed over as raw bytes, so strings must be
  // checked for UTF-8 ("invalid unicode code point").
  explicit TextReader(std::string_view document, bool check_utf8 = false)
      : doc_(document), check_utf8_(check_utf8) {}

  static constexpr int kMaxDepth = 128;  // 127 levels are read

  // Skips whitespace (blank, tab, LF, CR) and peeks at the next byte.
  std::optional<unsigned char> peek_ws() {
    while (pos_ < doc_.size()) {
      unsigned char c = static_cast<unsigned char>(doc_[pos_]);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++pos_;
    }
    return std::nullopt;
  }
  std::optional<unsigned char> peek() const {
    if (pos_ < doc_.size()) return static_cast<unsigned char>(doc_[pos_]);
    return std::nullopt;
  }
  unsigned char peek_or_null() const { return pos_ < doc_.size() ? static_cast<unsigned char>(doc_[pos_]) : 0; }
  void eat() { ++pos_; }
  std::optional<unsigned char> next() {
    if (pos_ < doc_.size()) return static_cast<unsigned char>(doc_[pos_++]);
    return std::nullopt;
  }
  std::size_t offset() const { return pos_; }
  // The document bytes between two offsets (a value already read, to be read again).
  std::string_view slice(std::size_t begin, std::size_t end) const { return doc_.substr(begin, end - begin); }

  // Failure at the consumed position, or counting the byte being looked at.
  JsonError error(std::string message) const { return at(std::move(message), pos_); }
  JsonError peek_error(std::string message) const {
    return at(std::move(message), pos_ + 1 < doc_.size() ? pos_ + 1 : doc_.size());
  }
  // Stamps the consumed position on a failure that has none yet.
  JsonError fix(JsonError e) const {
    if (!e.has_position()) e = error(std::move(e.message));
    return e;
  }

  // Nesting: enter() before descending into an array or object (the bracket not
  // yet eaten), leave() after it closed.
  bool enter() { return --remaining_depth_ > 0; }
  void leave() { ++remaining_depth_; }
  JsonError recursion_error() const { return peek_error(msg::kRecursionLimit); }

  // Reads the rest of a string whose opening quote was eaten.
  Result<std::string> parse_string();
  // Reads the rest of a number; the sign was eaten when positive is false.
  Result<Number> parse_number(bool positive);
  // Checks the rest of "rue", "alse" or "ull".
  Result<void> parse_ident(std::string_view rest);
  // Skips one well-formed value without counting nesting (iterative, so any depth).
  Result<void> ignore_value();
  // The type error for the value at the cursor: reads a scalar to name it.
  JsonError peek_invalid_type(std::string_view expected);

  // Array and object walking. `first` starts true for each container.
  // next_element: true when a value follows (the cursor is at it).
  Result<bool> next_element(bool& first);
  // next_key: true when a key string follows; its opening quote is eaten.
  Result<bool> next_key(bool& first);
  Result<void> object_colon();
  Result<void> end_seq();
  Result<void> end_map();
  // After the whole document: only whitespace may follow.
  Result<void> end();

 private:
  JsonError at(std::string message, std::size_t index) const;
  Result<void> parse_escape(std::string& out);
  Result<unsigned> decode_hex_escape();
  Result<void> ignore_string();
  Result<void> ignore_number();
  Result<Number> parse_number_rest(bool positive, std::uint64_t significand, std::size_t start);
  Result<Number> parse_float_text(bool positive, std::size_t begin);

  std::string_view doc_;
  std::size_t pos_ = 0;
  int remaining_depth_ = kMaxDepth;
  bool check_utf8_ = false;
};

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace quorvane::json
