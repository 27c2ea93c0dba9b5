/*
 * Turns a classified number into text, either as JSON or as the wording of a type error. Both go
 * through format_double for floating values, so an error shows a finite number as it would be
 * written. That function takes the digits and exponent from std::to_chars and lays them out again
 * itself.
 */
#include "documents/json/number.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quorvane::json {

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits from the scientific form, then laid out the way
  // the format's readers print a double: plain decimals while the point falls
  // within 16 digits (whole numbers keep ".0"), an exponent beyond that
  // ("1e16", "1.8446744073709552e19", "1e-7").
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
  // Starts one character in because std::from_chars rejects the plus sign that the scientific form
  // writes.
  std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exponent);
  if (negative) exponent = -exponent;
  // The sign is already in out, so negative zero gives "-0.0".
  if (digits == "0") return out + "0.0";
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // 1000.0 arrives as "1e+03": digits "1", point 4, so three zeros are added before ".0".
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // 1234.5 has digits "12345" and point 4, which splits them into "1234" and "5".
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 0.00001 has point -4, so four zeros precede the digit; 0.000001 has point -5 and takes the
    // exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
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
  // JSON has no spelling for NaN or infinity, so they are written as null.
  if (!std::isfinite(f)) return "null";
  return format_double(f);
}

}  // namespace quorvane::json
