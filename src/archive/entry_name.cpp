/*
 * Judges entry names and link targets component by component. Both public checks first go through
 * check_text, which refuses empty and rooted text, and then split what is left. enclosed_name
 * resolves ".." by using its component list as a stack, while check_link_target only counts the
 * leading climbs. A refusal is returned as its reason in words.
 */
#include "archive/entry_name.hpp"

#include "result/try.hpp"

namespace quorvane::archive {

namespace {

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

bool starts_with_drive(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return false;
  const char letter = text[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// The common refusals of names and link targets, before any splitting.
std::expected<void, std::string> check_text(std::string_view text, NameRules rules = NameRules::strict) {
  if (text.empty()) return std::unexpected("empty name");
  // Tested apart from the other control characters because the lenient rules skip that check, and
  // a NUL would end the name early in a system call.
  if (text.find('\0') != std::string_view::npos) return std::unexpected("NUL in name");
  if (rules == NameRules::strict && has_control_character(text)) return std::unexpected("control character in name");
  if (text.front() == '/' || text.front() == '\\') return std::unexpected("absolute name");
  if (starts_with_drive(text)) return std::unexpected("drive letter in name");
  return {};
}

// Splits at every separator; "a/" gives "a" and a last empty component.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    // The last part is pushed even when empty, so the result has at least one element and
    // enclosed_name may call back() on it.
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string EnclosedName::text() const {
  std::string joined;
  for (const auto& component : components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  return joined;
}

std::expected<EnclosedName, std::string> enclosed_name(std::string_view stored, NameRules rules) {
  TRY(check_text(stored, rules));
  auto parts = split(stored, "/\\");
  EnclosedName name;
  // Only one trailing separator is taken off: "a//" still leaves "a" and an empty part, which the
  // strict rules refuse and the lenient ones skip.
  if (parts.back().empty()) {
    name.names_folder = true;
    parts.pop_back();
  }
  for (const auto part : parts) {
    if (part.empty() && rules == NameRules::strict) return std::unexpected("empty component in name");
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // For "a/../../x", the first ".." removes "a" and the second finds the list empty. "a/.." is
      // accepted with no components left.
      if (name.components.empty()) return std::unexpected("name climbs out of the target folder");
      name.components.pop_back();
      continue;
    }
    name.components.emplace_back(part);
  }
  return name;
}

std::expected<void, std::string> check_link_target(std::size_t link_folder_depth, std::string_view target) {
  // Called without rules, so link targets get the strict check even when entry names are read
  // leniently.
  TRY(check_text(target), [&](auto&& e) { return "link target: " + std::move(e); });
  if (target.find('\\') != std::string_view::npos) return std::unexpected("backslash in link target");
  std::size_t climbs = 0;
  bool named = false;
  for (const auto part : split(target, "/")) {
    if (part.empty()) return std::unexpected("empty component in link target");
    if (part == ".") continue;
    if (part == "..") {
      if (named) return std::unexpected("link target climbs after a name");
      // At depth 1, "../x" counts one climb and passes; "../../x" counts two and is refused.
      if (++climbs > link_folder_depth) return std::unexpected("link target leads out of the target folder");
      continue;
    }
    named = true;
  }
  return {};
}

}  // namespace quorvane::archive
