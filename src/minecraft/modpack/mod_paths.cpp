#include "minecraft/modpack/mod_paths.hpp"

#include <algorithm>

#include "documents/unicode_text.hpp"

namespace quorvane::minecraft {

std::string normalize_relative_path(const std::vector<std::string>& components) {
  std::string text(kModsPrefix);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '/';
    text += components[i];
  }
  return text;
}

std::string modpack_key(std::string_view relative_path, const platform::HostPlatform& host) {
  return host.paths_ignore_case ? documents::ascii_lowercase(relative_path) : std::string(relative_path);
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void sort_by_bytes(std::vector<std::string>& texts) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, like memcmp.
  std::ranges::stable_sort(texts);
}

}  // namespace quorvane::minecraft
