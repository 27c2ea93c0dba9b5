// Encoding replies: compact values, text errors as JSON strings with the
// reply escapes, and the writer's failure text.

#include <gtest/gtest.h>

#include "app/command_reply.hpp"
#include "documents/local_files.hpp"

namespace quorvane::app {
namespace {

TEST(ReplyEncoding, ValuesAreCompactJson) {
  EXPECT_EQ(null_reply(), (CommandReply{true, "null"}));
  EXPECT_EQ(encode_reply_value(true), (CommandReply{true, "true"}));
  EXPECT_EQ(encode_reply_value(std::string("M.C507_abc/def")), (CommandReply{true, R"("M.C507_abc/def")"}));
  EXPECT_EQ(encode_reply_value(std::optional<documents::DirectoryLayout>()), (CommandReply{true, "null"}));

  documents::DirectoryLayout layout{"/d/r", "/d/a", "/d/i", "/d/rt", "/d/as", "/d/l", "/d/v", "/d/t", "/d/lg"};
  EXPECT_EQ(encode_reply_value(layout).json,
            R"({"root":"/d/r","accounts":"/d/a","instances":"/d/i","runtime":"/d/rt","assets":"/d/as",)"
            R"("libraries":"/d/l","versions":"/d/v","temp":"/d/t","logs":"/d/lg"})");
}

TEST(ReplyEncoding, AValueThatCannotBeWrittenGivesTheJsonErrorText) {
  documents::DirectoryLayout layout;
  layout.root = std::filesystem::path(std::string("/data/\xff"));
  EXPECT_EQ(encode_reply_value(layout), (CommandReply{false, R"("JSON error: path contains invalid UTF-8 characters")"}));
}

TEST(ReplyEncoding, TextErrorsKeepEveryCharacterWithTheReplyEscapes) {
  const std::string text = "a\"b\\c\nd\te\r\b\f\x01\x1f/\x7f é€";
  EXPECT_EQ(error_value_from_text(text),
            (CommandReply{false, "\"a\\\"b\\\\c\\nd\\te\\r\\b\\f\\u0001\\u001f/\x7f é€\""}));
}

}  // namespace
}  // namespace quorvane::app
