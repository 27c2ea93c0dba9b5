/*
 * Reads the release manifest and parses and orders the version numbers that decide whether a
 * release is newer. Parsing cuts the text from the right: build part, then pre-release, then the
 * three core numbers. Comparison relies on the forms the parser lets through, above all numbers
 * without leading zeros.
 */
#include "updater/release_manifest.hpp"

#include <algorithm>
#include <charconv>

#include "result/try.hpp"

namespace quorvane::updater {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits beyond the 64-bit range give nullopt too, as from_chars reports them out of range.
std::optional<std::uint64_t> number(std::string_view text) {
  // No leading zero but for "0" itself.
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool identifier_ok(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept, and an empty text gives one empty part. That is how "1..2" or a trailing
// '-' reaches the checks and is refused.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Pre-release identifiers: numbers compare as numbers and below texts.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Without leading zeros the longer number is the larger: "9" ranks below "10". Comparing
    // lengths avoids converting to an integer.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  // Texts compare by character code, so "RC" ranks below "rc".
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A version without a pre-release ranks above the same version with one.
  if (a.prerelease.empty() || b.prerelease.empty()) return a.prerelease.empty() <=> b.prerelease.empty();
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list ranks higher: "1.0.0-rc" is below
  // "1.0.0-rc.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  // The build part goes first because it may itself contain '-', as in "1.2.3+a-b". It is checked
  // but not stored, so versions that differ in it alone are equal.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.')) {
      if (!identifier_ok(id)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  ReleaseVersion version;
  // The first '-' starts the pre-release; later ones belong to its identifiers, so "1.0.0-rc-1"
  // has the single identifier "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      // A numeric identifier must also pass number(), which refuses "rc.01".
      if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
      version.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body) {
  TRY_ASSIGN(manifest, json::read_json_record<ReleaseManifest>(body, true), [](const json::JsonError& error) {
    return "Le manifeste de mise à jour est illisible (json) : " + error.display();
  });
  // Updater::check dereferences its own parse of this version without testing it, and depends on
  // this refusal.
  if (!parse_release_version(manifest.version)) {
    return std::unexpected("Le manifeste de mise à jour donne une version invalide (json) : " + manifest.version);
  }
  return manifest;
}

}  // namespace quorvane::updater
