#pragma once
// Unicode white space on UTF-8 texts: trimming and splitting the way people
// read a text, not just ASCII blanks (a checksum file or a program's output may
// carry a no-break space or a line separator as well as a tab).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::documents {

// The White_Space property of Unicode.
bool is_unicode_white_space(char32_t c);

// The text without white space at either end. A byte that is not part of a
// well-formed sequence counts as a character that is not white space.
std::string_view trim_unicode_white_space(std::string_view text);

// The pieces between runs of white space, empty pieces skipped.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Same length and the same bytes once ASCII letters are folded to one case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ASCII A to Z turned into a to z; every other byte unchanged.
constexpr char ascii_lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
void lower_ascii_letters(std::string& text);
std::string ascii_lowercase(std::string_view text);

// The first `count` characters (Unicode scalar values) of a UTF-8 text, and
// whether characters were left out.
struct TextPrefix {
  std::string_view prefix;
  bool cut = false;
};
TextPrefix first_characters(std::string_view text, std::size_t count);

}  // namespace quorvane::documents
