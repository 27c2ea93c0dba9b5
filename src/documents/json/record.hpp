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

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "documents/json/error.hpp"
#include "documents/json/kinds.hpp"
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

}  // namespace detail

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
