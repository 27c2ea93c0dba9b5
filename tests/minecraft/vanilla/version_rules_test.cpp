/*
 * Checks rules_allow with one table of rule lists, each judged on the Windows and the Linux
 * profile. The small helpers build rules with a single condition, so that a case shows the effect
 * of that condition alone. The table fixes the outcome as the action of the last rule that
 * matches, with an empty list allowing and a list without a match denying.
 */
#include "minecraft/vanilla/version_rules.hpp"

#include <gtest/gtest.h>

namespace quorvane::minecraft {
namespace {

using documents::ManifestRule;
using documents::RuleOs;
using platform::kLinuxPlatform;
using platform::kWindowsPlatform;

// With the defaults a rule has no condition and matches on both profiles.
ManifestRule rule(std::string action, std::optional<RuleOs> os = std::nullopt, std::map<std::string, bool> features = {}) {
  return ManifestRule{std::move(action), std::move(os), std::move(features)};
}
// These three helpers each fill one member of RuleOs and leave the other two unset.
RuleOs os_named(std::string name) { return RuleOs{std::move(name), std::nullopt, std::nullopt}; }
RuleOs os_arch(std::string arch) { return RuleOs{std::nullopt, std::move(arch), std::nullopt}; }
RuleOs os_version(std::string version) { return RuleOs{std::nullopt, std::nullopt, std::move(version)}; }

struct Case {
  const char* what;
  std::vector<ManifestRule> rules;
  FeatureFlags flags;
  bool windows;  // expected on the Windows profile
  bool linux;    // expected on the Linux profile
};

TEST(VersionRules, DecideByTheLastMatchingRule) {
  // In "allow, disallow osx" the second rule matches neither profile, so the first one stands.
  // With "Windows" it matches there, as letter case is ignored, and overrides the allow. A
  // matching rule whose action is anything but "allow" denies, as "allowed" shows. A blank
  // version, no-break and ideographic spaces included, makes a rule match nowhere, while RuleOs
  // without members restricts nothing. A feature flag that is not given counts as false, so a rule
  // asking for false matches with no flags set.
  const std::vector<Case> cases = {
      {"empty list", {}, {}, true, true},
      {"allow", {rule("allow")}, {}, true, true},
      {"disallow", {rule("disallow")}, {}, false, false},
      {"ALLOW", {rule("ALLOW")}, {}, true, true},
      {"allowed", {rule("allowed")}, {}, false, false},
      {"empty action", {rule("")}, {}, false, false},
      {"allow osx only", {rule("allow", os_named("osx"))}, {}, false, false},
      {"allow windows only", {rule("allow", os_named("windows"))}, {}, true, false},
      {"allow linux only", {rule("allow", os_named("linux"))}, {}, false, true},
      {"allow, disallow osx", {rule("allow"), rule("disallow", os_named("osx"))}, {}, true, true},
      {"allow, disallow Windows", {rule("allow"), rule("disallow", os_named("Windows"))}, {}, false, true},
      {"allow, disallow LINUX", {rule("allow"), rule("disallow", os_named("LINUX"))}, {}, true, false},
      {"windows-x64 is not windows", {rule("allow", os_named("windows-x64"))}, {}, false, false},
      {"x86", {rule("allow", os_arch("x86"))}, {}, false, false},
      {"X86_64", {rule("allow", os_arch("X86_64"))}, {}, true, true},
      {"amd64", {rule("allow", os_arch("amd64"))}, {}, true, true},
      {"arm64", {rule("allow", os_arch("arm64"))}, {}, true, true},
      {"version pattern", {rule("allow", os_version("^10\\."))}, {}, true, true},
      {"empty version", {rule("allow", os_version(""))}, {}, false, false},
      {"blank version", {rule("allow", os_version(" \t\u00a0\u3000"))}, {}, false, false},
      {"os without members", {rule("allow", RuleOs{})}, {}, true, true},
      {"demo user, no flags", {rule("allow", std::nullopt, {{"is_demo_user", true}})}, {}, false, false},
      {"demo user set", {rule("allow", std::nullopt, {{"is_demo_user", true}})}, {{"is_demo_user", true}}, true, true},
      {"resolution false, no flags", {rule("allow", std::nullopt, {{"has_custom_resolution", false}})}, {}, true, true},
      {"resolution false, set true",
       {rule("allow", std::nullopt, {{"has_custom_resolution", false}})},
       {{"has_custom_resolution", true}},
       false,
       false},
      {"flag names are case-sensitive",
       {rule("allow", std::nullopt, {{"is_demo_user", true}})},
       {{"IS_DEMO_USER", true}},
       false,
       false},
  };
  for (const Case& c : cases) {
    // The profile is an argument, so both columns are checked on any machine. EXPECT lets the
    // remaining cases run after a mismatch.
    EXPECT_EQ(rules_allow(c.rules, c.flags, kWindowsPlatform), c.windows) << c.what;
    EXPECT_EQ(rules_allow(c.rules, c.flags, kLinuxPlatform), c.linux) << c.what;
  }
}

}  // namespace
}  // namespace quorvane::minecraft
