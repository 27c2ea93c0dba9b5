#pragma once
// A parsed JSON value of any shape. Objects keep one value per key (the last
// one given) and iterate in ascending byte order of their keys.

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/json/error.hpp"
#include "documents/json/number.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/json/writer.hpp"

namespace quorvane::json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value>;

  Value() = default;
  explicit Value(std::nullptr_t) {}
  explicit Value(bool b) : data_(b) {}
  explicit Value(Number n) : data_(n) {}
  explicit Value(std::string s) : data_(std::move(s)) {}
  explicit Value(const char* s) : data_(std::string(s)) {}
  explicit Value(Array a) : data_(std::move(a)) {}
  explicit Value(Object o) : data_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const Number* as_number() const { return std::get_if<Number>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // What a type error names for this value: "null", "integer `1`", "sequence"...
  std::string describe() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

// Reads any value at the cursor (nesting counted against the reader's limit).
Result<Value> read_value(TextReader& reader);
// Reads a whole document as one value.
Result<Value> parse_json(std::string_view document, bool check_utf8 = false);

void write_value(Writer& writer, const Value& value);
std::string to_compact_json(const Value& value);

}  // namespace quorvane::json
