/*
 * Checks the error values of the storage code and the texts they carry. Builders take a path and a
 * lower-level error and fill in code, message, path and details; the payload can then be turned
 * into JSON. Two text helpers feed that process and are tested on their own: one makes a path
 * printable even when it is not valid UTF-8, the other words an I/O error. The message tolerates a
 * bad path, while the JSON form refuses it.
 */
#include "storage/storage_error.hpp"

#include <gtest/gtest.h>

#include "documents/json/value.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {
namespace {

namespace fs = std::filesystem;

// Gives the compact JSON, or "ERR " and the reason when serialising fails. No JSON text begins
// that way, so a test can compare either outcome as one string.
std::string compact(const StorageErrorPayload& error) {
  auto value = serialize_storage_error(error);
  if (!value) return "ERR " + value.error().display();
  return json::to_compact_json(*value);
}

TEST(StorageError, BuildersFillCodeMessagePathAndDetails) {
  const fs::path file = "/home/p/.local/share/Launcher Quorvane/config.json";
  const std::error_code denied(EACCES, std::system_category());
  const json::JsonError eof{"EOF while parsing an object", 1, 1};
  const json::JsonError not_utf8{json::msg::kPathNotUtf8};
  struct Case {
    StorageErrorPayload error;
    StorageErrorCode code;
    const char* message;
    const char* details;
  };
  const Case cases[] = {
      {directory_creation_error(file, denied), StorageErrorCode::directoryCreationFailed,
       "Impossible de creer le dossier '/home/p/.local/share/Launcher Quorvane/config.json'.",
       "Permission denied (os error 13)"},
      {file_read_error(file, make_error_code(FileLayerError::invalidUtf8)), StorageErrorCode::fileReadFailed,
       "Impossible de lire le fichier '/home/p/.local/share/Launcher Quorvane/config.json'.",
       "stream did not contain valid UTF-8"},
      {file_write_error(file, make_error_code(FileLayerError::writeZero)), StorageErrorCode::fileWriteFailed,
       "Impossible d'ecrire le fichier '/home/p/.local/share/Launcher Quorvane/config.json'.",
       "failed to write whole buffer"},
      {json_parse_error(file, eof), StorageErrorCode::jsonParseFailed,
       "Le JSON du fichier '/home/p/.local/share/Launcher Quorvane/config.json' est invalide.",
       "EOF while parsing an object at line 1 column 1"},
      {json_serialize_error(file, not_utf8), StorageErrorCode::jsonSerializeFailed,
       "Impossible de serialiser le JSON pour '/home/p/.local/share/Launcher Quorvane/config.json'.",
       "path contains invalid UTF-8 characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
    // The text form is the message alone, without the details.
    EXPECT_EQ(storage_error_text(c.error), c.message);
    EXPECT_EQ(c.error.path, file);
    EXPECT_EQ(c.error.details, c.details);
  }
}

TEST(StorageError, CodeTexts) {
  const std::pair<StorageErrorCode, const char*> codes[] = {
      {StorageErrorCode::appDataMissing, "appDataMissing"},
      {StorageErrorCode::directoryCreationFailed, "directoryCreationFailed"},
      {StorageErrorCode::fileReadFailed, "fileReadFailed"},
      {StorageErrorCode::fileWriteFailed, "fileWriteFailed"},
      {StorageErrorCode::jsonParseFailed, "jsonParseFailed"},
      {StorageErrorCode::jsonSerializeFailed, "jsonSerializeFailed"},
      {StorageErrorCode::instanceNotFound, "instanceNotFound"},
  };
  for (const auto& [code, text] : codes) EXPECT_EQ(storage_error_code_string(code), text);
}

TEST(StorageError, JsonObjectKeysInByteOrderAndAbsentMembersLeftOut) {
  // The keys come out as code, details, message, path, which is their byte order.
  EXPECT_EQ(compact(file_read_error("/d/config.json", std::error_code(ENOENT, std::system_category()))),
            R"j({"code":"fileReadFailed","details":"No such file or directory (os error 2)",)j"
            R"j("message":"Impossible de lire le fichier '/d/config.json'.","path":"/d/config.json"})j");
  EXPECT_EQ(compact(app_data_missing_error()),
            R"j({"code":"appDataMissing","message":"La variable d'environnement APPDATA est introuvable."})j");
  EXPECT_EQ(compact(instance_not_found_error("/d/instances/main/instance.json")),
            R"j({"code":"instanceNotFound","message":"L'instance principale n'a pas encore ete initialisee.",)j"
            R"j("path":"/d/instances/main/instance.json"})j");

  auto consumed = storage_error_to_json(app_data_missing_error());
  ASSERT_TRUE(consumed);
  // Only code and message remain: this error has neither path nor details, and absent members are
  // not written as null.
  EXPECT_EQ(consumed->as_object()->size(), 2u);
}

TEST(StorageError, APathThatIsNotUnicodeIsShownLossilyButCannotBeJson) {
  // The bytes FF and FE never occur in UTF-8, so each one becomes a replacement character of its
  // own in the message.
  const fs::path bad = "/d/\xff\xfeskin.png";
  const StorageErrorPayload error = file_write_error(bad, std::error_code(EIO, std::system_category()));
  EXPECT_EQ(error.message, "Impossible d'ecrire le fichier '/d/\uFFFD\uFFFDskin.png'.");
  // The payload keeps the original bytes of the path; only the message is altered, so the path
  // still names the real file.
  EXPECT_EQ(error.path, bad);
  EXPECT_EQ(compact(error), "ERR path contains invalid UTF-8 characters");
}

TEST(PathText, LossyReplacesEachMaximalIllFormedPart) {
  // A cut-off sequence that began correctly, E2 82, gives one replacement. Where the second byte
  // is not allowed after the first, as in F4 90 80 80, which would lie above U+10FFFF, each byte
  // is replaced alone, giving four. The literal with FF is split in two because the letter b would
  // otherwise be read as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/é/日本", "plain/é/日本"},
      {"a\xff" "b", "a\uFFFD" "b"},
      {"\xe2\x82", "\uFFFD"},                   // truncated three-byte sequence: one replacement
      {"\xe2\x82x", "\uFFFDx"},
      {"\xf0\x80", "\uFFFD\uFFFD"},             // F0 cannot be followed by 80
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
      {"\xc0\xaf", "\uFFFD\uFFFD"},             // overlong
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out) << in;
}

TEST(IoErrorText, SystemErrorsCarryTheirCodeFileLayerErrorsTheirText) {
  EXPECT_EQ(io_error_text(std::error_code(EISDIR, std::system_category())), "Is a directory (os error 21)");
  // This error code belongs to the generic category, not the system one, and must still be shown
  // with its number.
  EXPECT_EQ(io_error_text(std::make_error_code(std::errc::not_a_directory)), "Not a directory (os error 20)");
  // Errors of the file layer have no system number, so no "(os error N)" follows their text.
  EXPECT_EQ(io_error_text(FileLayerError::writeZero), "failed to write whole buffer");
  EXPECT_EQ(io_error_text(FileLayerError::invalidUtf8), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace quorvane::storage
