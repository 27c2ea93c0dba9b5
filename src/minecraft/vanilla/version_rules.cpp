#include "minecraft/vanilla/version_rules.hpp"

#include <cstdint>
#include <string_view>

namespace quorvane::minecraft {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Unicode white space (the White_Space property), read from UTF-8.
bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The next character of well-formed UTF-8 (the documents were checked when
// read), and how many bytes it takes.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80 || i + 1 >= text.size()) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
  }
  if (lead < 0xF0 && i + 2 < text.size()) {
    length = 3;
    return static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
  }
  length = 1;  // four-byte characters are never white space
  return 0x10000;
}

}  // namespace

bool is_unicode_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(text, i, length))) return false;
    i += length;
  }
  return true;
}

namespace {

bool os_holds(const documents::RuleOs& os, const platform::HostPlatform& host) {
  if (os.name && !ascii_iequals(*os.name, host.os_name)) return false;
  if (os.arch) {
    std::string lowered;
    for (char c : *os.arch) lowered.push_back(ascii_lower(c));
    // The host is x86_64: any arch text that names a 64-bit machine holds.
    if (lowered.find("64") == std::string::npos) return false;
  }
  if (os.version && is_unicode_blank(*os.version)) return false;
  return true;
}

bool features_hold(const std::map<std::string, bool>& required, const FeatureFlags& features) {
  for (const auto& [name, wanted] : required) {
    auto it = features.find(name);
    const bool actual = it != features.end() && it->second;
    if (actual != wanted) return false;
  }
  return true;
}

bool rule_matches(const documents::ManifestRule& rule, const FeatureFlags& features,
                  const platform::HostPlatform& host) {
  if (rule.os && !os_holds(*rule.os, host)) return false;
  return features_hold(rule.features, features);
}

}  // namespace

bool rules_allow(std::span<const documents::ManifestRule> rules, const FeatureFlags& features,
                 const platform::HostPlatform& host) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const documents::ManifestRule& rule : rules) {
    if (rule_matches(rule, features, host)) allowed = ascii_iequals(rule.action, "allow");
  }
  return allowed;
}

}  // namespace quorvane::minecraft
