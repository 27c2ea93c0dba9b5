#include "documents/unicode_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane::documents {
namespace {

using ::testing::ElementsAre;

TEST(UnicodeText, TrimsWhiteSpaceOfEveryKindAtBothEnds) {
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n abc \n"), "abc");
  // No-break space, ideographic space, line separator, next line.
  EXPECT_EQ(trim_unicode_white_space("\xC2\xA0\xE3\x80\x80" "a b" "\xE2\x80\xA8\xC2\x85"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\xE2\x80\xA8"), "");
  EXPECT_EQ(trim_unicode_white_space(""), "");
  // A character that merely ends like a space is kept: U+00E9 then a broken byte.
  EXPECT_EQ(trim_unicode_white_space("\xC3\xA9 "), "\xC3\xA9");
  EXPECT_EQ(trim_unicode_white_space(" \xFF "), "\xFF");
}

TEST(UnicodeText, SplitsAtRunsOfWhiteSpace) {
  EXPECT_THAT(split_unicode_white_space("  a  b\xC2\xA0" "c\n"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(split_unicode_white_space(" \t "), ElementsAre());
}

TEST(UnicodeText, FirstCharactersCountsScalarValues) {
  EXPECT_EQ(first_characters("\xC3\xA9t\xC3\xA9", 2).prefix, "\xC3\xA9t");
  EXPECT_TRUE(first_characters("\xC3\xA9t\xC3\xA9", 2).cut);
  EXPECT_FALSE(first_characters("ab", 2).cut);
}

}  // namespace
}  // namespace quorvane::documents
