#include "documents/json/number.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quorvane::json {

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  if (text.find('.') == std::string::npos) text += ".0";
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
