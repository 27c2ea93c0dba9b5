#pragma once
// Character rules of skin names and ids, on UTF-8 text.

#include <string>
#include <string_view>

namespace quorvane::skins {

// Unicode control characters (U+0000 to U+001F, U+007F to U+009F).
bool is_control_character(char32_t c);

// True when the (valid UTF-8) text holds a control character.
bool has_control_character(std::string_view text);

// Calls `visit(code_point, bytes)` for each character of valid UTF-8 text,
// stopping early when it answers false.
template <class Visit>
void for_each_character(std::string_view text, Visit&& visit);

// The code point starting at text[i] and its length in bytes (valid UTF-8).
std::pair<char32_t, std::size_t> decode_character(std::string_view text, std::size_t i);

template <class Visit>
void for_each_character(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = decode_character(text, i);
    if (!visit(c, text.substr(i, length))) return;
    i += length;
  }
}

}  // namespace quorvane::skins
