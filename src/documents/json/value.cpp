/*
 * Builds a tree of values from JSON text and writes such a tree back out as text. Reading recurses
 * once per array or object and takes its tokens from a TextReader, whose cursor and nesting count
 * are shared by the whole recursion. The first failure at any level is passed straight up and the
 * partly built containers are dropped. Writing follows the same tree in the same recursive way
 * through a Writer.
 */
#include "documents/json/value.hpp"

#include "result/try.hpp"

namespace quorvane::json {

std::string Value::describe() const {
  if (is_null()) return "null";
  if (auto b = as_bool()) return *b ? "boolean `true`" : "boolean `false`";
  if (auto n = as_number()) return n->describe();
  if (auto s = as_string()) return describe_string(*s);
  if (as_array()) return "sequence";
  return "map";
}

// The first byte that is not whitespace decides the type. Literals, negative numbers and strings
// have that byte eaten before the reader takes the rest, but a number without a sign keeps it,
// because parse_number needs its first digit.
Result<Value> read_value(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
  switch (*c) {
    case 'n':
      r.eat();
      TRY(r.parse_ident("ull"));
      return Value();
    case 't':
      r.eat();
      TRY(r.parse_ident("rue"));
      return Value(true);
    case 'f':
      r.eat();
      TRY(r.parse_ident("alse"));
      return Value(false);
    case '-': {
      r.eat();
      TRY_ASSIGN(n, r.parse_number(false));
      return Value(n);
    }
    case '"': {
      r.eat();
      TRY_ASSIGN(s, r.parse_string());
      return Value(std::move(s));
    }
    case '[': {
      // enter() must come before eat(), so that the error for too much nesting is placed at the
      // bracket. It also bounds this recursion: the count starts at 128 and must stay above zero,
      // so the 128th open bracket fails.
      if (!r.enter()) return std::unexpected(r.recursion_error());
      r.eat();
      Value::Array items;
      bool first = true;
      for (;;) {
        TRY_ASSIGN(more, r.next_element(first));
        if (!more) break;
        TRY_ASSIGN(item, read_value(r));
        items.push_back(std::move(item));
      }
      r.leave();
      TRY(r.end_seq());
      return Value(std::move(items));
    }
    case '{': {
      if (!r.enter()) return std::unexpected(r.recursion_error());
      r.eat();
      Value::Object members;
      bool first = true;
      for (;;) {
        TRY_ASSIGN(more, r.next_key(first));
        if (!more) break;
        TRY_ASSIGN(key, r.parse_string());
        TRY(r.object_colon());
        TRY_ASSIGN(item, read_value(r));
        // A repeated key replaces the earlier value, so {"a":1,"a":2} keeps 2; insert or emplace
        // would keep 1.
        members.insert_or_assign(std::move(key), std::move(item));
      }
      r.leave();
      TRY(r.end_map());
      return Value(std::move(members));
    }
    default:
      if (*c >= '0' && *c <= '9') {
        TRY_ASSIGN(n, r.parse_number(true));
        return Value(n);
      }
      return std::unexpected(r.peek_error(msg::kExpectedValue));
  }
}

Result<Value> parse_json(std::string_view document, bool check_utf8) {
  TextReader reader(document, check_utf8);
  auto value = read_value(reader);
  if (!value) return value;
  // Without this check, text after the first value, as in "1 2", would be silently accepted.
  TRY(reader.end());
  return value;
}

// The element() or key() call must come before each item. Object members come out in the map's key
// order, not in the order they were read.
void write_value(Writer& w, const Value& value) {
  if (value.is_null()) {
    w.null();
  } else if (auto b = value.as_bool()) {
    w.boolean(*b);
  } else if (auto n = value.as_number()) {
    w.raw(n->to_json());
  } else if (auto s = value.as_string()) {
    w.string(*s);
  } else if (auto a = value.as_array()) {
    w.begin_array();
    for (const auto& item : *a) {
      w.element();
      write_value(w, item);
    }
    w.end_array();
  } else if (auto o = value.as_object()) {
    w.begin_object();
    for (const auto& [key, item] : *o) {
      w.key(key);
      write_value(w, item);
    }
    w.end_object();
  }
}

std::string to_compact_json(const Value& value) {
  Writer w(Writer::Style::Compact);
  write_value(w, value);
  return w.take();
}

}  // namespace quorvane::json
