#include "storage/path_text.hpp"

#include <cstdint>

#include "documents/json/text_reader.hpp"

namespace quorvane::storage {
namespace {

// Length of the well-formed prefix of the sequence starting at text[i], and
// whether it forms a whole character. Follows the table of well-formed byte
// sequences, so an ill-formed part is replaced as a whole, never byte by byte.
struct Scan {
  std::size_t length;
  bool complete;
};

Scan scan_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return {1, true};
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + length >= text.size()) return {length, false};
    const std::uint8_t b = byte(i + length);
    const std::uint8_t min = k == 0 ? lo : 0x80;
    const std::uint8_t max = k == 0 ? hi : 0xBF;
    if (b < min || b > max) return {length, false};
    ++length;
  }
  return {length, true};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  append_lossy_utf8(out, bytes);
  return out;
}

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  // Well-formed stretches are copied whole: a path is almost always one.
  std::size_t well_formed_from = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Scan s = scan_sequence(bytes, i);
    if (!s.complete) {
      out.append(bytes.substr(well_formed_from, i - well_formed_from));
      out += "\xEF\xBF\xBD";
      well_formed_from = i + s.length;
    }
    i += s.length;
  }
  out.append(bytes.substr(well_formed_from));
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

json::Result<std::string> path_json_text(const std::filesystem::path& path) {
  if (!json::is_valid_utf8(path.native())) return json::fail(json::msg::kPathNotUtf8);
  return path.native();
}

}  // namespace quorvane::storage
