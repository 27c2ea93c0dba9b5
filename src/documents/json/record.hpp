#pragma once
// Declaring a JSON record once, as a field table, gives it a reader (object and
// array forms, from document text or from a parsed value) and both writers.
//
//   template <> struct Record<GlobalConfig> {
//     static constexpr std::string_view name = "GlobalConfig";
//     static constexpr auto fields = std::tuple{
//         field("launcherName", &GlobalConfig::launcherName),
//         field("discordRichPresenceEnabled", &GlobalConfig::discordRichPresenceEnabled, Presence::Default),
//     };
//   };
//
// A key with a declared default takes the member's initial value in a
// default-constructed record, so defaults live in the record's own definition.

#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "documents/json/error.hpp"
#include "documents/json/text_reader.hpp"
#include "documents/json/value.hpp"
#include "documents/json/writer.hpp"
#include "result/try.hpp"

namespace quorvane::json {

// How a key is read when it is missing.
enum class Presence {
  Required,  // "missing field `{}`" in the object form, "invalid length" in the array form
  Default,   // absent keeps the record's initial value, in both forms
  Optional,  // only for std::optional members: absent from an object is none,
             // but the array form needs the position
};

// How a key is written.
enum class Written {
  Always,          // std::optional members write null when none
  OmitWhenAbsent,  // std::optional members are left out when none
};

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

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R, class M, class K>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence;
  Written written;
  using kind = K;
  using member_type = M;
};

// field("key", &R::member[, presence[, written]]); field<CustomKind>(...) to read
// and write the member through another kind.
template <class K = void, class R, class M>
constexpr auto field(std::string_view key, M R::*member, Presence presence = Presence::Required,
                     Written written = Written::Always) {
  using kind = std::conditional_t<std::is_void_v<K>, Kind<M>, K>;
  return Field<R, M, kind>{key, member, presence, written};
}

namespace detail {

template <class T, class F, std::size_t... I>
constexpr bool each_field(F&& f, std::index_sequence<I...>) {
  return (f(std::integral_constant<std::size_t, I>{}, std::get<I>(Record<T>::fields)) && ...);
}

// Calls f(index, field) in declaration order while it returns true.
template <class T, class F>
constexpr bool for_each_field(F&& f) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
  return each_field<T>(std::forward<F>(f), std::make_index_sequence<n>{});
}

template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

std::string struct_expecting(std::string_view name);
std::string struct_length_expecting(std::string_view name, std::size_t count);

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

// A map of names to values: a name given twice keeps the last value; written in
// the map's own (ascending key) order.
template <class T, class K = Kind<T>>
struct MapKind {
  static constexpr std::string_view expecting = "a map";
  static Result<std::map<std::string, T>> read(TextReader& r) {
    auto c = r.peek_ws();
    if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
    if (*c != '{') return std::unexpected(r.peek_invalid_type(expecting));
    if (!r.enter()) return std::unexpected(r.recursion_error());
    r.eat();
    std::map<std::string, T> items;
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
  static Result<std::map<std::string, T>> read(const Value& v) {
    auto object = v.as_object();
    if (!object) return fail(invalid_type(v.describe(), expecting));
    std::map<std::string, T> items;
    for (const auto& [key, element] : *object) {
      TRY_ASSIGN(item, K::read(element));
      items.emplace(key, std::move(item));
    }
    return items;
  }
  static Result<void> write(Writer& w, const std::map<std::string, T>& items) {
    w.begin_object();
    for (const auto& [key, item] : items) {
      w.key(key);
      if (auto ok = K::write(w, item); !ok) return ok;
    }
    w.end_object();
    return {};
  }
};
template <class T>
struct Kind<std::map<std::string, T>> : MapKind<T> {};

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

// ---- records -----------------------------------------------------------------

template <JsonRecord T>
struct Kind<T> {
  static constexpr std::size_t kCount = detail::field_count<T>();

  static std::string expecting() { return detail::struct_expecting(Record<T>::name); }

  static Result<T> read(TextReader& r) {
    auto c = r.peek_ws();
    if (!c) return std::unexpected(r.peek_error(msg::kEofValue));
    if (*c != '[' && *c != '{') return std::unexpected(r.peek_invalid_type(expecting()));
    const bool array = *c == '[';
    if (!r.enter()) return std::unexpected(r.recursion_error());
    r.eat();
    Result<T> record = array ? read_array(r) : read_object(r);
    r.leave();
    if (!record) return std::unexpected(detail::close_after_failure(r, std::move(record.error()), array));
    TRY(array ? r.end_seq() : r.end_map());
    return record;
  }

  static Result<T> read(const Value& v) {
    T record{};
    if (auto array = v.as_array()) {
      JsonError error;
      bool ok = detail::for_each_field<T>([&](auto index, const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if (index < array->size()) {
          auto value = F::kind::read((*array)[index]);
          if (!value) {
            error = std::move(value.error());
            return false;
          }
          record.*(f.member) = std::move(*value);
        } else if (f.presence != Presence::Default) {
          error = JsonError{invalid_length(index, length_expecting())};
          return false;
        }
        return true;
      });
      if (!ok) return std::unexpected(std::move(error));
      if (array->size() > kCount) return fail(invalid_length(array->size(), "fewer elements in array"));
      return record;
    }
    if (auto object = v.as_object()) {
      std::array<bool, kCount> seen{};
      for (const auto& [key, value] : *object) {
        JsonError error;
        bool ok = detail::for_each_field<T>([&](auto index, const auto& f) {
          using F = std::remove_cvref_t<decltype(f)>;
          if (f.key != key) return true;
          seen[index] = true;
          auto member = F::kind::read(value);
          if (!member) {
            error = std::move(member.error());
          } else {
            record.*(f.member) = std::move(*member);
          }
          return false;
        });
        if (!ok && !error.message.empty()) return std::unexpected(std::move(error));
      }
      if (auto missing = first_missing(seen)) return fail(missing_field(*missing));
      return record;
    }
    return fail(invalid_type(v.describe(), expecting()));
  }

  static Result<void> write(Writer& w, const T& record) {
    w.begin_object();
    JsonError error;
    bool ok = detail::for_each_field<T>([&](auto, const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      const auto& value = record.*(f.member);
      if constexpr (is_optional<typename F::member_type>::value) {
        if (!value && f.written == Written::OmitWhenAbsent) return true;
      }
      w.key(f.key);
      auto written = F::kind::write(w, value);
      if (!written) {
        error = std::move(written.error());
        return false;
      }
      return true;
    });
    if (!ok) return std::unexpected(std::move(error));
    w.end_object();
    return {};
  }

 private:
  static std::string length_expecting() { return detail::struct_length_expecting(Record<T>::name, kCount); }

  static std::optional<std::string_view> first_missing(const std::array<bool, kCount>& seen) {
    std::optional<std::string_view> missing;
    detail::for_each_field<T>([&](auto index, const auto& f) {
      if (!seen[index] && f.presence == Presence::Required) {
        missing = f.key;
        return false;
      }
      return true;
    });
    return missing;
  }

  static Result<T> read_array(TextReader& r) {
    T record{};
    bool first = true;
    bool ended = false;
    JsonError error;
    bool ok = detail::for_each_field<T>([&](auto index, const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      if (!ended) {
        auto more = r.next_element(first);
        if (!more) {
          error = std::move(more.error());
          return false;
        }
        ended = !*more;
      }
      if (ended) {
        if (f.presence == Presence::Default) return true;
        error = JsonError{invalid_length(index, length_expecting())};
        return false;
      }
      auto value = F::kind::read(r);
      if (!value) {
        error = std::move(value.error());
        return false;
      }
      record.*(f.member) = std::move(*value);
      return true;
    });
    if (!ok) return std::unexpected(std::move(error));
    return record;
  }

  static Result<T> read_object(TextReader& r) {
    T record{};
    std::array<bool, kCount> seen{};
    bool first = true;
    for (;;) {
      TRY_ASSIGN(more, r.next_key(first));
      if (!more) break;
      TRY_ASSIGN(key, r.parse_string());
      JsonError error;
      bool known = false;
      detail::for_each_field<T>([&](auto index, const auto& f) {
        using F = std::remove_cvref_t<decltype(f)>;
        if (f.key != key) return true;
        known = true;
        if (seen[index]) {
          error = JsonError{duplicate_field(f.key)};
          return false;
        }
        seen[index] = true;
        if (auto colon = r.object_colon(); !colon) {
          error = std::move(colon.error());
          return false;
        }
        auto value = F::kind::read(r);
        if (!value) {
          error = std::move(value.error());
          return false;
        }
        record.*(f.member) = std::move(*value);
        return false;
      });
      if (!error.message.empty()) return std::unexpected(std::move(error));
      if (!known) {
        TRY(r.object_colon());
        TRY(r.ignore_value());
      }
    }
    if (auto missing = first_missing(seen)) return fail(missing_field(*missing));
    return record;
  }
};

// ---- documents -----------------------------------------------------------------

// Reads a whole document. check_utf8: the text came as raw bytes not yet known
// to be UTF-8.
template <class T>
Result<T> read_json_record(std::string_view document, bool check_utf8 = false) {
  TextReader reader(document, check_utf8);
  TRY_ASSIGN(record, Kind<T>::read(reader), [&](auto&& e) { return reader.fix(std::move(e)); });
  TRY(reader.end());
  return record;
}

// A document held in a std::string or a literal would otherwise be ambiguous
// between the text and the parsed-value readers.
template <class T>
Result<T> read_json_record(const std::string& document, bool check_utf8 = false) {
  return read_json_record<T>(std::string_view(document), check_utf8);
}
template <class T>
Result<T> read_json_record(const char* document, bool check_utf8 = false) {
  return read_json_record<T>(std::string_view(document), check_utf8);
}

// Reads a value that was already parsed (a command argument): no positions.
template <class T>
Result<T> read_json_record(const Value& value) {
  return Kind<T>::read(value);
}

template <class T>
Result<std::string> write_json(const T& record, Writer::Style style) {
  Writer w(style);
  TRY(Kind<T>::write(w, record));
  return w.take();
}

template <class T>
Result<std::string> write_json_pretty(const T& record) {
  return write_json(record, Writer::Style::Pretty);
}

template <class T>
Result<std::string> write_json_compact(const T& record) {
  return write_json(record, Writer::Style::Compact);
}

}  // namespace quorvane::json
