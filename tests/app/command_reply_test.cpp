// Encoding replies: compact values, text errors as JSON strings with the
// reply escapes, and the writer's failure text.

#include <gtest/gtest.h>

#include "app/command_errors.hpp"
#include "app/command_reply.hpp"
#include "documents/local_files.hpp"

namespace quorvane::app {
namespace {

// Turns values and errors into CommandReply and compares the success flag and the JSON text byte
// for byte. Values go through encode_reply_value and give true; plain texts and the storage and
// Minecraft error payloads have their own functions and give false. When a value or an error
// object cannot be written, the reply falls back to a JSON string with the reason, so the page
// still receives valid JSON.
TEST(ReplyEncoding, ValuesAreCompactJson) {
  EXPECT_EQ(null_reply(), (CommandReply{true, "null"}));
  EXPECT_EQ(encode_reply_value(true), (CommandReply{true, "true"}));
  EXPECT_EQ(encode_reply_value(std::string("M.C507_abc/def")), (CommandReply{true, R"("M.C507_abc/def")"}));
  // An empty optional is a successful reply and reads the same as null_reply().
  EXPECT_EQ(encode_reply_value(std::optional<documents::DirectoryLayout>()), (CommandReply{true, "null"}));

  // The members are filled by position and each has its own value, so two swapped keys would show
  // in the text below.
  documents::DirectoryLayout layout{"/d/r", "/d/a", "/d/i", "/d/rt", "/d/as", "/d/l", "/d/v", "/d/t", "/d/lg"};
  EXPECT_EQ(encode_reply_value(layout).json,
            R"({"root":"/d/r","accounts":"/d/a","instances":"/d/i","runtime":"/d/rt","assets":"/d/as",)"
            R"("libraries":"/d/l","versions":"/d/v","temp":"/d/t","logs":"/d/lg"})");
}

TEST(ReplyEncoding, AValueThatCannotBeWrittenGivesTheJsonErrorText) {
  documents::DirectoryLayout layout;
  // The byte 0xFF never occurs in UTF-8, so the path can exist but cannot become a JSON string.
  layout.root = std::filesystem::path(std::string("/data/\xff"));
  EXPECT_EQ(encode_reply_value(layout), (CommandReply{false, R"("JSON error: path contains invalid UTF-8 characters")"}));
}

TEST(ReplyEncoding, TextErrorsKeepEveryCharacterWithTheReplyEscapes) {
  const std::string text = "a\"b\\c\nd\te\r\b\f\x01\x1f/\x7f é€";
  EXPECT_EQ(error_value_from_text(text),
            (CommandReply{false, "\"a\\\"b\\\\c\\nd\\te\\r\\b\\f\\u0001\\u001f/\x7f é€\""}));
}

TEST(ErrorObjects, StorageErrorMembersStandInByteOrderOfTheirKeys) {
  using storage::StorageErrorCode;
  // Members that are not set are left out, not written as null.
  EXPECT_EQ(error_value_from_storage_error({StorageErrorCode::appDataMissing, "La variable est introuvable."}),
            (CommandReply{false, R"({"code":"appDataMissing","message":"La variable est introuvable."})"}));
  // The payload is filled as code, message, path, details but written as code, details, message,
  // path.
  EXPECT_EQ(error_value_from_storage_error(
                {StorageErrorCode::jsonParseFailed, "Le JSON est invalide.", "/d/config.json", "EOF at line 1 column 1"}),
            (CommandReply{false, R"({"code":"jsonParseFailed","details":"EOF at line 1 column 1",)"
                                 R"("message":"Le JSON est invalide.","path":"/d/config.json"})"}));
  // An object that cannot be built gives the failure's own text.
  EXPECT_EQ(error_value_from_storage_error(
                {StorageErrorCode::fileReadFailed, "Lecture impossible.", std::filesystem::path("/d/\xff")}),
            (CommandReply{false, R"("path contains invalid UTF-8 characters")"}));
}

TEST(ErrorObjects, MinecraftErrorMembersStandInByteOrderOfTheirKeys) {
  using minecraft::MinecraftErrorCode;
  EXPECT_EQ(error_value_from_minecraft_error({MinecraftErrorCode::javaRuntimeMissing, "Java manque."}),
            (CommandReply{false, R"({"code":"javaRuntimeMissing","message":"Java manque."})"}));

  // stdoutText and stderrText are written as "stdout" and "stderr", and these written names decide
  // the order: "path" comes before "stderr", which comes before "stdout".
  minecraft::MinecraftErrorPayload full{MinecraftErrorCode::forgeInstallerExecutionFailed, "Echec \"Forge\"."};
  full.path = "/p";
  full.details = "d";
  full.stdoutText = "out";
  full.stderrText = "err";
  full.exitCode = -1;
  full.command = std::vector<std::string>{"java", "-jar"};
  full.javaExecutablePath = "/j";
  full.installerJarPath = "/i";
  full.targetDir = "/t";
  full.currentDir = "/c";
  EXPECT_EQ(error_value_from_minecraft_error(std::move(full)).json,
            R"({"code":"forgeInstallerExecutionFailed","command":["java","-jar"],"currentDir":"/c","details":"d",)"
            R"("exitCode":-1,"installerJarPath":"/i","javaExecutablePath":"/j","message":"Echec \"Forge\".",)"
            R"("path":"/p","stderr":"err","stdout":"out","targetDir":"/t"})");

  // One unwritable path costs the whole object: the code and the message are lost too, and only
  // the path's failure text remains.
  minecraft::MinecraftErrorPayload bad_path{MinecraftErrorCode::gameLaunchFailed, "Echec."};
  bad_path.currentDir = std::filesystem::path("/\xfe");
  EXPECT_EQ(error_value_from_minecraft_error(std::move(bad_path)),
            (CommandReply{false, R"("path contains invalid UTF-8 characters")"}));
}

}  // namespace
}  // namespace quorvane::app
