// The launcher's own files: auth_session.json, vanilla-validation-cache.json,
// runtime.json, skins.json and ".quorvane-user-mods.json".
#include <gtest/gtest.h>

#include "documents/local_files.hpp"
#include "documents/records_support.hpp"

namespace quorvane::documents {
namespace {

using testing::check_cases;

// ---- auth_session.json ------------------------------------------------------------

TEST(StoredAuthSessionRecord, ReadsOnlyItsSnakeCaseKeys) {
  // Holds just the four required keys, in written order, so it is at once an input and the
  // expected result of several cases.
  constexpr std::string_view kMin = R"({"username":"Steve","uuid":"u1","access_token":"a","minecraft_access_token":"m"})";
  // Each row gives a record name, a document, the result of reading it as text and, where present,
  // the result of reading it as an already parsed value. Errors about a parsed value carry no line
  // or column. A missing key is noticed only at the closing brace, hence column 72 in the
  // camelCase row, where two keys are missing and the one declared first is named.
  check_cases({
      {"StoredAuthSession", kMin, kMin, kMin},
      // camelCase keys are other keys: skipped, so access_token is missing
      {"StoredAuthSession", R"({"username":"S","uuid":"u","accessToken":"a","minecraftAccessToken":"m"})",
       "ERR missing field `access_token` at line 1 column 72", "ERR missing field `access_token`"},
      {"StoredAuthSession", R"({"uuid":"u","access_token":"a","minecraft_access_token":"m"})",
       "ERR missing field `username` at line 1 column 60", "ERR missing field `username`"},
      // keys of the page's form of the session are skipped and gone once written back
      {"StoredAuthSession",
       R"({"skinUrl":"x","username":"Steve","uuid":"u1","access_token":"a","minecraft_access_token":"m","expiresAt":5})",
       kMin, kMin},
      {"StoredAuthSession",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":1700000000000,"token_type":"bearer","skin_url":"https://s","cape_url":"https://c"})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":1700000000000,"token_type":"bearer","skin_url":"https://s","cape_url":"https://c"})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":1700000000000,"token_type":"bearer","skin_url":"https://s","cape_url":"https://c"})"},
  });
}

// An optional key that is absent or null leaves no trace in the output, while an expires_at of 0
// is a real value and must be written. The largest u64, 18446744073709551615, has to come back
// digit for digit, which a detour through a double would not allow.
TEST(StoredAuthSessionRecord, NullAndNumberRules) {
  // The wording separates two kinds of refusal: -1 is an integer outside the range, so it is an
  // invalid value, while 1.5 and "5" are of the wrong type. A duplicate key is refused as soon as
  // its name has been read, before its value: the second uuid ends at column 33.
  check_cases({
      // null on an optional key reads as absent and is not written back
      {"StoredAuthSession",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":null,"refresh_token":null})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m"})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m"})"},
      // null on a required key is a type error, not an absence
      {"StoredAuthSession", R"({"username":null,"uuid":"u","access_token":"a","minecraft_access_token":"m"})",
       "ERR invalid type: null, expected a string at line 1 column 16", "ERR invalid type: null, expected a string"},
      {"StoredAuthSession", R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":0})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":0})"},
      {"StoredAuthSession",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":18446744073709551615})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":18446744073709551615})"},
      {"StoredAuthSession", R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":-1})",
       "ERR invalid value: integer `-1`, expected u64 at line 1 column 90",
       "ERR invalid value: integer `-1`, expected u64"},
      {"StoredAuthSession", R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":1.5})",
       "ERR invalid type: floating point `1.5`, expected u64 at line 1 column 91",
       "ERR invalid type: floating point `1.5`, expected u64"},
      {"StoredAuthSession", R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","expires_at":"5"})",
       "ERR invalid type: string \"5\", expected u64 at line 1 column 91",
       "ERR invalid type: string \"5\", expected u64"},
      {"StoredAuthSession", R"({"username":"S","uuid":"u","uuid":"v","access_token":"a","minecraft_access_token":"m"})",
       "ERR duplicate field `uuid` at line 1 column 33"},
      {"StoredAuthSession", R"("session")", "ERR invalid type: string \"session\", expected struct StoredAuthSession at line 1 column 9",
       "ERR invalid type: string \"session\", expected struct StoredAuthSession"},
  });
}

// Array values are matched to keys by declaration order, so moving a member of StoredAuthSession
// changes what an array means. The five optional values at the end may be cut off anywhere or
// given as null, with the same result.
TEST(StoredAuthSessionRecord, ArrayFormNeedsTheFourRequiredValues) {
  // Expected for the four bare values and also when nulls follow them, since a null optional is
  // not written.
  constexpr std::string_view kFour = R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m"})";
  // With ten values the two routes notice the surplus differently. The text reader is done after
  // nine and stops at column 43, where "extra" begins; the parsed value already knows its full
  // length and reports 10.
  check_cases({
      {"StoredAuthSession", R"(["S","u","a","m","r",5,"bearer","https://s","https://c"])",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":5,"token_type":"bearer","skin_url":"https://s","cape_url":"https://c"})",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":5,"token_type":"bearer","skin_url":"https://s","cape_url":"https://c"})"},
      {"StoredAuthSession", R"(["S","u","a","m","r",5,"bearer","https://s"])",
       R"({"username":"S","uuid":"u","access_token":"a","minecraft_access_token":"m","refresh_token":"r","expires_at":5,"token_type":"bearer","skin_url":"https://s"})"},
      {"StoredAuthSession", R"(["S","u","a","m"])", kFour, kFour},
      {"StoredAuthSession", R"(["S","u","a","m",null,null])", kFour, kFour},
      {"StoredAuthSession", R"(["S","u","a"])",
       "ERR invalid length 3, expected struct StoredAuthSession with 9 elements at line 1 column 13",
       "ERR invalid length 3, expected struct StoredAuthSession with 9 elements"},
      {"StoredAuthSession", R"([])", "ERR invalid length 0, expected struct StoredAuthSession with 9 elements at line 1 column 2"},
      {"StoredAuthSession", R"(["S","u","a","m",null,null,null,null,null,"extra"])",
       "ERR trailing characters at line 1 column 43", "ERR invalid length 10, expected fewer elements in array"},
  });
}

// Optional keys without a value are left out of this file. That differs from runtime.json, where
// they are written as null, so the two records cannot share one rule for empty optionals.
TEST(StoredAuthSessionRecord, FileWithoutOptionalKeysHasTheFourKeysOnly) {
  // The members not named here keep their default, which must be an empty optional for the
  // expected text below to hold.
  StoredAuthSession session{.username = "Steve", .uuid = "069a79f4", .access_token = "ms-token",
                            .minecraft_access_token = "mc-token"};
  // Fixes the layout as well as the content: two spaces of indent, one space after the colon, and
  // no line feed after the closing brace.
  EXPECT_EQ(json::write_json_pretty(session).value(),
            "{\n"
            "  \"username\": \"Steve\",\n"
            "  \"uuid\": \"069a79f4\",\n"
            "  \"access_token\": \"ms-token\",\n"
            "  \"minecraft_access_token\": \"mc-token\"\n"
            "}");
}

// C++ requires designated initialisers to follow the declaration order, so the initialiser pins
// the order of the struct and the expected text pins the order of the keys. Reordering the members
// breaks one or both.
TEST(StoredAuthSessionRecord, FullFileInDeclarationOrder) {
  // The last member stays empty on purpose: skin_url then becomes the final key and must be
  // written without a comma after it.
  StoredAuthSession session{.username = "Steve",
                            .uuid = "069a79f4",
                            .access_token = "ms-token",
                            .minecraft_access_token = "mc-token",
                            .refresh_token = "refresh",
                            .expires_at = 1700000000000,
                            .token_type = "bearer",
                            .skin_url = "http://textures.minecraft.net/texture/abc",
                            .cape_url = std::nullopt};
  const std::string file = json::write_json_pretty(session).value();
  // The slashes in the URL are written as they are, without the backslash that JSON would also
  // permit.
  EXPECT_EQ(file,
            "{\n"
            "  \"username\": \"Steve\",\n"
            "  \"uuid\": \"069a79f4\",\n"
            "  \"access_token\": \"ms-token\",\n"
            "  \"minecraft_access_token\": \"mc-token\",\n"
            "  \"refresh_token\": \"refresh\",\n"
            "  \"expires_at\": 1700000000000,\n"
            "  \"token_type\": \"bearer\",\n"
            "  \"skin_url\": \"http://textures.minecraft.net/texture/abc\"\n"
            "}");
  // The missing cape_url must read back as an empty optional, otherwise the structs would not be
  // equal.
  EXPECT_EQ(json::read_json_record<StoredAuthSession>(file).value(), session);
}

// ---- vanilla-validation-cache.json -----------------------------------------------

TEST(VanillaValidationCacheRecord, Cases) {
  check_cases({
      {"VanillaValidationCache", "{}", R"({"entries":{}})", R"({"entries":{}})"},
      {"VanillaValidationCache", "[]", R"({"entries":{}})", R"({"entries":{}})"},
      {"VanillaValidationCache", R"({"entries":null})", "ERR invalid type: null, expected a map at line 1 column 15",
       "ERR invalid type: null, expected a map"},
      {"VanillaValidationCache", R"([{"a":{"sha1":"x","size":1,"modifiedAtMillis":2}}])",
       R"({"entries":{"a":{"sha1":"x","size":1,"modifiedAtMillis":2}}})"},
      // a path given twice keeps the entry given last
      {"VanillaValidationCache",
       R"({"entries":{"a":{"sha1":"old","size":1,"modifiedAtMillis":1},"a":{"sha1":"new","size":0,"modifiedAtMillis":0}}})",
       R"({"entries":{"a":{"sha1":"new","size":0,"modifiedAtMillis":0}}})"},
      // written in byte order of the paths, whatever order they were read in
      {"VanillaValidationCache",
       R"({"entries":{"b":{"sha1":"1","size":1,"modifiedAtMillis":1},"\u00e9":{"sha1":"2","size":2,"modifiedAtMillis":2},)"
       R"("A":{"sha1":"3","size":3,"modifiedAtMillis":3},"a":{"sha1":"4","size":4,"modifiedAtMillis":4}}})",
       R"({"entries":{"A":{"sha1":"3","size":3,"modifiedAtMillis":3},"a":{"sha1":"4","size":4,"modifiedAtMillis":4},)"
       R"("b":{"sha1":"1","size":1,"modifiedAtMillis":1},"é":{"sha1":"2","size":2,"modifiedAtMillis":2}}})",
       R"({"entries":{"A":{"sha1":"3","size":3,"modifiedAtMillis":3},"a":{"sha1":"4","size":4,"modifiedAtMillis":4},)"
       R"("b":{"sha1":"1","size":1,"modifiedAtMillis":1},"é":{"sha1":"2","size":2,"modifiedAtMillis":2}}})"},
      {"VanillaValidationCache", R"({"entries":{"a":{"sha1":"x","size":1}}})",
       "ERR missing field `modifiedAtMillis` at line 1 column 37", "ERR missing field `modifiedAtMillis`"},
      {"VanillaValidationCache", R"({"entries":{"a":["x",1]}})",
       "ERR invalid length 2, expected struct VanillaValidationCacheEntry with 3 elements at line 1 column 23",
       "ERR invalid length 2, expected struct VanillaValidationCacheEntry with 3 elements"},
      {"VanillaValidationCache", R"({"entries":{"a":["x",1,2]},"version":3})",
       R"({"entries":{"a":{"sha1":"x","size":1,"modifiedAtMillis":2}}})",
       R"({"entries":{"a":{"sha1":"x","size":1,"modifiedAtMillis":2}}})"},
      {"VanillaValidationCache", R"({"entries":{"a":{"sha1":"x","size":-1,"modifiedAtMillis":0}}})",
       "ERR invalid value: integer `-1`, expected u64 at line 1 column 37",
       "ERR invalid value: integer `-1`, expected u64"},
      {"VanillaValidationCache", R"({"entries":{"a":{"sha1":"x","size":1,"modifiedAtMillis":2.5}}})",
       "ERR invalid type: floating point `2.5`, expected u64 at line 1 column 59"},
      {"VanillaValidationCacheEntry", R"({"sha1":"x","size":0,"modifiedAtMillis":0,"sha1":"y"})",
       "ERR duplicate field `sha1` at line 1 column 48"},
  });
}

// An empty map stays on one line as {} even in the pretty style, with no line break between the
// braces.
TEST(VanillaValidationCacheRecord, EmptyCacheIsThreeLines) {
  EXPECT_EQ(json::write_json_pretty(VanillaValidationCache{}).value(), "{\n  \"entries\": {}\n}");
}

// The document lists the versions path first and the libraries path second, while the output has
// them the other way round, since "l" sorts before "v". The order in which files were recorded
// therefore has no influence on the bytes.
TEST(VanillaValidationCacheRecord, EntriesAreWrittenInKeyOrderWhateverTheDocumentOrder) {
  // The raw string contains line breaks and indentation, which the reader has to skip between
  // tokens. Its \" is a JSON escape, so the sha1 held in memory is ab"cd with a bare quote.
  const std::string file = json::write_json_pretty(json::read_json_record<VanillaValidationCache>(R"({"entries":{
      "/data/versions/1.20.1/1.20.1.jar":{"sha1":"0c3e","size":23028853,"modifiedAtMillis":1700000000000},
      "/data/libraries/a.jar":{"sha1":"ab\"cd","size":0,"modifiedAtMillis":0}}})")
                                                           .value())
                               .value();
  // The bare quote in the sha1 has to be escaped again on writing, and each nesting level adds two
  // spaces.
  EXPECT_EQ(file,
            "{\n"
            "  \"entries\": {\n"
            "    \"/data/libraries/a.jar\": {\n"
            "      \"sha1\": \"ab\\\"cd\",\n"
            "      \"size\": 0,\n"
            "      \"modifiedAtMillis\": 0\n"
            "    },\n"
            "    \"/data/versions/1.20.1/1.20.1.jar\": {\n"
            "      \"sha1\": \"0c3e\",\n"
            "      \"size\": 23028853,\n"
            "      \"modifiedAtMillis\": 1700000000000\n"
            "    }\n"
            "  }\n"
            "}");
  // Reading the written file and writing it again must change nothing, so a load and save without
  // edits leaves the file identical.
  EXPECT_EQ(json::write_json_pretty(json::read_json_record<VanillaValidationCache>(file).value()).value(), file);
}

// ---- runtime.json -------------------------------------------------------------------

constexpr std::string_view kRuntimeRequired =
    R"({"distribution":"temurin","version":"17.0.12","majorVersion":17,"installDir":"/r/installs/a","runtimeHome":"/r/installs/a/jdk","javaExecutablePath":"/r/installs/a/jdk/bin/java"})";
// The written form of kRuntimeRequired: the eight optional keys appear as null between
// majorVersion and installDir. A new optional key in the record has to be added here at its
// declared position.
constexpr std::string_view kRuntimeRequiredWritten =
    R"({"distribution":"temurin","version":"17.0.12","majorVersion":17,"packageName":null,"packageUrl":null,"checksum":null,"checksumSource":null,"apiChecksum":null,"checksumLink":null,"checksumLinkChecksum":null,"packageSize":null,"installDir":"/r/installs/a","runtimeHome":"/r/installs/a/jdk","javaExecutablePath":"/r/installs/a/jdk/bin/java"})";

// Optional keys may be absent or null and are written as null either way, while a packageSize of 0
// stays 0. A null in a required key is a type error that names the expected type, such as u32 or
// path string.
TEST(JavaRuntimeManifestRecord, Cases) {
  // Several of the error documents also lack required keys, but a bad value is reported where it
  // is met and a missing key only at the end of the object. That is why 17.0 gives a type error at
  // column 53 and nothing is said about installDir.
  check_cases({
      {"JavaRuntimeManifest", kRuntimeRequired, kRuntimeRequiredWritten, kRuntimeRequiredWritten},
      // explicit nulls read like absent keys; an undeclared key is skipped
      {"JavaRuntimeManifest",
       R"({"distribution":"temurin","version":"17.0.12","majorVersion":17,"packageName":null,"packageSize":null,"checksumSource":null,"futureKey":[1,{"a":2}],"installDir":"/r/installs/a","runtimeHome":"/r/installs/a/jdk","javaExecutablePath":"/r/installs/a/jdk/bin/java"})",
       kRuntimeRequiredWritten, kRuntimeRequiredWritten},
      // checksumSource is free text
      {"JavaRuntimeManifest",
       R"({"distribution":"temurin","version":"v","majorVersion":17,"checksumSource":"manual","packageSize":0,"installDir":"/i","runtimeHome":"/h","javaExecutablePath":"/j"})",
       R"({"distribution":"temurin","version":"v","majorVersion":17,"packageName":null,"packageUrl":null,"checksum":null,"checksumSource":"manual","apiChecksum":null,"checksumLink":null,"checksumLinkChecksum":null,"packageSize":0,"installDir":"/i","runtimeHome":"/h","javaExecutablePath":"/j"})"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":17.0})",
       "ERR invalid type: floating point `17.0`, expected u32 at line 1 column 53",
       "ERR invalid type: floating point `17.0`, expected u32"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":-1})",
       "ERR invalid value: integer `-1`, expected u32 at line 1 column 51"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":4294967296})",
       "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 59",
       "ERR invalid value: integer `4294967296`, expected u32"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":null})",
       "ERR invalid type: null, expected u32 at line 1 column 53", "ERR invalid type: null, expected u32"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":17,"installDir":null})",
       "ERR invalid type: null, expected path string at line 1 column 69",
       "ERR invalid type: null, expected path string"},
      {"JavaRuntimeManifest", R"({"distribution":"t","version":"v","majorVersion":17,"installDir":"/i","runtimeHome":"/h"})",
       "ERR missing field `javaExecutablePath` at line 1 column 89", "ERR missing field `javaExecutablePath`"},
  });
}

// The object form fills in an absent packageName, packageUrl or checksum, but the array form
// demands a value at their positions 3, 4 and 5, even if it is null. Positions 6 to 10 do have a
// default, so an array of six values is faulted at position 11, installDir. The reported length is
// thus a position and not always the number of values given.
TEST(JavaRuntimeManifestRecord, ArrayLengthNamesTheFirstPositionWithoutDefault) {
  // Inserting a field or giving one a default shifts the positions, and with them the expected
  // lengths and the total of 14. Eleven values also report 11, this time because position and
  // count happen to agree; twelve values report 12, for runtimeHome.
  check_cases({
      {"JavaRuntimeManifest",
       R"(["temurin","17.0.12",17,"p","https://u","abc","api_metadata","abc",null,null,42,"/i","/h","/j"])",
       R"({"distribution":"temurin","version":"17.0.12","majorVersion":17,"packageName":"p","packageUrl":"https://u","checksum":"abc","checksumSource":"api_metadata","apiChecksum":"abc","checksumLink":null,"checksumLinkChecksum":null,"packageSize":42,"installDir":"/i","runtimeHome":"/h","javaExecutablePath":"/j"})",
       R"({"distribution":"temurin","version":"17.0.12","majorVersion":17,"packageName":"p","packageUrl":"https://u","checksum":"abc","checksumSource":"api_metadata","apiChecksum":"abc","checksumLink":null,"checksumLinkChecksum":null,"packageSize":42,"installDir":"/i","runtimeHome":"/h","javaExecutablePath":"/j"})"},
      {"JavaRuntimeManifest", R"(["t","v",17])",
       "ERR invalid length 3, expected struct JavaRuntimeManifest with 14 elements at line 1 column 12",
       "ERR invalid length 3, expected struct JavaRuntimeManifest with 14 elements"},
      // packageUrl and checksum have no default: their positions are named
      {"JavaRuntimeManifest", R"(["t","v",17,null])",
       "ERR invalid length 4, expected struct JavaRuntimeManifest with 14 elements at line 1 column 17"},
      {"JavaRuntimeManifest", R"(["t","v",17,null,null])",
       "ERR invalid length 5, expected struct JavaRuntimeManifest with 14 elements at line 1 column 22"},
      // from 6 to 10 values the first missing key without default is installDir
      {"JavaRuntimeManifest", R"(["t","v",17,null,null,null])",
       "ERR invalid length 11, expected struct JavaRuntimeManifest with 14 elements at line 1 column 27",
       "ERR invalid length 11, expected struct JavaRuntimeManifest with 14 elements"},
      {"JavaRuntimeManifest", R"(["t","v",17,null,null,null,null,null])",
       "ERR invalid length 11, expected struct JavaRuntimeManifest with 14 elements at line 1 column 37"},
      {"JavaRuntimeManifest", R"(["t","v",17,null,null,null,null,null,null,null,null])",
       "ERR invalid length 11, expected struct JavaRuntimeManifest with 14 elements at line 1 column 52"},
      {"JavaRuntimeManifest", R"(["t","v",17,null,null,null,null,null,null,null,null,"/i"])",
       "ERR invalid length 12, expected struct JavaRuntimeManifest with 14 elements at line 1 column 57"},
  });
}

// Here empty optionals are spelled out as null, so the file has the same fourteen keys whatever is
// known about the package.
TEST(JavaRuntimeManifestRecord, FileWritesEveryKeyWithNullsAndNoFinalLineFeed) {
  // The manifest comes from the short document, so its optionals were left empty by the reader and
  // not by an initialiser.
  auto manifest = json::read_json_record<JavaRuntimeManifest>(kRuntimeRequired).value();
  EXPECT_EQ(json::write_json_pretty(manifest).value(),
            "{\n"
            "  \"distribution\": \"temurin\",\n"
            "  \"version\": \"17.0.12\",\n"
            "  \"majorVersion\": 17,\n"
            "  \"packageName\": null,\n"
            "  \"packageUrl\": null,\n"
            "  \"checksum\": null,\n"
            "  \"checksumSource\": null,\n"
            "  \"apiChecksum\": null,\n"
            "  \"checksumLink\": null,\n"
            "  \"checksumLinkChecksum\": null,\n"
            "  \"packageSize\": null,\n"
            "  \"installDir\": \"/r/installs/a\",\n"
            "  \"runtimeHome\": \"/r/installs/a/jdk\",\n"
            "  \"javaExecutablePath\": \"/r/installs/a/jdk/bin/java\"\n"
            "}");
}

// Covers characters that JSON must escape: backslashes in paths and quotes in the version text. A
// single backslash left as it is would start an escape sequence and change or spoil the path when
// the file is read.
TEST(JavaRuntimeManifestRecord, WindowsPathsAreWrittenWithDoubledBackslashes) {
  // One optional, checksumLinkChecksum, is left empty among filled ones, to show that its null
  // keeps its place between its neighbours.
  JavaRuntimeManifest manifest{.distribution = "temurin",
                               .version = "openjdk version \"17.0.12\"",
                               .majorVersion = 17,
                               .packageName = "OpenJDK17U-jre_x64_windows_hotspot_17.0.12_7.zip",
                               .packageUrl = "https://github.com/adoptium/x.zip",
                               .checksum = "aa",
                               .checksumSource = "api_metadata",
                               .apiChecksum = "aa",
                               .checksumLink = "https://github.com/adoptium/x.zip.sha256.txt",
                               .checksumLinkChecksum = std::nullopt,
                               .packageSize = 44000000,
                               .installDir = "C:\\Users\\Ana\\AppData\\Roaming\\Q\\runtime\\java\\installs\\t",
                               .runtimeHome = "C:\\rt",
                               .javaExecutablePath = "C:\\rt\\bin\\java.exe"};
  const std::string file = json::write_json_pretty(manifest).value();
  // The fragment includes indent, comma and line feed, so it matches a whole line of the file and
  // not a piece of some other value.
  EXPECT_NE(file.find("  \"version\": \"openjdk version \\\"17.0.12\\\"\",\n"), std::string::npos);
  // Searching for two lines at once also proves that packageSize directly follows the null.
  EXPECT_NE(file.find("  \"checksumLinkChecksum\": null,\n  \"packageSize\": 44000000,\n"), std::string::npos);
  // Ends with the closing brace, which shows that javaExecutablePath is the last key and has no
  // comma after it.
  EXPECT_NE(file.find("  \"javaExecutablePath\": \"C:\\\\rt\\\\bin\\\\java.exe\"\n}"), std::string::npos);
  // Reading must undo the escaping exactly, giving single backslashes and bare quotes again.
  EXPECT_EQ(json::read_json_record<JavaRuntimeManifest>(file).value(), manifest);
}

// ---- skins.json ----------------------------------------------------------------------

constexpr std::string_view kSkin = R"({"id":"a","name":"Ana","filePath":"/skins/a.png","variant":"slim","addedAt":5})";

// The variant is inserted as raw JSON, so a caller who wants a string has to include the quotes.
// The fixed text in front of it is 81 characters long and the variant therefore starts at column
// 82, the base for the columns in the table of variants.
std::string index_with_variant(std::string_view variant) {
  return R"({"version":1,"skins":[{"id":"a","name":"Ana","filePath":"/skins/a.png","variant":)" + std::string(variant) +
         R"(,"addedAt":5}]})";
}

// The index requires version and skins; only activeSkinId may be absent, and it is then written as
// null. An unknown key such as theme is skipped and does not survive a rewrite.
TEST(SkinLibraryRecords, IndexCases) {
  // Both [1] and [1,"a"] report length 2. In the first, activeSkinId at position 1 has a default,
  // so the first real gap is skins at position 2; in the second, position 2 is simply the next
  // one.
  check_cases({
      {"SkinLibraryIndex", R"({"version":1,"skins":[]})", R"({"version":1,"activeSkinId":null,"skins":[]})",
       R"({"version":1,"activeSkinId":null,"skins":[]})"},
      {"SkinLibraryIndex", R"({"version":1,"activeSkinId":null,"skins":[],"theme":"dark"})",
       R"({"version":1,"activeSkinId":null,"skins":[]})", R"({"version":1,"activeSkinId":null,"skins":[]})"},
      {"SkinLibraryIndex", R"({"skins":[]})", "ERR missing field `version` at line 1 column 12",
       "ERR missing field `version`"},
      {"SkinLibraryIndex", R"({"version":1})", "ERR missing field `skins` at line 1 column 13"},
      {"SkinLibraryIndex", R"({"version":1,"skins":null})", "ERR invalid type: null, expected a sequence at line 1 column 25",
       "ERR invalid type: null, expected a sequence"},
      {"SkinLibraryIndex", R"({"version":1,"activeSkinId":7,"skins":[]})",
       "ERR invalid type: integer `7`, expected a string at line 1 column 29"},
      // array form: activeSkinId may be left out only if skins follows, which it cannot
      {"SkinLibraryIndex", "[1]",
       "ERR invalid length 2, expected struct SkinLibraryIndex with 3 elements at line 1 column 3",
       "ERR invalid length 2, expected struct SkinLibraryIndex with 3 elements"},
      {"SkinLibraryIndex", R"([1,"a"])",
       "ERR invalid length 2, expected struct SkinLibraryIndex with 3 elements at line 1 column 7"},
      {"SkinLibraryIndex", "[]", "ERR invalid length 0, expected struct SkinLibraryIndex with 3 elements at line 1 column 2"},
      {"SkinLibraryIndex", R"([1,"a",[["a","Ana","/skins/a.png","classic",0]]])",
       R"({"version":1,"activeSkinId":"a","skins":[{"id":"a","name":"Ana","filePath":"/skins/a.png","variant":"classic","addedAt":0}]})",
       R"({"version":1,"activeSkinId":"a","skins":[{"id":"a","name":"Ana","filePath":"/skins/a.png","variant":"classic","addedAt":0}]})"},
  });
}

// Each field of a skin entry is required, in the object form and in the array form. The addedAt
// value covers the full u64 range and refuses negative numbers.
TEST(SkinLibraryRecords, EntryCases) {
  // In the last row the column, 146, is that of the closing brace of the second entry: the error
  // belongs to that entry, although it is the read of the whole index that fails.
  check_cases({
      {"SavedMinecraftSkin", kSkin, kSkin, kSkin},
      {"SavedMinecraftSkin", R"({"id":"a","name":"Ana","filePath":"/skins/a.png","variant":"slim"})",
       "ERR missing field `addedAt` at line 1 column 66", "ERR missing field `addedAt`"},
      {"SavedMinecraftSkin", R"({"id":"a","name":"Ana","filePath":5,"variant":"slim","addedAt":5})",
       "ERR invalid type: integer `5`, expected path string at line 1 column 35",
       "ERR invalid type: integer `5`, expected path string"},
      {"SavedMinecraftSkin", R"({"id":"a","name":"Ana","filePath":"/p","variant":"slim","addedAt":18446744073709551615})",
       R"({"id":"a","name":"Ana","filePath":"/p","variant":"slim","addedAt":18446744073709551615})"},
      {"SavedMinecraftSkin", R"({"id":"a","name":"Ana","filePath":"/p","variant":"slim","addedAt":-1})",
       "ERR invalid value: integer `-1`, expected u64 at line 1 column 68"},
      {"SavedMinecraftSkin", R"(["a","Ana","/p","slim"])",
       "ERR invalid length 4, expected struct SavedMinecraftSkin with 5 elements at line 1 column 23"},
      // an entry without addedAt makes the whole index unreadable
      {"SkinLibraryIndex",
       R"({"version":1,"skins":[{"id":"a","name":"A","filePath":"/p","variant":"slim","addedAt":1},{"id":"b","name":"B","filePath":"/q","variant":"classic"}]})",
       "ERR missing field `addedAt` at line 1 column 146"},
  });
}

// A variant can be a string or an object with one key whose value is null. Both must lead to the
// same enum value, and the writer gives the string form back. Names are case-sensitive, so "Slim"
// is unknown.
TEST(SkinLibraryRecords, VariantInTheFileAndInAParsedValue) {
  // The single expected output for each accepted spelling, whatever blanks or braces the input
  // used.
  constexpr std::string_view kSlim =
      R"({"version":1,"activeSkinId":null,"skins":[{"id":"a","name":"Ana","filePath":"/skins/a.png","variant":"slim","addedAt":5}]})";
  // Holds the raw JSON of the variant, then the expected results of the text route and of the
  // parsed-value route.
  struct VariantCase {
    std::string_view variant;
    std::string_view text;
    std::string_view value;
  };
  // The text route decides on the first character: anything other than a quote or an opening brace
  // gives "expected value" at column 82. The parsed value already has a type, so its message can
  // name null, integer or sequence. The {1:null} row has a position in both columns, because there
  // the document already fails while being parsed into a value.
  const VariantCase cases[] = {
      {R"("slim")", kSlim, kSlim},
      {R"({"slim":null})", kSlim, kSlim},
      {R"( { "slim" : null } )", kSlim, kSlim},
      {R"("Slim")", "ERR unknown variant `Slim`, expected `classic` or `slim` at line 1 column 87",
       "ERR unknown variant `Slim`, expected `classic` or `slim`"},
      {R"({"wide":null})", "ERR unknown variant `wide`, expected `classic` or `slim` at line 1 column 88",
       "ERR unknown variant `wide`, expected `classic` or `slim`"},
      {R"({"slim":1})", "ERR invalid type: integer `1`, expected unit at line 1 column 90",
       "ERR invalid type: integer `1`, expected unit"},
      {"null", "ERR expected value at line 1 column 82", "ERR invalid type: null, expected string or map"},
      {"1", "ERR expected value at line 1 column 82", "ERR invalid type: integer `1`, expected string or map"},
      {R"(["slim"])", "ERR expected value at line 1 column 82", "ERR invalid type: sequence, expected string or map"},
      {"{}", "ERR expected value at line 1 column 83", "ERR invalid value: map, expected map with a single key"},
      {R"({"slim":null,"classic":null})", "ERR expected value at line 1 column 93",
       "ERR invalid value: map, expected map with a single key"},
      // a key that is not a text: only the file form can even hold one
      {R"({1:null})", "ERR invalid type: integer `1`, expected variant identifier at line 1 column 83",
       "ERR key must be a string at line 1 column 83"},
  };
  for (const auto& c : cases) {
    const std::string document = index_with_variant(c.variant);
    // Adds the complete document to any failure of the two checks below, since the rows share
    // these lines.
    SCOPED_TRACE(document);
    EXPECT_EQ(testing::from_text("SkinLibraryIndex", document), c.text);
    EXPECT_EQ(testing::from_value("SkinLibraryIndex", document), c.value);
  }
}

// The skins keep the order they have in memory. The sample puts "b" before "a" and the later
// addedAt first, so sorting by id or by time would change the expected text.
TEST(SkinLibraryRecords, FileGoldens) {
  // Only version is set: the empty optional must appear as null, and the empty list must stay on
  // one line.
  EXPECT_EQ(json::write_json_pretty(SkinLibraryIndex{.version = 1}).value(),
            "{\n  \"version\": 1,\n  \"activeSkinId\": null,\n  \"skins\": []\n}");
  SkinLibraryIndex library{
      .version = 1,
      .activeSkinId = "b",
      .skins = {{"b", "Élodie", "/data/skins/b.png", MinecraftSkinVariant::Slim, 1700000000001},
                {"a", "Ana", "/data/skins/a.png", MinecraftSkinVariant::Classic, 0}}};
  const std::string file = json::write_json_pretty(library).value();
  EXPECT_EQ(file,
            "{\n"
            "  \"version\": 1,\n"
            "  \"activeSkinId\": \"b\",\n"
            "  \"skins\": [\n"
            "    {\n"
            "      \"id\": \"b\",\n"
            "      \"name\": \"Élodie\",\n"
            "      \"filePath\": \"/data/skins/b.png\",\n"
            "      \"variant\": \"slim\",\n"
            "      \"addedAt\": 1700000000001\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"a\",\n"
            "      \"name\": \"Ana\",\n"
            "      \"filePath\": \"/data/skins/a.png\",\n"
            "      \"variant\": \"classic\",\n"
            "      \"addedAt\": 0\n"
            "    }\n"
            "  ]\n"
            "}");
  // Also confirms that list order and the active id survive the trip through the file.
  EXPECT_EQ(json::read_json_record<SkinLibraryIndex>(file).value(), library);
  // the same entry in a reply is compact
  EXPECT_EQ(json::write_json_compact(library.skins[0]).value(),
            R"({"id":"b","name":"Élodie","filePath":"/data/skins/b.png","variant":"slim","addedAt":1700000000001})");
}

// The variant reader is called in the middle of a larger document, so it has to stop right after
// its value. If it took the comma too, the caller could not tell that another member follows.
TEST(SkinLibraryRecords, VariantReaderAdvancesPastTheValueOnly) {
  // Blanks before the value and around the colon are part of the test, as is the text that follows
  // the object.
  json::TextReader reader(R"(  {"slim" : null} , "next")");
  EXPECT_EQ(deserialize_minecraft_skin_variant(reader).value(), MinecraftSkinVariant::Slim);
  // The next character that is not a blank is the comma, so the closing brace was consumed and
  // nothing of the rest was.
  EXPECT_EQ(reader.peek_ws(), ',');
  // Input made of blanks only has no value to offer. The reader passes all three, which is why the
  // error gives column 3.
  json::TextReader end("   ");
  EXPECT_EQ(deserialize_minecraft_skin_variant(end).error().display(), "EOF while parsing a value at line 1 column 3");
}

// The one-key object form of a variant is one level of nesting; the text form is none.
TEST(SkinLibraryRecords, VariantObjectCountsOneNestingLevel) {
  // Returns a reader that has already entered the given number of levels without consuming any
  // text, so the depth limit can be tested without a deeply nested document. Each enter() must
  // succeed, which shows that 127 levels are allowed by themselves.
  auto nested = [](std::string_view text, int levels) {
    json::TextReader reader(text);
    for (int i = 0; i < levels; ++i) EXPECT_TRUE(reader.enter());
    return reader;
  };
  {
    // With 126 levels in use the object becomes level 127, the last one permitted.
    auto reader = nested(R"({"slim":null})", 126);
    EXPECT_EQ(deserialize_minecraft_skin_variant(reader).value(), MinecraftSkinVariant::Slim);
  }
  {
    // Here the object would be level 128. It is refused at its opening brace, column 1, before the
    // key is looked at.
    auto reader = nested(R"({"slim":null})", 127);
    EXPECT_EQ(deserialize_minecraft_skin_variant(reader).error().display(), "recursion limit exceeded at line 1 column 1");
  }
  {
    // A string opens no level, so it can still be read at the depth where the object form fails.
    auto reader = nested(R"("slim")", 127);
    EXPECT_EQ(deserialize_minecraft_skin_variant(reader).value(), MinecraftSkinVariant::Slim);
  }
  {
    // The field reader for content kinds must count its object in the same way: the name "mod" is
    // valid, and only the depth makes this fail.
    auto reader = nested(R"({"mod":null})", 127);
    EXPECT_EQ(read_user_content_kind_field(reader).error().display(), "recursion limit exceeded at line 1 column 1");
  }
}

// ---- .quorvane-user-mods.json ------------------------------------------------------------

TEST(UserModsInjectionManifestRecord, Cases) {
  // Both lists are written even when empty, so this is the expected output for {} and for [].
  constexpr std::string_view kEmpty = R"({"injectedFiles":[],"trackedFiles":[]})";
  // Both lists may be absent but not null, and an entry needs type and relativePath; an empty
  // entry is reported for type, the one declared first. The long row mixes an object, an array and
  // a one-key object as type, with the lists in reverse order: the output puts injectedFiles
  // first, keeps the order of the entries and drops size and note. With three array values the
  // text reader stops at column 8, where the third list begins, while the parsed value reports
  // length 3.
  check_cases({
      {"UserModsInjectionManifest", "{}", kEmpty, kEmpty},
      {"UserModsInjectionManifest", "[]", kEmpty, kEmpty},
      {"UserModsInjectionManifest", R"({"injectedFiles":null})",
       "ERR invalid type: null, expected a sequence at line 1 column 21", "ERR invalid type: null, expected a sequence"},
      {"UserModsInjectionManifest", R"({"injectedFiles":["a.jar",1]})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 27",
       "ERR invalid type: integer `1`, expected a string"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[{"type":"mod"}]})",
       "ERR missing field `relativePath` at line 1 column 31", "ERR missing field `relativePath`"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[{}]})", "ERR missing field `type` at line 1 column 19",
       "ERR missing field `type`"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[["mod"]]})",
       "ERR invalid length 1, expected struct UserContentManifestEntry with 2 elements at line 1 column 24"},
      {"UserModsInjectionManifest",
       R"({"trackedFiles":[{"type":"resourcePack","relativePath":"resourcepacks/p.zip","size":3},["mod","mods/b.jar"],{"type":{"mod":null},"relativePath":"mods/a.jar"}],"injectedFiles":["b.jar"],"note":"x"})",
       R"({"injectedFiles":["b.jar"],"trackedFiles":[{"type":"resourcePack","relativePath":"resourcepacks/p.zip"},{"type":"mod","relativePath":"mods/b.jar"},{"type":"mod","relativePath":"mods/a.jar"}]})",
       R"({"injectedFiles":["b.jar"],"trackedFiles":[{"type":"resourcePack","relativePath":"resourcepacks/p.zip"},{"type":"mod","relativePath":"mods/b.jar"},{"type":"mod","relativePath":"mods/a.jar"}]})"},
      // the closed set, file form and parsed-value form
      {"UserModsInjectionManifest", R"({"trackedFiles":[{"type":"resourcepack","relativePath":"r"}]})",
       "ERR unknown variant `resourcepack`, expected `mod` or `resourcePack` at line 1 column 39",
       "ERR unknown variant `resourcepack`, expected `mod` or `resourcePack`"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[{"type":null,"relativePath":"r"}]})",
       "ERR expected value at line 1 column 26", "ERR invalid type: null, expected string or map"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[{"type":{"mod":null,"x":1},"relativePath":"r"}]})",
       "ERR expected value at line 1 column 36", "ERR invalid value: map, expected map with a single key"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[{"type":{"mod":false},"relativePath":"r"}]})",
       "ERR invalid type: boolean `false`, expected unit at line 1 column 37",
       "ERR invalid type: boolean `false`, expected unit"},
      {"UserModsInjectionManifest", R"({"trackedFiles":[],"trackedFiles":[]})",
       "ERR duplicate field `trackedFiles` at line 1 column 33"},
      {"UserModsInjectionManifest", R"([[],[],[]])", "ERR trailing characters at line 1 column 8",
       "ERR invalid length 3, expected fewer elements in array"},
  });
}

// Calls the function that produces the text of the whole file, with a default manifest, and
// expects the pretty style without a final line feed.
TEST(UserModsInjectionManifestRecord, EmptyManifestIsFourLines) {
  EXPECT_EQ(serialize_user_mods_injection_manifest({}).value(),
            "{\n  \"injectedFiles\": [],\n  \"trackedFiles\": []\n}");
}

// Neither list is sorted: "zz.jar" stays before "aa.jar" and the resource pack before the mod.
// This is the opposite of the validation cache, whose entries are written in key order.
TEST(UserModsInjectionManifestRecord, FileGoldenInTheGivenOrder) {
  // The file name with a space and accents must pass unchanged, since relativePath has to match a
  // name on disk.
  UserModsInjectionManifest manifest{
      .injectedFiles = {"zz.jar", "aa.jar"},
      .trackedFiles = {{UserContentKind::ResourcePack, "resourcepacks/Pack été.zip"},
                       {UserContentKind::Mod, "mods/zz.jar"}}};
  const std::string file = serialize_user_mods_injection_manifest(manifest).value();
  EXPECT_EQ(file,
            "{\n"
            "  \"injectedFiles\": [\n"
            "    \"zz.jar\",\n"
            "    \"aa.jar\"\n"
            "  ],\n"
            "  \"trackedFiles\": [\n"
            "    {\n"
            "      \"type\": \"resourcePack\",\n"
            "      \"relativePath\": \"resourcepacks/Pack été.zip\"\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"mod\",\n"
            "      \"relativePath\": \"mods/zz.jar\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // The general record reader must understand what the special manifest writer produces, so the
  // two have to agree on key names and kind spellings.
  EXPECT_EQ(json::read_json_record<UserModsInjectionManifest>(file).value(), manifest);
}

// There are two readers for a content kind and they are not interchangeable. The plain one takes
// the string form and refuses an object, while the field reader also accepts the object with one
// key. Using the plain one for the type field would reject {"mod":null}, which the manifest cases
// accept.
TEST(UserModsInjectionManifestRecord, KindReadersAndEntryWriterSteps) {
  json::TextReader text(R"( "resourcePack")");
  EXPECT_EQ(deserialize_user_content_kind(text).value(), UserContentKind::ResourcePack);
  // The refusal carries column 0, so the error is raised before any character has been consumed.
  json::TextReader object(R"({"mod":null})");
  EXPECT_EQ(deserialize_user_content_kind(object).error().display(),
            "invalid type: map, expected variant identifier at line 1 column 0");
  // The same text that failed just above is accepted by the field reader.
  json::TextReader field(R"({"mod":null})");
  EXPECT_EQ(read_user_content_kind_field(field).value(), UserContentKind::Mod);

  // The entry writer adds its object to a writer that is already inside an array. It is not told
  // the depth, so the indent of two spaces for the brace and four for the keys must come from the
  // state of the writer.
  json::Writer writer(json::Writer::Style::Pretty);
  writer.begin_array();
  // Announces the next array element, so it has to come before the entry is written.
  writer.element();
  // Writing an entry can fail, so the result is asserted before the array is closed and its text
  // compared.
  ASSERT_TRUE(serialize_user_content_manifest_entry(writer, {UserContentKind::Mod, "mods/a.jar"}));
  writer.end_array();
  EXPECT_EQ(writer.take(), "[\n  {\n    \"type\": \"mod\",\n    \"relativePath\": \"mods/a.jar\"\n  }\n]");

  // The field writer adds a key and its value but no braces, so the caller has to open and close
  // the object around it.
  json::Writer member(json::Writer::Style::Pretty);
  member.begin_object();
  serialize_user_content_kind_field(member, UserContentKind::ResourcePack);
  member.end_object();
  EXPECT_EQ(member.take(), "{\n  \"type\": \"resourcePack\"\n}");
}

// ---- paths that are not UTF-8 ----------------------------------------------------------

TEST(LocalFilePaths, PathThatIsNotUtf8IsNotWritten) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so this path has no faithful form as a JSON
  // string.
  const std::filesystem::path bad("/data/runtime/java/installs/\xff\xfe");
  // Starts from a manifest that is known to be readable, so that the replaced installDir is the
  // only possible reason for the failure.
  JavaRuntimeManifest runtime = json::read_json_record<JavaRuntimeManifest>(kRuntimeRequired).value();
  runtime.installDir = bad;
  // Here the path sits inside a list entry, so the error has to travel up from the entry through
  // the list to the result of the whole write.
  SkinLibraryIndex skins{.version = 1, .skins = {{"a", "A", bad, MinecraftSkinVariant::Classic, 0}}};
  // The failure must not depend on the style or the record: pretty and compact for the manifest,
  // pretty for the skin index.
  for (const json::Result<std::string>& written :
       {json::write_json_pretty(runtime), json::write_json_compact(runtime), json::write_json_pretty(skins)}) {
    // Stops the test here if a text was produced, because error() below needs a failed result.
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().display(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(written.error().line, 0u);
  }
}

}  // namespace
}  // namespace quorvane::documents
