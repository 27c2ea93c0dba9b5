// The text rules for entry names and link targets, case by case.
#include <gtest/gtest.h>

#include <string>

#include "archive/entry_name.hpp"

namespace quorvane::archive {
namespace {

// One stored name and what enclosed_name must make of it. The path stays empty in refused rows,
// where it is not compared.
struct NameCase {
  std::string stored;
  bool accepted;
  std::string path;  // the enclosed path when accepted
  // Expected names_folder: true for a name ending in a separator, and for "./", which resolves to
  // the target itself with an empty path.
  bool folder = false;
};

template <std::size_t N>
void expect_names(const NameCase (&cases)[N], NameRules rules) {
  for (const auto& c : cases) {
    auto name = enclosed_name(c.stored, rules);
    EXPECT_EQ(name.has_value(), c.accepted) << '"' << c.stored << '"';
    // A wrongly accepted name has already failed the check above, so its text is not compared with
    // the row's empty path.
    if (name && c.accepted) {
      EXPECT_EQ(name->text(), c.path) << c.stored;
      EXPECT_EQ(name->names_folder, c.folder) << c.stored;
    }
  }
}

// Climbing is judged by the depth reached, not by the presence of "..": "a/../b.txt" goes down to
// 1 and back to 0, so it stays inside, while "a/../../x" would reach -1 and is refused.
// Backslashes count as separators throughout.
TEST(EnclosedNameTest, AcceptsNamesInsideAndRefusesEveryWayOut) {
  // The row with a NUL gives its length, 3, since a plain literal would end at the NUL and test
  // just "a".
  const NameCase cases[] = {
      {"jdk/bin/java", true, "jdk/bin/java"},
      {"jdk\\bin\\java.exe", true, "jdk/bin/java.exe"},
      {"jdk/lib/", true, "jdk/lib", true},
      {"jdk\\lib\\", true, "jdk/lib", true},
      {"./a/./b", true, "a/b"},
      {"a/../b.txt", true, "b.txt"},
      {"a\\..\\b.txt", true, "b.txt"},
      {"./", true, "", true},
      {"a/b:c", true, "a/b:c"},  // a colon past the start is an ordinary character here
      {"\xc3\xa9t\xc3\xa9.txt", true, "\xc3\xa9t\xc3\xa9.txt"},
      {"", false, ""},
      {"../x", false, ""},
      {"..", false, ""},
      {"a/../../x", false, ""},
      {"a\\..\\..\\x", false, ""},
      {"a/b/../../../x", false, ""},
      {"/abs", false, ""},
      {"\\abs", false, ""},
      {"\\\\server\\share\\x", false, ""},
      {"C:x", false, ""},
      {"C:\\x", false, ""},
      {"c:/x", false, ""},
      {"a//b", false, ""},
      {"a\\/b", false, ""},
      {"a//", false, ""},
      {std::string("a\0b", 3), false, ""},
      {"a\nb", false, ""},
      {"a\x7f", false, ""},
      {"a\x1b[31m", false, ""},
  };
  expect_names(cases, NameRules::strict);
}

// Dropping empty components must not hide a climb: "a//..//../x" becomes a/../../x, which still
// leaves by one level. A leading double separator stays an absolute name instead of being skipped
// as empty.
TEST(EnclosedNameTest, LenientRulesSkipEmptyComponentsAndKeepControlCharactersButNotTheWaysOut) {
  const NameCase cases[] = {
      {"jdk/legal//doubled.txt", true, "jdk/legal/doubled.txt"},
      {"jdk\\/lib", true, "jdk/lib"},
      {"a//", true, "a", true},
      {"jdk/\x01odd\nname", true, "jdk/\x01odd\nname"},
      {"a\x7f", true, "a\x7f"},
      {"a/../b.txt", true, "b.txt"},
      {"", false, ""},
      {std::string("a\0b", 3), false, ""},
      {"/abs", false, ""},
      {"\\abs", false, ""},
      {"\\\\server\\share\\x", false, ""},
      {"//server/share/x", false, ""},
      {"C:x", false, ""},
      {"c:/x", false, ""},
      {"../x", false, ""},
      {"a//..//../x", false, ""},
  };
  expect_names(cases, NameRules::lenient);
}

// The depth is the number of leading ".." a target may use: at depth 1 "../java.base/LICENSE"
// passes and "../../etc" does not. Unlike entry names, link targets may hold no backslash and no
// ".." after a name.
TEST(LinkTargetTest, OnlyLeadingClimbsWithinTheDepthThenNames) {
  struct Case {
    std::size_t depth;
    std::string target;
    bool accepted;
  };
  const Case cases[] = {
      {2, "../java.base/LICENSE", true},
      {1, "../java.base/LICENSE", true},
      {0, "libjli.so", true},
      {0, "./lib/libjli.so", true},
      {1, "..", true},
      {2, "../../x", true},
      {0, "../x", false},
      {1, "../../etc", false},
      {3, "a/../b", false},  // stays inside as text, but "a" could itself be a link
      {3, "a/../../..", false},
      {0, "/etc/passwd", false},
      {0, "/tmp/outside", false},
      {0, "C:\\Windows", false},
      {1, "..\\x", false},
      {0, "a\\b", false},
      {0, "", false},
      {0, "a//b", false},
      {0, std::string("a\0b", 3), false},
      {0, "a\tb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_link_target(c.depth, c.target).has_value(), c.accepted)
        << '"' << c.target << "\" at depth " << c.depth;
  }
}

}  // namespace
}  // namespace quorvane::archive
