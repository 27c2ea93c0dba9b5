#include "documents/json/number.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quorvane::json {

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same double, then spelled out
  // without exponent: 2^64 is "18446744073709552000.0", not its exact value.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, ec == std::errc{} ? end : buffer);
  const bool negative = !scientific.empty() && scientific.front() == '-';
  if (negative) scientific.remove_prefix(1);
  const auto e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                  exponent);
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  std::string text = negative ? "-" : "";
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::PosInt: return fmt::format("integer `{}`", u);
    case Kind::NegInt: return fmt::format("integer `{}`", i);
    case Kind::Float: break;
  }
  return fmt::format("floating point `{}`", format_double(f));
}

std::string Number::to_json() const {
  switch (kind) {
    case Kind::PosInt: return std::to_string(u);
    case Kind::NegInt: return std::to_string(i);
    case Kind::Float: break;
  }
  if (!std::isfinite(f)) return "null";
  return format_double(f);
}

}  // namespace quorvane::json
