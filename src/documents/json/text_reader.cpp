/*
 * Turns the bytes of one JSON document into strings, numbers and structural steps, or into an
 * error with line and column, by moving a single cursor forward. The parse functions build values,
 * while the ignore functions walk the same grammar and build nothing. Callers look at a byte
 * first, eat the quote, sign or bracket, and then call the function that reads the rest.
 * Containers are walked by calling next_element or next_key until it returns false, which leaves
 * the closing bracket for end_seq or end_map to eat. Position is computed from the byte offset
 * only when an error is made, so the cursor must stand at the right byte before each failure
 * return.
 */
#include "documents/json/text_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "result/try.hpp"

namespace quorvane::json {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is not a hex digit, so callers must test the sign before shifting the
// result into a number. For example, 'b' gives 11.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the shortest UTF-8 form by range, with six payload bits in each continuation byte: 0xE9
// becomes C3 A9, and 0x20AC becomes E2 82 AC. It checks nothing itself, so the caller must have
// ruled out surrogates; parse_escape does this before both of its calls.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// These are the bytes that end a plain run inside a string: the closing quote, the start of an
// escape, and control characters, which JSON forbids unescaped. Bytes from 0x80 up are not
// special, so multi-byte characters are copied as they stand.
bool is_string_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned cp;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. The smallest
    // accepted pair, C2 80, already decodes to 0x80, so two-byte sequences need no range check
    // later.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // Lead bytes above F4 would always decode beyond 0x10FFFF, the last Unicode code point.
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is rejected here, before the loop below could
    // read past it.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses what the lead byte alone cannot: overlong forms, surrogates and values past the
    // Unicode range. E0 80 80 decodes to 0, below 0x800, and ED A0 80 decodes to 0xD800, so both
    // fail.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

JsonError TextReader::at(std::string message, std::size_t index) const {
  JsonError e{std::move(message), 1, 0};
  for (std::size_t k = 0; k < index; ++k) {
    if (doc_[k] == '\n') {
      ++e.line;
      e.column = 0;
    } else {
      ++e.column;
    }
  }
  return e;
}

Result<unsigned> TextReader::decode_hex_escape() {
  // With fewer than four bytes left the cursor jumps to the end, so the error is placed at the end
  // of the document whatever those bytes hold.
  if (pos_ + 4 > doc_.size()) {
    pos_ = doc_.size();
    return std::unexpected(error(msg::kEofString));
  }
  unsigned n = 0;
  for (int k = 0; k < 4; ++k) {
    int v = hex_value(static_cast<unsigned char>(doc_[pos_]));
    // Advancing before the check makes the reported position count the bad digit itself.
    ++pos_;
    if (v < 0) return std::unexpected(error(msg::kInvalidEscape));
    n = (n << 4) | static_cast<unsigned>(v);
  }
  return n;
}

Result<void> TextReader::parse_escape(std::string& out) {
  auto ch = next();
  if (!ch) return std::unexpected(error(msg::kEofString));
  switch (*ch) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return std::unexpected(error(msg::kInvalidEscape));
  }
  TRY_ASSIGN(first, decode_hex_escape());
  unsigned n = first;
  // A trailing surrogate cannot come first, so it fails before the text after it is looked at.
  if (n >= 0xDC00 && n <= 0xDFFF) return std::unexpected(error(msg::kLoneLeadingSurrogate));
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (pos_ >= doc_.size()) return std::unexpected(error(msg::kEofString));
  // The byte that breaks the pair is eaten before the error is made, here and at the 'u' check
  // below, so the position counts it.
  if (doc_[pos_] != '\\') {
    ++pos_;
    return std::unexpected(error(msg::kUnexpectedEndOfHexEscape));
  }
  ++pos_;
  if (pos_ >= doc_.size()) return std::unexpected(error(msg::kEofString));
  if (doc_[pos_] != 'u') {
    ++pos_;
    return std::unexpected(error(msg::kUnexpectedEndOfHexEscape));
  }
  ++pos_;
  TRY_ASSIGN(second, decode_hex_escape());
  if (second < 0xDC00 || second > 0xDFFF) return std::unexpected(error(msg::kLoneLeadingSurrogate));
  append_utf8(out, (((n - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
  return {};
}

// Copies whole runs between special bytes rather than single characters. start marks the beginning
// of the run not yet copied, and must be reset after each escape or the escape's raw text would be
// copied as well.
Result<std::string> TextReader::parse_string() {
  std::string out;
  std::size_t start = pos_;
  for (;;) {
    while (pos_ < doc_.size() && !is_string_special(static_cast<unsigned char>(doc_[pos_]))) ++pos_;
    if (pos_ == doc_.size()) return std::unexpected(error(msg::kEofString));
    unsigned char c = static_cast<unsigned char>(doc_[pos_]);
    if (c == '"') {
      out.append(doc_.substr(start, pos_ - start));
      ++pos_;
      // Checked once over the finished string. Escapes add only well-formed UTF-8, so a failure
      // comes from the document's raw bytes, and it is placed after the closing quote.
      if (check_utf8_ && !is_valid_utf8(out)) return std::unexpected(error(msg::kInvalidCodePoint));
      return out;
    }
    if (c == '\\') {
      out.append(doc_.substr(start, pos_ - start));
      ++pos_;
      TRY(parse_escape(out));
      start = pos_;
      continue;
    }
    ++pos_;
    return std::unexpected(error(msg::kControlCharacter));
  }
}

// Accepts the same escape letters as parse_string but copies nothing. A control character is left
// uneaten here, so its reported position is one byte earlier than the one parse_string gives.
Result<void> TextReader::ignore_string() {
  for (;;) {
    while (pos_ < doc_.size() && !is_string_special(static_cast<unsigned char>(doc_[pos_]))) ++pos_;
    if (pos_ == doc_.size()) return std::unexpected(error(msg::kEofString));
    unsigned char c = static_cast<unsigned char>(doc_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c != '\\') return std::unexpected(error(msg::kControlCharacter));
    ++pos_;
    auto ch = next();
    if (!ch) return std::unexpected(error(msg::kEofString));
    switch (*ch) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        // Any four hex digits will do here: nothing is built from a skipped string.
        TRY(decode_hex_escape());
        break;
      default:
        return std::unexpected(error(msg::kInvalidEscape));
    }
  }
}

Result<void> TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = next();
    if (!c) return std::unexpected(error(msg::kEofValue));
    // The mismatching byte has already been consumed, so the position counts it: "nulx" fails at
    // column 4.
    if (*c != static_cast<unsigned char>(expected)) return std::unexpected(error(msg::kExpectedIdent));
  }
  return {};
}

Result<Number> TextReader::parse_number(bool positive) {
  // Steps back over the eaten minus so that start covers the whole number text, which
  // parse_float_text later converts with its sign. The caller must therefore have eaten exactly
  // that one byte when positive is false.
  const std::size_t start = positive ? pos_ : pos_ - 1;
  auto c = next();
  if (!c) return std::unexpected(error(msg::kEofValue));
  if (*c == '0') {
    // JSON allows no leading zeros, so "01" fails while "0", "0.5" and "0e1" go on.
    if (is_digit(peek_or_null())) return std::unexpected(peek_error(msg::kInvalidNumber));
    return parse_number_rest(positive, 0, start);
  }
  if (!is_digit(*c)) return std::unexpected(error(msg::kInvalidNumber));
  std::uint64_t significand = *c - '0';
  for (;;) {
    // peek_or_null gives 0 at the end of the document, which is not a digit, so digit loops stop
    // there without a separate end check.
    unsigned char d = peek_or_null();
    if (!is_digit(d)) break;
    std::uint64_t digit = d - '0';
    // Tests before multiplying, since the product itself could wrap. The maximum is
    // 18446744073709551615: after 1844674407370955161 a 5 still fits, because (max - 5) / 10
    // equals the significand, but a 6 lowers that quotient by one and takes the branch.
    if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      // Too large for 64 bits: the rest is read as a double.
      while (is_digit(peek_or_null())) eat();
      return parse_float_text(positive, start);
    }
    eat();
    significand = significand * 10 + digit;
  }
  return parse_number_rest(positive, significand, start);
}

// Chooses how the number is held once its integer digits are read. A fraction or exponent makes it
// a double, so "1.0" and "1" differ in kind; otherwise it stays an integer as long as it fits.
Result<Number> TextReader::parse_number_rest(bool positive, std::uint64_t significand, std::size_t start) {
  unsigned char c = peek_or_null();
  if (c == '.' || c == 'e' || c == 'E') return parse_float_text(positive, start);
  if (positive) return Number::pos(significand);
  // An integer has no negative zero, so "-0" becomes a double to keep its sign.
  if (significand == 0) return Number::flt(-0.0);
  // The limit is 2^63, one more than the largest int64, because -9223372036854775808 still fits.
  // Anything further below becomes a double.
  if (significand > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
    return Number::flt(-static_cast<double>(significand));
  // Negates in unsigned arithmetic, where wrapping is defined. Negating a signed 2^63 would
  // overflow, whereas 0 - 2^63 wraps to the bit pattern of the smallest int64.
  return Number::neg(static_cast<std::int64_t>(0 - significand));
}

// Reads the fraction and exponent (if any) at the cursor, then converts the
// whole number text, which begins at `begin` (its sign included).
Result<Number> TextReader::parse_float_text(bool positive, std::size_t begin) {
  if (peek_or_null() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    if (!digits) {
      // A point needs at least one digit after it. "1.x" is an invalid number, while "1." at the
      // end of the document is reported as cut short.
      if (peek()) return std::unexpected(peek_error(msg::kInvalidNumber));
      return std::unexpected(peek_error(msg::kEofValue));
    }
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    // Remembers where the exponent begins, so the mantissa can be searched for a non-zero digit if
    // the exponent grows too large.
    const std::size_t mantissa_end = pos_;
    eat();
    bool positive_exponent = true;
    if (peek_or_null() == '+' || peek_or_null() == '-') {
      positive_exponent = peek_or_null() == '+';
      eat();
    }
    auto d = next();
    if (!d) return std::unexpected(error(msg::kEofValue));
    if (!is_digit(*d)) return std::unexpected(error(msg::kInvalidNumber));
    std::int32_t exponent = *d - '0';
    while (is_digit(peek_or_null())) {
      const std::int32_t digit = peek_or_null() - '0';
      eat();
      // Same check before multiplying as for the significand: 2147483647 fits, and the last digit
      // of 2147483648 enters this branch. The digit is eaten beforehand so that the error position
      // counts it.
      if (exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // An exponent beyond 32 bits: a non-zero number is out of range right
        // at this digit; zero, or a number shrinking past every double, is zero.
        const std::string_view mantissa = doc_.substr(begin, mantissa_end - begin);
        const bool zero = mantissa.find_first_of("123456789") == std::string_view::npos;
        if (positive_exponent && !zero) return std::unexpected(error(msg::kNumberOutOfRange));
        while (is_digit(peek_or_null())) eat();
        return Number::flt(positive ? 0.0 : -0.0);
      }
      exponent = exponent * 10 + digit;
    }
  }
  std::string_view text = doc_.substr(begin, pos_ - begin);
  double value = 0.0;
  // The loops above have already enforced the JSON grammar, so the text has no leading plus or
  // bare point. from_chars ignores the locale, unlike strtod, so the decimal point is always '.'.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports the same code for too large and too small and leaves value untouched, so
  // the two cases must be told apart from the text. Overflow is an error; underflow becomes a
  // signed zero.
  if (ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal magnitude of the text.
    std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    std::int64_t exponent = 0;
    if (mantissa.size() < text.size()) {
      std::string_view exp_text = text.substr(mantissa.size() + 1);
      bool negative = !exp_text.empty() && exp_text[0] == '-';
      if (!exp_text.empty() && (exp_text[0] == '-' || exp_text[0] == '+')) exp_text.remove_prefix(1);
      // The cap keeps the sum with magnitude far from the limits of 64 bits; an exponent that
      // large decides the outcome in any case.
      for (char ch : exp_text) exponent = std::min<std::int64_t>(exponent * 10 + (ch - '0'), 1'000'000'000);
      if (negative) exponent = -exponent;
    }
    // Ends up as the power of ten of the first non-zero digit, before the exponent is applied:
    // "123.4" gives 2, "0.001" gives -3. Leading zeros count only after the point, and later
    // digits only before it.
    std::int64_t magnitude = 0;
    bool seen_point = false, seen_nonzero = false;
    for (char ch : mantissa) {
      if (ch == '-') continue;
      if (ch == '.') {
        seen_point = true;
        continue;
      }
      if (!seen_nonzero && ch == '0') {
        if (seen_point) --magnitude;
        continue;
      }
      if (!seen_nonzero) {
        seen_nonzero = true;
        if (seen_point) --magnitude;
        continue;
      }
      if (!seen_point) ++magnitude;
    }
    // The sign is enough, because out-of-range doubles lie hundreds of powers of ten from 1 on
    // either side. "1e400" gives 0 + 400 and fails; "0.001e-400" gives -403 and becomes zero.
    if (seen_nonzero && magnitude + exponent > 0) return std::unexpected(error(msg::kNumberOutOfRange));
    value = positive ? 0.0 : -0.0;
  } else if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  return Number::flt(value);
}

// Checks the grammar only and converts nothing, so "1e999" can be skipped although parse_number
// rejects it as out of range. Input ending after a minus sign or in an exponent is reported as an
// invalid number here, where parse_number reports an unexpected end.
Result<void> TextReader::ignore_number() {
  auto c = next();
  if (!c) return std::unexpected(error(msg::kInvalidNumber));
  if (*c == '0') {
    if (is_digit(peek_or_null())) return std::unexpected(peek_error(msg::kInvalidNumber));
  } else if (is_digit(*c)) {
    while (is_digit(peek_or_null())) eat();
  } else {
    return std::unexpected(error(msg::kInvalidNumber));
  }
  if (peek_or_null() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    if (!digits) return std::unexpected(peek_error(msg::kInvalidNumber));
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    auto d = next();
    if (!d || !is_digit(*d)) return std::unexpected(error(msg::kInvalidNumber));
    while (is_digit(peek_or_null())) eat();
  }
  return {};
}

Result<void> TextReader::ignore_value() {
  // An explicit stack of open brackets: skipped values may nest to any depth.
  std::vector<unsigned char> stack;
  // Holds the innermost open bracket while one of its values is read; the stack holds the ones
  // outside it. Keeping it apart means a container of scalars never touches the stack, so it needs
  // no allocation.
  std::optional<unsigned char> enclosing;
  for (;;) {
    auto peeked = peek_ws();
    if (!peeked) return std::unexpected(peek_error(msg::kEofValue));
    std::optional<unsigned char> frame;
    switch (*peeked) {
      case 'n': eat(); if (auto r = parse_ident("ull"); !r) return r; break;
      case 't': eat(); if (auto r = parse_ident("rue"); !r) return r; break;
      case 'f': eat(); if (auto r = parse_ident("alse"); !r) return r; break;
      case '-': eat(); if (auto r = ignore_number(); !r) return r; break;
      case '"': eat(); if (auto r = ignore_string(); !r) return r; break;
      case '[':
      case '{':
        // The bracket that was innermost moves to the stack, since the container being opened
        // takes its place.
        if (enclosing) stack.push_back(*enclosing);
        enclosing.reset();
        eat();
        frame = *peeked;
        break;
      default:
        if (is_digit(*peeked)) {
          if (auto r = ignore_number(); !r) return r;
          break;
        }
        return std::unexpected(peek_error(msg::kExpectedValue));
    }
    bool accept_comma;
    unsigned char current;
    // Decides which container the cursor is now in. A newly opened one may close or start its
    // first value but takes no comma, while after a finished value a comma or the closing bracket
    // must follow. With no container left, the outermost value is complete.
    if (frame) {
      accept_comma = false;
      current = *frame;
    } else if (enclosing) {
      accept_comma = true;
      current = *enclosing;
      enclosing.reset();
    } else if (!stack.empty()) {
      accept_comma = true;
      current = stack.back();
      stack.pop_back();
    } else {
      return {};
    }
    // Closes as many containers as end here, so "]]}" is handled in one run of this loop. It
    // leaves by break when another value is due, and by return when the outermost bracket closes.
    for (;;) {
      auto c = peek_ws();
      if (c && *c == ',' && accept_comma) {
        eat();
        break;
      }
      if (c && ((*c == ']' && current == '[') || (*c == '}' && current == '{'))) {
        eat();
        if (stack.empty()) return {};
        current = stack.back();
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (c) {
        if (accept_comma)
          return std::unexpected(
              peek_error(current == '[' ? msg::kExpectedListCommaOrEnd : msg::kExpectedObjectCommaOrEnd));
        // Only reached just after an opening bracket, with the first element or key still unread.
        // A stray comma, as in "[,", passes here and is refused as a missing value on the next
        // round; in an object it fails the key check below.
        break;
      }
      return std::unexpected(peek_error(current == '[' ? msg::kEofList : msg::kEofObject));
    }
    // In an object the key and colon are consumed here, so the top of the outer loop sees a plain
    // value in both kinds of container.
    if (current == '{') {
      auto c = peek_ws();
      if (!c) return std::unexpected(peek_error(msg::kEofObject));
      if (*c != '"') return std::unexpected(peek_error(msg::kKeyMustBeString));
      eat();
      if (auto r = ignore_string(); !r) return r;
      auto colon = peek_ws();
      if (!colon) return std::unexpected(peek_error(msg::kEofObject));
      if (*colon != ':') return std::unexpected(peek_error(msg::kExpectedColon));
      eat();
    }
    enclosing = current;
  }
}

// A scalar is read in full, so a malformed one yields its own syntax error instead of a type
// error, and a well-formed one places the error after its last byte. Arrays and objects are named
// from the bracket alone and stay uneaten.
JsonError TextReader::peek_invalid_type(std::string_view expected) {
  auto c = peek_ws();
  std::string found;
  if (!c) return peek_error(msg::kExpectedValue);
  switch (*c) {
    case 'n':
      eat();
      if (auto r = parse_ident("ull"); !r) return r.error();
      found = "null";
      break;
    case 't':
      eat();
      if (auto r = parse_ident("rue"); !r) return r.error();
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (auto r = parse_ident("alse"); !r) return r.error();
      found = "boolean `false`";
      break;
    case '-': {
      eat();
      auto n = parse_number(false);
      if (!n) return n.error();
      found = n->describe();
      break;
    }
    case '"': {
      eat();
      auto s = parse_string();
      if (!s) return s.error();
      found = describe_string(*s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (is_digit(*c)) {
        auto n = parse_number(true);
        if (!n) return n.error();
        found = n->describe();
        break;
      }
      return peek_error(msg::kExpectedValue);
  }
  return error(invalid_type(found, expected));
}

// A closing bracket is left in place for end_seq. On the first call no comma is expected and first
// is cleared; later calls require one. For "[1,]" the second call eats the comma, finds ']' and
// reports a trailing comma.
Result<bool> TextReader::next_element(bool& first) {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(msg::kEofList));
  if (*c == ']') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error(msg::kExpectedListCommaOrEnd));
  }
  if (!c) return std::unexpected(peek_error(msg::kEofValue));
  if (*c == ']') return std::unexpected(peek_error(msg::kTrailingComma));
  return true;
}

// Follows the same steps as next_element but also eats the key's opening quote, so the caller must
// go straight to parse_string. For "{,", the first call lets the comma through to the last check,
// which reports that a key must be a string.
Result<bool> TextReader::next_key(bool& first) {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(msg::kEofObject));
  if (*c == '}') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return std::unexpected(peek_error(msg::kExpectedObjectCommaOrEnd));
  }
  if (!c) return std::unexpected(peek_error(msg::kEofValue));
  if (*c == '"') {
    eat();
    return true;
  }
  if (*c == '}') return std::unexpected(peek_error(msg::kTrailingComma));
  return std::unexpected(peek_error(msg::kKeyMustBeString));
}

Result<void> TextReader::object_colon() {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(msg::kEofObject));
  if (*c != ':') return std::unexpected(peek_error(msg::kExpectedColon));
  eat();
  return {};
}

// After next_element returned false the cursor is at ']' and this just eats it. The other branches
// serve a caller that stops earlier: a comma directly before ']' is a trailing comma, and further
// elements are trailing characters.
Result<void> TextReader::end_seq() {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(msg::kEofList));
  if (*c == ']') {
    eat();
    return {};
  }
  if (*c == ',') {
    eat();
    auto after = peek_ws();
    if (after && *after == ']') return std::unexpected(peek_error(msg::kTrailingComma));
    return std::unexpected(peek_error(msg::kTrailingCharacters));
  }
  return std::unexpected(peek_error(msg::kTrailingCharacters));
}

Result<void> TextReader::end_map() {
  auto c = peek_ws();
  if (!c) return std::unexpected(peek_error(msg::kEofObject));
  if (*c == '}') {
    eat();
    return {};
  }
  // Unlike end_seq, the comma is neither eaten nor followed up, so whatever comes after it the
  // error is a trailing comma placed at the comma.
  if (*c == ',') return std::unexpected(peek_error(msg::kTrailingComma));
  return std::unexpected(peek_error(msg::kTrailingCharacters));
}

Result<void> TextReader::end() {
  if (peek_ws()) return std::unexpected(peek_error(msg::kTrailingCharacters));
  return {};
}

}  // namespace quorvane::json
