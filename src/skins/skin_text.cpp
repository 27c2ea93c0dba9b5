/*
 * Decodes UTF-8 one character at a time for the control character tests, relying on callers to
 * have checked the encoding.
 */
#include "skins/skin_text.hpp"


namespace quorvane::skins {

std::pair<char32_t, std::size_t> decode_character(std::string_view text, std::size_t i) {
  // Positions past the end read as zero, so a cut sequence never reads outside the text.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(k < text.size() ? text[k] : 0); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  // "é" is C3 A9: 3 shifted left by 6, plus 0x29, gives U+00E9.
  if ((b0 & 0xE0) == 0xC0) return {((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), 2};
  if ((b0 & 0xF0) == 0xE0) return {((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu), 3};
  return {((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu),
          4};
}

bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control_character(std::string_view text) {
  bool found = false;
  for_each_character(text, [&](char32_t c, std::string_view) {
    found = is_control_character(c);
    return !found;
  });
  return found;
}

}  // namespace quorvane::skins
