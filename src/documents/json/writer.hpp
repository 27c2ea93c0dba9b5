#pragma once
// The two written forms: the indented file form (two blanks per level, LF, no
// final line feed) and the compact form (no whitespace at all).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::json {

class Writer {
 public:
  enum class Style { Pretty, Compact };
  explicit Writer(Style style) : pretty_(style == Style::Pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // Starts a member (comma and indentation as needed) and writes its key.
  void key(std::string_view name);
  // Starts an array element.
  void element();

  void string(std::string_view text);
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void null() { out_ += "null"; }
  void unsigned_integer(std::uint64_t value) { out_ += std::to_string(value); }
  void signed_integer(std::int64_t value) { out_ += std::to_string(value); }
  // Already formed JSON text (a number, a nested compact document).
  void raw(std::string_view text) { out_ += text; }

  bool pretty() const { return pretty_; }
  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void separator();

  std::string out_;
  std::vector<bool> has_items_;
  bool pretty_;
};

// A JSON string literal: only '"', '\\' and control characters are escaped.
void append_escaped(std::string& out, std::string_view text);

}  // namespace quorvane::json
