#include "documents/json/number.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quorvane::json {

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits from the scientific form, then laid out without
  // an exponent ("1.8446744073709552e+19" -> "18446744073709552000.0").
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, ec == std::errc{} ? end : buffer);
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  bool negative = exp_text.front() == '-';
  std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exponent);
  if (negative) exponent = -exponent;
  const int count = static_cast<int>(digits.size());
  if (exponent >= count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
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
