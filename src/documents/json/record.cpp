/*
 * Reads the scalar kinds and closed value sets, each from document text or from a parsed value,
 * and holds the helpers shared by the kind templates. A text reader looks at the next character
 * first and reports end of input or a wrong type before consuming anything. Helpers such as
 * check_unsigned and variant_index fail without a position, since they serve both sources. The
 * text side then adds the place through the reader's fix(), while the parsed-value side returns
 * the failure as it is.
 */
#include "documents/json/record.hpp"

#include <fmt/format.h>

#include "result/try.hpp"

namespace quorvane::json {

// ---- scalar kinds ----------------------------------------------------------

Result<std::string> Kind<std::string>::read(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*c != '"') return std::unexpected(r.peek_invalid_type(expecting));
  // parse_string expects the cursor just past the opening quote.
  r.eat();
  return r.parse_string();
}

Result<std::string> Kind<std::string>::read(const Value& v) {
  if (auto s = v.as_string()) return *s;
  return fail(invalid_type(v.describe(), expecting));
}

Result<std::filesystem::path> Kind<std::filesystem::path>::read(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*c != '"') return std::unexpected(r.peek_invalid_type(expecting));
  r.eat();
  TRY_ASSIGN(s, r.parse_string());
  return std::filesystem::path(std::move(s));
}

Result<std::filesystem::path> Kind<std::filesystem::path>::read(const Value& v) {
  if (auto s = v.as_string()) return std::filesystem::path(*s);
  return fail(invalid_type(v.describe(), expecting));
}

Result<void> Kind<std::filesystem::path>::write(Writer& w, const std::filesystem::path& p) {
  // This binding compiles only where the native path string is std::string, as on POSIX systems.
  const std::string& text = p.native();
  if (!is_valid_utf8(text)) return fail(msg::kPathNotUtf8);
  w.string(text);
  return {};
}

Result<bool> Kind<bool>::read(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*c == 't' || *c == 'f') {
    r.eat();
    // The first letter has been taken, so only the rest of the word is left to match.
    TRY(r.parse_ident(*c == 't' ? "rue" : "alse"));
    return *c == 't';
  }
  return std::unexpected(r.peek_invalid_type(expecting));
}

Result<bool> Kind<bool>::read(const Value& v) {
  if (auto b = v.as_bool()) return *b;
  return fail(invalid_type(v.describe(), expecting));
}

namespace detail {

std::string struct_expecting(std::string_view name) { return fmt::format("struct {}", name); }

// Used when an array form ends before a required position; a count of 1 gives "1 element", other
// counts "elements".
std::string struct_length_expecting(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

// Callers leave() the nesting level before this, as they do on success. A failure that already has
// a position returns at once, without moving the reader. Otherwise the result of the closing step
// is discarded, so a malformed ending can't replace the original message.
JsonError close_after_failure(TextReader& r, JsonError e, bool array) {
  if (e.has_position()) return e;
  // The closing bracket is still taken when it is next, which moves the place
  // of a record-level failure ("missing field") to just after it.
  (void)(array ? r.end_seq() : r.end_map());
  return r.fix(std::move(e));
}

Result<std::uint64_t> check_unsigned(const Number& n, std::uint64_t max, std::string_view expected) {
  switch (n.kind) {
    case Number::Kind::PosInt:
      if (n.u <= max) return n.u;
      return fail(invalid_value(n.describe(), expected));
    case Number::Kind::NegInt:
      return fail(invalid_value(n.describe(), expected));
    case Number::Kind::Float:
      break;
  }
  return fail(invalid_type(n.describe(), expected));
}

Result<Number> read_number_text(TextReader& r, std::string_view expected) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  // The minus is consumed here and passed on as false; a leading digit is left for parse_number.
  if (*c == '-') {
    r.eat();
    return r.parse_number(false);
  }
  if (*c >= '0' && *c <= '9') return r.parse_number(true);
  return std::unexpected(r.peek_invalid_type(expected));
}

// Returns the position of the first exact match. Kind<E> casts that position straight to the enum,
// so names must follow declaration order with enumerators numbered from 0.
Result<std::size_t> variant_index(std::string_view name, const std::string_view* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == name) return i;
  }
  std::string expected;
  if (count == 0) {
    expected = "there are no variants";
  } else if (count == 1) {
    expected = fmt::format("`{}`", names[0]);
  } else if (count == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", names[i]);
    }
  }
  return fail(unknown_variant(name, expected));
}

namespace {

Result<std::size_t> read_variant_name(TextReader& r, const std::string_view* names, std::size_t count) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*c != '"') return std::unexpected(r.peek_invalid_type("variant identifier"));
  r.eat();
  TRY_ASSIGN(s, r.parse_string());
  // The lookup knows no position, so its failure is stamped here, after the whole name has been
  // read.
  TRY_ASSIGN(index, variant_index(s, names, count), [&](auto&& e) { return r.fix(std::move(e)); });
  return index;
}

}  // namespace

Result<std::size_t> read_variant_text(TextReader& r, const std::string_view* names, std::size_t count) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*c == '"') return read_variant_name(r, names, count);
  if (*c != '{') return std::unexpected(r.peek_error(msg::kExpectedValue));
  // The one-key object form: {"name": null}.
  if (!r.enter()) return std::unexpected(r.recursion_error());
  r.eat();
  auto index = read_variant_name(r, names, count);
  if (!index) return index;
  TRY(r.object_colon());
  auto u = r.peek_ws();
  if (!u) return std::unexpected(r.peek_error(msg::kEofValue));
  if (*u != 'n') return std::unexpected(r.peek_invalid_type("unit"));
  r.eat();
  TRY(r.parse_ident("ull"));
  // Pairs with enter() above, before the closing brace is looked for.
  r.leave();
  auto close = r.peek_ws();
  if (close && *close == '}') {
    r.eat();
    return index;
  }
  // Anything but the brace fails, including a comma before a second key; running out of input gets
  // its own message.
  return std::unexpected(r.error(close ? msg::kExpectedValue : msg::kEofObject));
}

// name and payload point into v, so nothing is copied. payload stays null for the plain string
// form, which skips the null check at the end.
Result<std::size_t> read_variant_value(const Value& v, const std::string_view* names, std::size_t count) {
  const std::string* name = v.as_string();
  const Value* payload = nullptr;
  if (auto object = v.as_object()) {
    // An empty object is refused here too, which makes begin() valid below.
    if (object->size() != 1) return fail(invalid_value("map", "map with a single key"));
    name = &object->begin()->first;
    payload = &object->begin()->second;
  } else if (!name) {
    return fail(invalid_type(v.describe(), "string or map"));
  }
  // The name is checked before the payload, so an unknown name with a non-null payload reports the
  // unknown variant.
  auto index = variant_index(*name, names, count);
  if (!index) return index;
  if (payload && !payload->is_null()) return fail(invalid_type(payload->describe(), "unit"));
  return index;
}

}  // namespace detail
}  // namespace quorvane::json
