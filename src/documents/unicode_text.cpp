/*
 * Decodes UTF-8 one character at a time and builds trimming, splitting and prefix cutting on that,
 * with ASCII-only case folding beside it. The white space functions step through a text with
 * white_at, which decodes through decode_at and reports how far to advance. An ill-formed byte
 * advances by one and is never white space, so the loops always end. The views returned point into
 * the caller's text, which must outlive them.
 */
#include "documents/unicode_text.hpp"

namespace quorvane::documents {
namespace {

struct Decoded {
  char32_t character = 0;
  std::size_t length = 1;
  bool valid = false;
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character that starts at `i`; an ill-formed sequence decodes as one
// invalid byte.
Decoded decode_at(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  // C0 and C1 could only start overlong two-byte forms, so the range begins at C2 and the later
  // overlong test covers just lengths 3 and 4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return {};
  }
  if (i + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte(i + k))) return {};
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  // E0 80 80 has the right shape but yields 0, which is below 0x800 and therefore refused.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool out_of_range = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
  if (overlong || out_of_range) return {};
  return {value, length, true};
}

// Sets length even when the answer is false, because the splitting loop advances by it either way.
bool white_at(std::string_view text, std::size_t i, std::size_t& length) {
  Decoded d = decode_at(text, i);
  length = d.length;
  return d.valid && is_unicode_white_space(d.character);
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t length = 0;
  while (begin < text.size() && white_at(text, begin, length)) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Back to the first byte of the last character (at most three steps).
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    // The character must end exactly at end. In "a" + space + 80, the step back from the stray 80
    // lands on the space, whose length 1 falls short, so both bytes stay.
    if (!white_at(text, start, length) || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  std::size_t piece_start = 0;
  std::size_t length = 0;
  while (i < text.size()) {
    if (white_at(text, i, length)) {
      if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
      i += length;
      // The next piece starts after this white space; a second one in a row then finds i ==
      // piece_start and adds nothing.
      piece_start = i;
    } else {
      i += length;
    }
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

TextPrefix first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // An ill-formed byte counts as one character here.
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) i += decode_at(text, i).length;
  return {text.substr(0, i), i < text.size()};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowered(a[i]) != ascii_lowered(b[i])) return false;
  }
  return true;
}

void lower_ascii_letters(std::string& text) {
  for (char& c : text) c = ascii_lowered(c);
}

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  lower_ascii_letters(lowered);
  return lowered;
}

}  // namespace quorvane::documents
