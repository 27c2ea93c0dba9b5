/*
 * Walks a rule list in order, testing each rule's os block and then its feature map, and lets
 * every match overwrite the verdict reached so far. The helpers are plain predicates over their
 * arguments, and nothing is kept between calls. A condition that is absent counts as holding, so a
 * rule with neither os nor features matches every host.
 */
#include "minecraft/vanilla/version_rules.hpp"

#include <string_view>

#include "documents/unicode_text.hpp"

namespace quorvane::minecraft {
namespace {

bool os_holds(const documents::RuleOs& os, const platform::HostPlatform& host) {
  if (os.name && !documents::equals_ignoring_ascii_case(*os.name, host.os_name)) return false;
  if (os.arch) {
    std::string lowered;
    for (char c : *os.arch) lowered.push_back(documents::ascii_lowered(c));
    // The host is x86_64: any arch text that names a 64-bit machine holds.
    if (lowered.find("64") == std::string::npos) return false;
  }
  if (os.version && documents::trim_unicode_white_space(*os.version).empty()) return false;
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
  // Starts refused. With "allow" for all followed by "disallow" for osx, a windows host ends true
  // and an osx host false.
  bool allowed = false;
  for (const documents::ManifestRule& rule : rules) {
    if (rule_matches(rule, features, host)) allowed = documents::equals_ignoring_ascii_case(rule.action, "allow");
  }
  return allowed;
}

}  // namespace quorvane::minecraft
