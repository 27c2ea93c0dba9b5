#pragma once
// The one way a chain of steps returning std::expected hands a failure up:
//
//   TRY_ASSIGN(layout, resolve_directory_layout(services));  // declares `layout`
//   TRY(create_launcher_directories(layout));                // a step without a value
//   TRY_ASSIGN(config, read_config(path), to_minecraft_error);  // mapped error
//
// On failure the enclosing function returns std::unexpected with the step's
// error (passed through the mapping function when one is given). g++ 12 has
// no monadic operations on std::expected, and a value-yielding macro would
// need a language extension, so the value form declares a variable.

#include <expected>
#include <type_traits>
#include <utility>

namespace quorvane::result {

// The error unchanged: the mapping of the two-argument forms.
struct KeepError {
  template <class E>
  decltype(auto) operator()(E&& error) const {
    return std::forward<E>(error);
  }
};

inline KeepError mapper_of() { return {}; }
template <class Map>
Map&& mapper_of(Map&& map) {
  return std::forward<Map>(map);
}

// A result whose error went through `map`; the value is kept.
template <class T, class E, class Map>
auto map_error(std::expected<T, E>&& outcome, Map&& map)
    -> std::expected<T, std::decay_t<std::invoke_result_t<Map, E&&>>> {
  if (outcome) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*outcome);
    }
  }
  return std::unexpected(std::forward<Map>(map)(std::move(outcome.error())));
}

}  // namespace quorvane::result

#define QUORVANE_TRY_CONCAT_INNER(a, b) a##b
#define QUORVANE_TRY_CONCAT(a, b) QUORVANE_TRY_CONCAT_INNER(a, b)

// TRY(expr [, map]): runs a step whose value is not needed. One statement, so
// an `else` after `if (...) TRY(step);` belongs to that `if`.
#define TRY(expr, ...)                                                                     \
  do {                                                                                     \
    if (auto quorvane_try_outcome = (expr); !quorvane_try_outcome)                         \
      return ::std::unexpected(                                                            \
          QUORVANE_TRY_MAPPER(__VA_ARGS__)(::std::move(quorvane_try_outcome.error())));    \
  } while (false)

// TRY_ASSIGN(name, expr [, map]): runs a step and declares `name` with its value.
#define TRY_ASSIGN(name, expr, ...)                                                                   \
  auto QUORVANE_TRY_CONCAT(try_outcome_, __LINE__) = (expr);                                          \
  if (!QUORVANE_TRY_CONCAT(try_outcome_, __LINE__))                                                   \
    return ::std::unexpected(QUORVANE_TRY_MAPPER(__VA_ARGS__)(                                        \
        ::std::move(QUORVANE_TRY_CONCAT(try_outcome_, __LINE__).error())));                           \
  auto name = ::std::move(*QUORVANE_TRY_CONCAT(try_outcome_, __LINE__))

// The mapping given after the step, or the error unchanged.
#define QUORVANE_TRY_MAPPER(...) ::quorvane::result::mapper_of(__VA_ARGS__)
