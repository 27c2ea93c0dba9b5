#pragma once
// A JSON number as the reader classifies it: non-negative integers that fit
// 64 bits, negative integers that fit 64 bits, and everything else as a double
// (fractions, exponents, integers beyond 64 bits, and -0).

#include <cstdint>
#include <string>

namespace quorvane::json {

struct Number {
  enum class Kind { PosInt, NegInt, Float };
  Kind kind = Kind::PosInt;
  std::uint64_t u = 0;  // PosInt
  std::int64_t i = 0;   // NegInt
  double f = 0.0;       // Float

  static Number pos(std::uint64_t v) { return {Kind::PosInt, v, 0, 0.0}; }
  static Number neg(std::int64_t v) { return {Kind::NegInt, 0, v, 0.0}; }
  static Number flt(double v) { return {Kind::Float, 0, 0, v}; }

  // What a type error names: "integer `5`", "floating point `1.5`".
  std::string describe() const;
  // The number as JSON text.
  std::string to_json() const;

  friend bool operator==(const Number&, const Number&) = default;
};

// Shortest text that reads back as the same double: whole numbers keep ".0"
// ("1.0", "1000.0", "-0.0"); an exponent only when the decimal point would
// fall beyond 16 digits or before the fifth decimal ("1e16", "1.5e-7").
std::string format_double(double value);

}  // namespace quorvane::json
