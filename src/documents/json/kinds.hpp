#pragma once
// How each C++ type is read from JSON (document text or a parsed value) and
// written back: strings, numbers, booleans, paths, parsed values, optionals,
// lists, maps and closed value sets. Records (record.hpp) are made of these.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "documents/json/error.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/json/value.hpp"
#include "documents/json/writer.hpp"
#include "result/try.hpp"

namespace quorvane::json {

template <class T>
struct Record;  // specialised per record type
template <class T>
struct EnumNames;  // specialised per closed value set: names in declaration order

template <class T>
struct Kind;  // how values of a C++ type are read and written

template <class T>
concept JsonRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept JsonEnum = std::is_enum_v<T> && requires { EnumNames<T>::names; };

namespace detail {

// Runs the closing step of a container after its content failed, as the format's
// reader does, then stamps the position on failures that had none.
JsonError close_after_failure(TextReader& r, JsonError e, bool array);

Result<std::uint64_t> check_unsigned(const Number& n, std::uint64_t max, std::string_view expected);
Result<Number> read_number_text(TextReader& r, std::string_view expected);

// Reads an enum variant name given in the text form (the cursor just past the
// opening quote) and maps it through names.
Result<std::size_t> variant_index(std::string_view name, const std::string_view* names, std::size_t count);
// The text and parsed-value forms of a closed value set.
Result<std::size_t> read_variant_text(TextReader& r, const std::string_view* names, std::size_t count);
Result<std::size_t> read_variant_value(const Value& v, const std::string_view* names, std::size_t count);

}  // namespace detail

// ---- scalar kinds ----------------------------------------------------------

template <>
struct Kind<std::string> {
  static constexpr std::string_view expecting = "a string";
  static Result<std::string> read(TextReader& r);
  static Result<std::string> read(const Value& v);
  static Result<void> write(Writer& w, const std::string& s) {
    w.string(s);
    return {};
  }
};

// A path: taken as it stands; cannot be written unless it is valid UTF-8.
template <>
struct Kind<std::filesystem::path> {
  static constexpr std::string_view expecting = "path string";
  static Result<std::filesystem::path> read(TextReader& r);
  static Result<std::filesystem::path> read(const Value& v);
  static Result<void> write(Writer& w, const std::filesystem::path& p);
};

template <>
struct Kind<bool> {
  static constexpr std::string_view expecting = "a boolean";
  static Result<bool> read(TextReader& r);
  static Result<bool> read(const Value& v);
  static Result<void> write(Writer& w, bool b) {
    w.boolean(b);
    return {};
  }
};

template <class U>
  requires(std::same_as<U, std::uint8_t> || std::same_as<U, std::uint16_t> || std::same_as<U, std::uint32_t> ||
           std::same_as<U, std::uint64_t>)
struct Kind<U> {
  static constexpr std::string_view expecting = sizeof(U) == 8   ? "u64"
                                                : sizeof(U) == 4 ? "u32"
                                                : sizeof(U) == 2 ? "u16"
                                                                 : "u8";
  static Result<U> read(TextReader& r) {
    TRY_ASSIGN(n, detail::read_number_text(r, expecting));
    TRY_ASSIGN(v, detail::check_unsigned(n, std::numeric_limits<U>::max(), expecting),
               [&](auto&& e) { return r.fix(std::move(e)); });
    return static_cast<U>(v);
  }
  static Result<U> read(const Value& v) {
    if (auto n = v.as_number()) {
      TRY_ASSIGN(u, detail::check_unsigned(*n, std::numeric_limits<U>::max(), expecting));
      return static_cast<U>(u);
    }
    return fail(invalid_type(v.describe(), expecting));
  }
  static Result<void> write(Writer& w, U u) {
    w.unsigned_integer(u);
    return {};
  }
};

// Signed numbers are only ever written.
template <class S>
  requires(std::same_as<S, std::int32_t> || std::same_as<S, std::int64_t>)
struct Kind<S> {
  static Result<void> write(Writer& w, S s) {
    w.signed_integer(s);
    return {};
  }
};

// Any JSON value, kept as parsed.
template <>
struct Kind<Value> {
  static Result<Value> read(TextReader& r) { return read_value(r); }
  static Result<Value> read(const Value& v) { return v; }
  static Result<void> write(Writer& w, const Value& v) {
    write_value(w, v);
    return {};
  }
};

// ---- composite kinds ---------------------------------------------------------

template <class T, class K = Kind<T>>
struct OptionalKind {
  static Result<std::optional<T>> read(TextReader& r) {
    auto c = r.peek_ws();
    if (c && *c == 'n') {
      r.eat();
      TRY(r.parse_ident("ull"));
      return std::optional<T>();
    }
    TRY_ASSIGN(v, K::read(r));
    return std::optional<T>(std::move(v));
  }
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>();
    TRY_ASSIGN(inner, K::read(v));
    return std::optional<T>(std::move(inner));
  }
  static Result<void> write(Writer& w, const std::optional<T>& o) {
    if (!o) {
      w.null();
      return {};
    }
    return K::write(w, *o);
  }
};
template <class T>
struct Kind<std::optional<T>> : OptionalKind<T> {};

template <class T, class K = Kind<T>>
struct ListKind {
  static constexpr std::string_view expecting = "a sequence";
  static Result<std::vector<T>> read(TextReader& r) {
    auto c = r.peek_ws();
    if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
    if (*c != '[') return std::unexpected(r.peek_invalid_type(expecting));
    if (!r.enter()) return std::unexpected(r.recursion_error());
    r.eat();
    std::vector<T> items;
    bool first = true;
    for (;;) {
      TRY_ASSIGN(more, r.next_element(first));
      if (!more) break;
      auto item = K::read(r);
      if (!item) {
        // An element failure without a place is placed after the list's closing
        // step, as for records.
        r.leave();
        return std::unexpected(detail::close_after_failure(r, std::move(item.error()), true));
      }
      items.push_back(std::move(*item));
    }
    r.leave();
    TRY(r.end_seq());
    return items;
  }
  static Result<std::vector<T>> read(const Value& v) {
    auto array = v.as_array();
    if (!array) return fail(invalid_type(v.describe(), expecting));
    std::vector<T> items;
    items.reserve(array->size());
    for (const auto& element : *array) {
      TRY_ASSIGN(item, K::read(element));
      items.push_back(std::move(item));
    }
    return items;
  }
  static Result<void> write(Writer& w, const std::vector<T>& items) {
    w.begin_array();
    for (const auto& item : items) {
      w.element();
      if (auto ok = K::write(w, item); !ok) return ok;
    }
    w.end_array();
    return {};
  }
};
template <class T>
struct Kind<std::vector<T>> : ListKind<T> {};

// A map of names to values: a name given twice keeps the last value. Written
// in ascending key order whatever the container, so one map always gives one
// text: a hash map (for lookups among thousands of keys) is sorted only here.
template <class T, class K = Kind<T>, class Map = std::map<std::string, T>>
struct MapKind {
  static constexpr std::string_view expecting = "a map";
  static Result<Map> read(TextReader& r) {
    auto c = r.peek_ws();
    if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
    if (*c != '{') return std::unexpected(r.peek_invalid_type(expecting));
    if (!r.enter()) return std::unexpected(r.recursion_error());
    r.eat();
    Map items;
    bool first = true;
    for (;;) {
      TRY_ASSIGN(more, r.next_key(first));
      if (!more) break;
      TRY_ASSIGN(key, r.parse_string());
      TRY(r.object_colon());
      auto item = K::read(r);
      if (!item) {
        r.leave();
        return std::unexpected(detail::close_after_failure(r, std::move(item.error()), false));
      }
      items.insert_or_assign(std::move(key), std::move(*item));
    }
    r.leave();
    TRY(r.end_map());
    return items;
  }
  static Result<Map> read(const Value& v) {
    auto object = v.as_object();
    if (!object) return fail(invalid_type(v.describe(), expecting));
    Map items;
    for (const auto& [key, element] : *object) {
      TRY_ASSIGN(item, K::read(element));
      items.emplace(key, std::move(item));
    }
    return items;
  }
  static Result<void> write(Writer& w, const Map& items) {
    w.begin_object();
    if constexpr (requires { typename Map::key_compare; }) {
      for (const auto& [key, item] : items) TRY(write_entry(w, key, item));
    } else {
      std::vector<const typename Map::value_type*> sorted;
      sorted.reserve(items.size());
      for (const auto& entry : items) sorted.push_back(&entry);
      std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      for (const auto* entry : sorted) TRY(write_entry(w, entry->first, entry->second));
    }
    w.end_object();
    return {};
  }

 private:
  static Result<void> write_entry(Writer& w, const std::string& key, const T& item) {
    w.key(key);
    return K::write(w, item);
  }
};
template <class T>
struct Kind<std::map<std::string, T>> : MapKind<T> {};
template <class T, class Hash, class Equal>
struct Kind<std::unordered_map<std::string, T, Hash, Equal>>
    : MapKind<T, Kind<T>, std::unordered_map<std::string, T, Hash, Equal>> {};

// ---- closed value sets -------------------------------------------------------

// A JSON string naming one member exactly; also the one-key object form
// {"name": null}. Unknown names fail with "unknown variant".
template <JsonEnum E>
struct Kind<E> {
  static constexpr const auto& names = EnumNames<E>::names;
  static Result<E> read(TextReader& r) {
    TRY_ASSIGN(index, detail::read_variant_text(r, names.data(), names.size()));
    return static_cast<E>(index);
  }
  static Result<E> read(const Value& v) {
    TRY_ASSIGN(index, detail::read_variant_value(v, names.data(), names.size()));
    return static_cast<E>(index);
  }
  static Result<void> write(Writer& w, E e) {
    w.string(names[static_cast<std::size_t>(e)]);
    return {};
  }
};

template <JsonEnum E>
constexpr std::string_view enum_name(E e) {
  return EnumNames<E>::names[static_cast<std::size_t>(e)];
}

}  // namespace quorvane::json
