// The version JSON model (rules, libraries, arguments) and the official
// metadata (version manifest, version metadata, asset index).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "documents/metadata.hpp"
#include "documents/records_support.hpp"
#include "documents/version.hpp"

namespace quorvane::documents {
namespace {

using testing::check_cases;

// ---- rules -------------------------------------------------------------------------------

TEST(ManifestRuleRecord, Cases) {
  // The written form of a rule that has nothing but an action. A missing os and a null os both end
  // up as null here, and missing features become an empty map, so three different inputs below
  // share this one result.
  constexpr std::string_view kAllow = R"({"action":"allow","os":null,"features":{}})";
  // A row holds the record's name, the JSON, the result expected from reading the text and, where
  // given, the result expected from reading an already parsed value. Failures carry a line and
  // column in the text result and none in the value result. A repeated key fails as soon as its
  // name is read: in the row with two actions, column 26 is the closing quote of the second key.
  // An array that is too long differs by route: the text stops at the surplus element, column 18,
  // while the value reports its full length of 4.
  check_cases({
      {"ManifestRule", R"({"action":"allow"})", kAllow, kAllow},
      {"ManifestRule", R"(["allow"])", kAllow, kAllow},
      {"ManifestRule", R"({"action":"allow","os":null})", kAllow, kAllow},
      {"ManifestRule", R"({"action":"Allow"})", R"({"action":"Allow","os":null,"features":{}})"},
      {"ManifestRule", R"({"action":""})", R"({"action":"","os":null,"features":{}})"},
      {"ManifestRule", "{}", "ERR missing field `action` at line 1 column 2", "ERR missing field `action`"},
      {"ManifestRule", "[]", "ERR invalid length 0, expected struct ManifestRule with 3 elements at line 1 column 2",
       "ERR invalid length 0, expected struct ManifestRule with 3 elements"},
      {"ManifestRule", R"({"action":1})", "ERR invalid type: integer `1`, expected a string at line 1 column 11",
       "ERR invalid type: integer `1`, expected a string"},
      {"ManifestRule", R"({"action":null})", "ERR invalid type: null, expected a string at line 1 column 14"},
      {"ManifestRule", R"({"action":"allow","action":"allow"})", "ERR duplicate field `action` at line 1 column 26"},
      {"ManifestRule", R"({"action":"allow","os":{}})",
       R"({"action":"allow","os":{"name":null,"arch":null,"version":null},"features":{}})",
       R"({"action":"allow","os":{"name":null,"arch":null,"version":null},"features":{}})"},
      {"ManifestRule", R"({"action":"allow","os":"windows"})",
       "ERR invalid type: string \"windows\", expected struct RuleOs at line 1 column 32",
       "ERR invalid type: string \"windows\", expected struct RuleOs"},
      // a flag given twice keeps its last value
      {"ManifestRule", R"({"action":"allow","features":{"is_demo_user":true,"is_demo_user":false,"":true}})",
       R"({"action":"allow","os":null,"features":{"":true,"is_demo_user":false}})"},
      {"ManifestRule", R"({"action":"allow","features":null})",
       "ERR invalid type: null, expected a map at line 1 column 33", "ERR invalid type: null, expected a map"},
      {"ManifestRule", R"({"action":"allow","features":{"a":null}})",
       "ERR invalid type: null, expected a boolean at line 1 column 38", "ERR invalid type: null, expected a boolean"},
      {"ManifestRule", R"({"action":"allow","features":{"a":"true"}})",
       "ERR invalid type: string \"true\", expected a boolean at line 1 column 40"},
      // undeclared keys in the rule and in its os are skipped
      {"ManifestRule", R"({"comment":{"x":[1]},"action":"disallow","os":{"name":"osx","kernel":6,"version":"^10\\.5"}})",
       R"({"action":"disallow","os":{"name":"osx","arch":null,"version":"^10\\.5"},"features":{}})",
       R"({"action":"disallow","os":{"name":"osx","arch":null,"version":"^10\\.5"},"features":{}})"},
      {"ManifestRule", R"(["allow",["windows","x86"],{"f":true}])",
       R"({"action":"allow","os":{"name":"windows","arch":"x86","version":null},"features":{"f":true}})"},
      {"ManifestRule", R"(["allow",null,{},1])", "ERR trailing characters at line 1 column 18",
       "ERR invalid length 4, expected fewer elements in array"},
      {"RuleOs", "[]", R"({"name":null,"arch":null,"version":null})", R"({"name":null,"arch":null,"version":null})"},
      {"RuleOs", R"({"name":null,"arch":"x86"})", R"({"name":null,"arch":"x86","version":null})"},
      {"RuleOs", R"({"name":"linux","name":"linux"})", "ERR duplicate field `name` at line 1 column 22"},
  });
}

// ---- libraries -------------------------------------------------------------------------------

TEST(VersionLibraryRecord, Cases) {
  // What a library with just a name is written back as. The two kinds of default matter to code
  // that uses the record: url, downloads and extract are null when absent, while rules and natives
  // are empty containers, so an explicit null is accepted for the first three and refused for the
  // other two.
  constexpr std::string_view kBare =
      R"({"name":"a:b:1","url":null,"downloads":null,"rules":[],"natives":{},"extract":null})";
  // Repeated names are treated by the kind of object they sit in. In natives, which is a map, the
  // later entry for windows replaces the earlier one; in the library itself a second name key is
  // an error. An empty downloads object is also kept apart from a null one: it reads as a present
  // record with a null artifact and no classifiers. The classifiers in it must be objects, so a
  // null classifier fails.
  check_cases({
      {"VersionLibrary", R"({"name":"a:b:1"})", kBare, kBare},
      {"VersionLibrary", R"(["a:b:1"])", kBare, kBare},
      {"VersionLibrary", R"({"name":"a:b:1","url":null,"downloads":null,"extract":null})", kBare, kBare},
      {"VersionLibrary", "{}", "ERR missing field `name` at line 1 column 2", "ERR missing field `name`"},
      {"VersionLibrary", R"({"name":null})", "ERR invalid type: null, expected a string at line 1 column 12"},
      {"VersionLibrary", "[]", "ERR invalid length 0, expected struct VersionLibrary with 6 elements at line 1 column 2",
       "ERR invalid length 0, expected struct VersionLibrary with 6 elements"},
      {"VersionLibrary", R"({"name":"a","rules":null})", "ERR invalid type: null, expected a sequence at line 1 column 24",
       "ERR invalid type: null, expected a sequence"},
      {"VersionLibrary", R"({"name":"a","natives":null})", "ERR invalid type: null, expected a map at line 1 column 26",
       "ERR invalid type: null, expected a map"},
      // a rule read directly, in a library, reports its own failure
      {"VersionLibrary", R"({"name":"a","rules":[{"os":{"name":"osx"}}]})",
       "ERR missing field `action` at line 1 column 42", "ERR missing field `action`"},
      {"VersionLibrary", R"({"name":"a","downloads":{}})",
       R"({"name":"a","url":null,"downloads":{"artifact":null,"classifiers":{}},"rules":[],"natives":{},"extract":null})"},
      {"VersionLibrary", R"({"name":"a","downloads":[]})",
       R"({"name":"a","url":null,"downloads":{"artifact":null,"classifiers":{}},"rules":[],"natives":{},"extract":null})"},
      {"VersionLibrary", R"({"name":"a","downloads":{"classifiers":{"natives-linux":null}}})",
       "ERR invalid type: null, expected struct LibraryDownload at line 1 column 60",
       "ERR invalid type: null, expected struct LibraryDownload"},
      {"VersionLibrary", R"({"name":"a","natives":{"windows":"natives-windows","windows":"natives-windows-${arch}"}})",
       R"({"name":"a","url":null,"downloads":null,"rules":[],"natives":{"windows":"natives-windows-${arch}"},"extract":null})"},
      {"VersionLibrary", R"({"name":"a","natives":{"windows":1}})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 34"},
      {"VersionLibrary", R"({"name":"a","extract":{}})",
       R"({"name":"a","url":null,"downloads":null,"rules":[],"natives":{},"extract":{"exclude":[]}})"},
      {"VersionLibrary", R"({"name":"a","extract":{"exclude":["META-INF/",1]}})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 47"},
      {"VersionLibrary", R"({"name":"a","extract":{"exclude":null}})",
       "ERR invalid type: null, expected a sequence at line 1 column 37"},
      {"VersionLibrary", R"({"name":"a","name":"a"})", "ERR duplicate field `name` at line 1 column 18"},
      {"VersionLibrary", R"({"name":"a","downloads":{"artifact":{"path":"p","extra":{"deep":[[{}]]}},"x":1},"y":null})",
       R"({"name":"a","url":null,"downloads":{"artifact":{"path":"p","url":null,"sha1":null,"size":null},"classifiers":{}},"rules":[],"natives":{},"extract":null})"},
  });
}

// Covers the small records that hang off a library or a version. They differ in what an empty
// array means: LibraryDownload and LibraryExtract accept it because no field of theirs is
// required, while AssetIndexReference rejects it because id has no default.
TEST(LibraryDownloadRecord, Cases) {
  // Result of reading a download with no members. All four fields are optional, so an explicit
  // null for size and sha1 gives the same record as leaving them out.
  constexpr std::string_view kNone = R"({"path":null,"url":null,"sha1":null,"size":null})";
  // Size is an unsigned 64-bit number, and the rows walk its edges. 18446744073709551615 is the
  // largest value and is kept exactly; one more no longer fits an integer, is taken as a floating
  // point number and is refused by type. -1 is an integer of the right kind but out of range, so
  // its message says invalid value instead of invalid type. AssetIndexReference keeps its id and
  // drops the other members of the object, including the size and url.
  check_cases({
      {"LibraryDownload", "{}", kNone, kNone},
      {"LibraryDownload", "[]", kNone, kNone},
      {"LibraryDownload", R"(["p/a.jar","https://l/p/a.jar","ab12",5])",
       R"({"path":"p/a.jar","url":"https://l/p/a.jar","sha1":"ab12","size":5})",
       R"({"path":"p/a.jar","url":"https://l/p/a.jar","sha1":"ab12","size":5})"},
      {"LibraryDownload", R"(["p","u","s",5,6])", "ERR trailing characters at line 1 column 16",
       "ERR invalid length 5, expected fewer elements in array"},
      {"LibraryDownload", R"({"size":18446744073709551615})",
       R"({"path":null,"url":null,"sha1":null,"size":18446744073709551615})"},
      {"LibraryDownload", R"({"size":18446744073709551616})",
       "ERR invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 28"},
      {"LibraryDownload", R"({"size":-1})", "ERR invalid value: integer `-1`, expected u64 at line 1 column 10",
       "ERR invalid value: integer `-1`, expected u64"},
      {"LibraryDownload", R"({"size":1.5})", "ERR invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
      {"LibraryDownload", R"({"size":null,"sha1":null})", kNone, kNone},
      {"LibraryDownloads", R"({"classifiers":{"a":{},"a":{"size":2}}})",
       R"({"artifact":null,"classifiers":{"a":{"path":null,"url":null,"sha1":null,"size":2}}})"},
      {"LibraryExtract", "[]", R"({"exclude":[]})", R"({"exclude":[]})"},
      {"AssetIndexReference",
       R"({"id":"5","sha1":"b513","size":411581,"totalSize":621064144,"url":"https://piston-meta.mojang.com/5.json"})",
       R"({"id":"5"})", R"({"id":"5"})"},
      {"AssetIndexReference", "{}", "ERR missing field `id` at line 1 column 2", "ERR missing field `id`"},
      {"AssetIndexReference", "[]",
       "ERR invalid length 0, expected struct AssetIndexReference with 1 element at line 1 column 2",
       "ERR invalid length 0, expected struct AssetIndexReference with 1 element"},
      {"AssetIndexReference", R"(["5"])", R"({"id":"5"})", R"({"id":"5"})"},
      {"AssetIndexReference", R"({"id":null})", "ERR invalid type: null, expected a string at line 1 column 10"},
  });
}

// ---- version document and arguments ---------------------------------------------------------

TEST(VersionManifestRecord, Cases) {
  // A version with nothing but its id. Apart from libraries, which becomes an empty list, the
  // absent members are null. The order of the keys here is also the order in which the array form
  // expects its elements.
  constexpr std::string_view kBare =
      R"({"id":"x","inheritsFrom":null,"mainClass":null,"arguments":null,"minecraftArguments":null,"libraries":[],"assetIndex":null,"assets":null,"type":null,"jar":null})";
  // The array row with ten elements fills the record by position: "1.20.1" in second place becomes
  // inheritsFrom, the null in fourth place leaves arguments absent, and ["5"] in seventh place is
  // itself read by position as an asset index reference. Absent arguments and an empty arguments
  // object stay distinct, the second giving a record with two empty lists. A failure inside a
  // library points into that library: column 47 is the brace that closes the second one, which has
  // no name.
  check_cases({
      {"VersionManifest", R"({"id":"x"})", kBare, kBare},
      {"VersionManifest", R"(["x"])", kBare, kBare},
      {"VersionManifest", R"({"id":"x","arguments":null,"assetIndex":null,"jar":null,"future":{"a":[1,{}]}})", kBare,
       kBare},
      {"VersionManifest", "{}", "ERR missing field `id` at line 1 column 2", "ERR missing field `id`"},
      {"VersionManifest", R"({"id":null})", "ERR invalid type: null, expected a string at line 1 column 10",
       "ERR invalid type: null, expected a string"},
      {"VersionManifest", "[]", "ERR invalid length 0, expected struct VersionManifest with 10 elements at line 1 column 2",
       "ERR invalid length 0, expected struct VersionManifest with 10 elements"},
      {"VersionManifest", R"({"id":"x","libraries":null})",
       "ERR invalid type: null, expected a sequence at line 1 column 26", "ERR invalid type: null, expected a sequence"},
      {"VersionManifest", R"({"id":"x","id":"y"})", "ERR duplicate field `id` at line 1 column 14"},
      {"VersionManifest", R"({"id":"x","arguments":{}})",
       R"({"id":"x","inheritsFrom":null,"mainClass":null,"arguments":{"game":[],"jvm":[]},"minecraftArguments":null,"libraries":[],"assetIndex":null,"assets":null,"type":null,"jar":null})"},
      {"VersionManifest", R"(["x","1.20.1","Main",null,"--username ${auth_player_name}",[],["5"],"5","release","1.20.1"])",
       R"({"id":"x","inheritsFrom":"1.20.1","mainClass":"Main","arguments":null,"minecraftArguments":"--username ${auth_player_name}","libraries":[],"assetIndex":{"id":"5"},"assets":"5","type":"release","jar":"1.20.1"})"},
      {"VersionManifest", R"({"id":"x","assetIndex":{}})", "ERR missing field `id` at line 1 column 25"},
      {"VersionManifest", R"({"id":"x","libraries":[{"name":"a"},{"url":"u"}]})",
       "ERR missing field `name` at line 1 column 47"},
  });
}

// An element of game or jvm is either a plain string or an object with rules and a value, and
// writing it back keeps the form it was read in. An object without rules gets an empty list and
// does not turn into a plain string. The value keeps its shape as well: a single text stays a
// text, and a list stays a list even when it is empty.
TEST(ManifestArgumentsRecord, PlainAndConditionalElements) {
  check_cases({
      {"ManifestArguments", "{}", R"({"game":[],"jvm":[]})", R"({"game":[],"jvm":[]})"},
      {"ManifestArguments", "[]", R"({"game":[],"jvm":[]})", R"({"game":[],"jvm":[]})"},
      {"ManifestArguments", R"({"game":null})", "ERR invalid type: null, expected a sequence at line 1 column 12",
       "ERR invalid type: null, expected a sequence"},
      {"ManifestArguments", R"({"jvm":[],"jvm":[]})", "ERR duplicate field `jvm` at line 1 column 15"},
      {"ManifestArguments", R"({"game":["--username","${auth_player_name}"],"future":{"a":[1,2]},"jvm":["-cp","${classpath}"]})",
       R"({"game":["--username","${auth_player_name}"],"jvm":["-cp","${classpath}"]})",
       R"({"game":["--username","${auth_player_name}"],"jvm":["-cp","${classpath}"]})"},
      {"ManifestArguments", R"({"game":[{"value":"--demo"}]})", R"({"game":[{"rules":[],"value":"--demo"}],"jvm":[]})",
       R"({"game":[{"rules":[],"value":"--demo"}],"jvm":[]})"},
      {"ManifestArguments", R"({"game":[{"rules":[{"action":"allow"}],"value":[]}]})",
       R"({"game":[{"rules":[{"action":"allow","os":null,"features":{}}],"value":[]}],"jvm":[]})"},
      // any other member of a conditional element is skipped
      {"ManifestArguments", R"({"game":[{"value":["--width","${resolution_width}"],"comment":{"x":[1]}}]})",
       R"({"game":[{"rules":[],"value":["--width","${resolution_width}"]}],"jvm":[]})",
       R"({"game":[{"rules":[],"value":["--width","${resolution_width}"]}],"jvm":[]})"},
      // the array form of a conditional element: rules, then value
      {"ManifestArguments", R"({"jvm":[[[{"action":"allow","os":{"name":"windows"}}],"-Xss1M"]]})",
       R"({"game":[],"jvm":[{"rules":[{"action":"allow","os":{"name":"windows","arch":null,"version":null},"features":{}}],"value":"-Xss1M"}]})",
       R"({"game":[],"jvm":[{"rules":[{"action":"allow","os":{"name":"windows","arch":null,"version":null},"features":{}}],"value":"-Xss1M"}]})"},
  });
}

// An element that is valid JSON but matches neither form gives one fixed message, whatever was
// wrong inside it. The detail that a rule or a conditional argument would report when read
// directly, such as a missing action, is replaced by that message.
TEST(ManifestArgumentsRecord, ElementsThatFitNeitherFormGiveOneText) {
  // The text shared by all rows. The expected strings below add the "ERR " prefix in front and,
  // for the text route, the position behind.
  constexpr std::string_view kMismatch = "data did not match any variant of untagged enum ManifestArgument";
  // (element, column of the failure: just after the list's closing step, and
  // whether a parsed value fails too: it holds one value per key, so an element
  // that fails only for a repeated key reads there)
  struct Mismatch {
    // Raw JSON of the element, placed unchanged as the sole member of the game list.
    std::string_view element;
    int column;
    bool fails_as_value = true;
  };
  // The columns follow from the length of the element. The opening {"game":[ takes 9 characters
  // and the failure is placed on the closing bracket of the list, so the column is 9 + length + 1:
  // 1 gives 11, true gives 14, and {"rules":[]} with its 12 characters gives 22. A new row can be
  // worked out the same way.
  const Mismatch cases[] = {
      {"1", 11},
      {"true", 14},
      {"null", 14},
      {R"(["a","b"])", 19},
      {R"({"rules":[]})", 22},                                   // no value
      {R"({"rules":null,"value":"a"})", 36},                     // rules null
      {R"({"rules":[{"os":{"name":"osx"}}],"value":"a"})", 55},  // a rule without action
      {R"({"value":{"a":"b"}})", 29},  // a value that is neither a text nor a list of texts
      {R"({"value":["a",1]})", 27},
      {R"({"value":null})", 24},
      {R"([[]])", 14},          // array form without its value
      {R"([[],"a","b"])", 22},  // array form too long
      {R"({"value":"a","value":"b"})", 35, false},
      {R"({"rules":[],"value":"a","rules":[]})", 45, false},
      {R"({"rules":[{"action":"allow","action":"allow"}],"value":"a"})", 69, false},
  };
  // Each element is read by both routes, since a repeated key is visible in the text but is gone
  // once the document has been parsed into a value.
  for (const auto& c : cases) {
    // Nothing follows the element inside the list, so the closing bracket comes directly after it
    // and the columns in the table hold. Adding a blank or a second element here would shift them.
    const std::string document = R"({"game":[)" + std::string(c.element) + "]}";
    // The assertions in the loop are the same for all rows, so the trace is what tells which
    // document failed.
    SCOPED_TRACE(document);
    EXPECT_EQ(testing::from_text("ManifestArguments", document),
              "ERR " + std::string(kMismatch) + " at line 1 column " + std::to_string(c.column));
    if (c.fails_as_value) {
      // A parsed value has no positions, so the message ends without a line and column.
      EXPECT_EQ(testing::from_value("ManifestArguments", document), "ERR " + std::string(kMismatch));
    } else {
      // The last three rows repeat a key, and the parsed value holds one entry for it, so the read
      // succeeds. Nine characters is the length of {"game":[ and a failure would start with ERR
      // instead, so this comparison tells success from failure without saying which of the
      // repeated values was kept.
      EXPECT_EQ(testing::from_value("ManifestArguments", document).substr(0, 9), R"({"game":[)");
    }
  }
}

TEST(ManifestArgumentsRecord, FailurePlaceFollowsTheListsClosingStep) {
  check_cases({
      // after a failed element the separator and the blanks behind it are taken
      {"ManifestArguments", R"({"game":[1,  "--demo"]})",
       "ERR data did not match any variant of untagged enum ManifestArgument at line 1 column 13"},
      {"ManifestArguments", "{\"game\":[\"a\",\n  7\n]}",
       "ERR data did not match any variant of untagged enum ManifestArgument at line 3 column 1"},
      {"VersionManifest", R"({"id":"x","arguments":{"jvm":[{"rules":[{}],"value":"-Xss1M"}]}})",
       "ERR data did not match any variant of untagged enum ManifestArgument at line 1 column 62"},
  });
}

// Malformed JSON and excessive nesting are not mismatches of form, so they must come through with
// their own message and the exact place where parsing stopped. In the second row that is column
// 22, the brace found where the last letter of true was expected.
TEST(ManifestArgumentsRecord, SyntaxAndNestingErrorsInsideAnElementAreReportedAsSuch) {
  check_cases({
      {"ManifestArguments", R"({"game":["--username)", "ERR EOF while parsing a string at line 1 column 20"},
      {"ManifestArguments", R"({"game":[{"value":tru}]})", "ERR expected ident at line 1 column 22"},
      {"ManifestArguments", R"({"game":[{"value" "a"}]})", "ERR expected `:` at line 1 column 19"},
      {"ManifestArguments", R"({"game":[{"value":"a",}]})", "ERR trailing comma at line 1 column 23"},
  });
  // The element is read whole first, so its nesting counts even where the
  // conditional reader would skip: the record and the list take two levels.
  auto nested = [](int depth) {
    // Builds a list whose one element is depth arrays inside each other. The opening brackets of
    // that element start at column 10.
    return R"({"game":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
  };
  // With 125 arrays the document is 127 levels deep, counting the record and the list, and is
  // still parsed. It then fails because such an array matches no argument form, on the closing
  // bracket of the list: 9 + 250 + 1 = 260.
  EXPECT_EQ(testing::from_text("ManifestArguments", nested(125)),
            "ERR data did not match any variant of untagged enum ManifestArgument at line 1 column 260");
  // One array more makes 128 levels, which is refused while the brackets are still being opened.
  // The place is the innermost opening bracket, 9 + 126 = 135, and the message is the nesting
  // error, not the mismatch text.
  EXPECT_EQ(testing::from_text("ManifestArguments", nested(126)), "ERR recursion limit exceeded at line 1 column 135");
}

// Reads the parts of a conditional argument on their own, where their specific messages are
// visible. The element {"rules":[]} is reported here as a missing value field, while the same
// element inside a game list gives the general mismatch text.
TEST(ManifestArgumentsRecord, ConditionalValueReaders) {
  // The value has its own pair of accepted forms, a text or a list of texts, and its own mismatch
  // message that names ManifestArgumentValues. The array form needs both parts: [[]] supplies the
  // rules alone and is reported as length 1 out of 2.
  check_cases({
      {"ManifestArgumentValues", R"("--demo")", R"("--demo")", R"("--demo")"},
      {"ManifestArgumentValues", R"(["--width","${resolution_width}"])", R"(["--width","${resolution_width}"])"},
      {"ManifestArgumentValues", "[]", "[]", "[]"},
      {"ConditionalManifestArgument", R"({"value":1})",
       "ERR data did not match any variant of untagged enum ManifestArgumentValues at line 1 column 11",
       "ERR data did not match any variant of untagged enum ManifestArgumentValues"},
      {"ConditionalManifestArgument", R"({"rules":[]})", "ERR missing field `value` at line 1 column 12",
       "ERR missing field `value`"},
      {"ConditionalManifestArgument", R"([[]])",
       "ERR invalid length 1, expected struct ConditionalManifestArgument with 2 elements at line 1 column 4"},
  });
}

// ---- official metadata ------------------------------------------------------------------------

TEST(OfficialMetadataRecords, Cases) {
  // Objects and arrays may be mixed at any level shown here. In the array form of the metadata,
  // downloads is an array with one element, the client, which is again an array holding its url.
  // Trailing optional fields can be left out, so an entry of id and url is complete and gets a
  // null sha1, but the length message still counts them: one element is reported against 3. A size
  // of 0 is kept as 0 and is not the same as null.
  check_cases({
      {"OfficialVersionManifest", R"({"latest":{"release":"1.21"},"versions":[]})", R"({"versions":[]})",
       R"({"versions":[]})"},
      {"OfficialVersionManifest", "{}", "ERR missing field `versions` at line 1 column 2", "ERR missing field `versions`"},
      {"OfficialVersionManifest", R"({"versions":null})", "ERR invalid type: null, expected a sequence at line 1 column 16",
       "ERR invalid type: null, expected a sequence"},
      {"OfficialVersionManifest", "[]",
       "ERR invalid length 0, expected struct OfficialVersionManifest with 1 element at line 1 column 2",
       "ERR invalid length 0, expected struct OfficialVersionManifest with 1 element"},
      // two entries with the same id both stay, in the document's order
      {"OfficialVersionManifest",
       R"({"versions":[{"id":"1.20.1","type":"release","url":"https://m/1.json","sha1":null},["1.20.1","https://m/2.json"],{"id":"1.20","url":"u","sha1":"ab"}]})",
       R"({"versions":[{"id":"1.20.1","url":"https://m/1.json","sha1":null},{"id":"1.20.1","url":"https://m/2.json","sha1":null},{"id":"1.20","url":"u","sha1":"ab"}]})",
       R"({"versions":[{"id":"1.20.1","url":"https://m/1.json","sha1":null},{"id":"1.20.1","url":"https://m/2.json","sha1":null},{"id":"1.20","url":"u","sha1":"ab"}]})"},
      {"OfficialVersionManifest", R"({"versions":[{"id":"1.20.1","sha1":"ab"}]})",
       "ERR missing field `url` at line 1 column 40", "ERR missing field `url`"},
      {"OfficialVersionEntry", R"(["1.20.1"])",
       "ERR invalid length 1, expected struct OfficialVersionEntry with 3 elements at line 1 column 10",
       "ERR invalid length 1, expected struct OfficialVersionEntry with 3 elements"},
      {"OfficialVersionMetadata", R"({"id":"1.20.1","downloads":{"server":{"url":"s"}},"assetIndex":["5","u"]})",
       "ERR missing field `client` at line 1 column 49", "ERR missing field `client`"},
      {"OfficialVersionMetadata", R"({"id":"1.20.1","downloads":null,"assetIndex":["5","u"]})",
       "ERR invalid type: null, expected struct OfficialVersionDownloads at line 1 column 31"},
      {"OfficialVersionMetadata", R"(["1.20.1",[["https://c/client.jar"]],["5","https://m/5.json",null,0]])",
       R"({"id":"1.20.1","downloads":{"client":{"url":"https://c/client.jar","sha1":null,"size":null}},"assetIndex":{"id":"5","url":"https://m/5.json","sha1":null,"size":0}})",
       R"({"id":"1.20.1","downloads":{"client":{"url":"https://c/client.jar","sha1":null,"size":null}},"assetIndex":{"id":"5","url":"https://m/5.json","sha1":null,"size":0}})"},
      {"OfficialVersionMetadata", R"(["1.20.1",[["c"]]])",
       "ERR invalid length 2, expected struct OfficialVersionMetadata with 3 elements at line 1 column 18"},
      {"OfficialDownload", R"({"url":"u","size":-1})", "ERR invalid value: integer `-1`, expected u64 at line 1 column 20"},
      {"OfficialDownload", R"({"url":"u","size":1.5})",
       "ERR invalid type: floating point `1.5`, expected u64 at line 1 column 21"},
      {"OfficialDownload", "[]", "ERR invalid length 0, expected struct OfficialDownload with 3 elements at line 1 column 2"},
      {"OfficialAssetIndex", R"(["5"])",
       "ERR invalid length 1, expected struct OfficialAssetIndex with 4 elements at line 1 column 5"},
      {"OfficialAssetIndex", R"({"id":"5","url":"u","sha1":null,"size":null,"totalSize":3})",
       R"({"id":"5","url":"u","sha1":null,"size":null})"},
  });
}

// Two kinds of repetition meet in this document. Asset names are map keys, so the later object
// replaces the earlier one as a whole; hash and size are record fields, so repeating one fails. In
// the failing row column 38 is the end of the second hash key.
TEST(AssetIndexRecords, Cases) {
  // The objects map may be absent, which gives an empty map, but it may not be null. An object in
  // it needs a hash, while its size is optional and reads as null.
  check_cases({
      {"AssetsIndexManifest", "{}", R"({"objects":{}})", R"({"objects":{}})"},
      {"AssetsIndexManifest", "[]", R"({"objects":{}})", R"({"objects":{}})"},
      {"AssetsIndexManifest", R"({"objects":null})", "ERR invalid type: null, expected a map at line 1 column 15",
       "ERR invalid type: null, expected a map"},
      {"AssetsIndexManifest", R"({"objects":{"a.ogg":{"hash":"aa"}}})",
       R"({"objects":{"a.ogg":{"hash":"aa","size":null}}})"},
      {"AssetsIndexManifest", R"({"objects":{"a.ogg":{"size":3}}})", "ERR missing field `hash` at line 1 column 30",
       "ERR missing field `hash`"},
      // an asset name given twice keeps the later object; a repeated record key fails
      {"AssetsIndexManifest", R"({"objects":{"a.ogg":{"hash":"old"},"a.ogg":{"hash":"new","size":3,"extra":1}},"virtual":true})",
       R"({"objects":{"a.ogg":{"hash":"new","size":3}}})"},
      {"AssetsIndexManifest", R"({"objects":{"a.ogg":{"hash":"a","hash":"b"}}})",
       "ERR duplicate field `hash` at line 1 column 38"},
      {"AssetObject", "[]", "ERR invalid length 0, expected struct AssetObject with 2 elements at line 1 column 2",
       "ERR invalid length 0, expected struct AssetObject with 2 elements"},
      {"AssetObject", R"(["aa"])", R"({"hash":"aa","size":null})", R"({"hash":"aa","size":null})"},
      {"AssetObject", R"({"hash":"aa","size":-1})", "ERR invalid value: integer `-1`, expected u64 at line 1 column 22"},
  });
}

// ---- the real documents, read whole -------------------------------------------------------------

TEST(RealVersionDocuments, OfficialVersionJsonReadsWhole) {
  const std::string text = testing::read_file(testing::minecraft_fixture("1.20.1.json"));
  // Stops on an empty text, so that a problem with the fixture is not mistaken for a parse error
  // in the reader.
  ASSERT_FALSE(text.empty());
  auto read = json::read_json_record<VersionManifest>(text, true);
  // An assertion that ends the test, because the record is dereferenced right after it. The
  // reader's own message is printed on failure and includes what was wrong with the document.
  ASSERT_TRUE(read) << read.error().display();
  const VersionManifest& version = *read;
  EXPECT_EQ(version.id, "1.20.1");
  // Members the document does not have must read as absent. A version that stands on its own has
  // no parent, and this one uses the arguments lists instead of the single minecraftArguments
  // string checked further down.
  EXPECT_EQ(version.inheritsFrom, std::nullopt);
  EXPECT_EQ(version.mainClass, "net.minecraft.client.main.Main");
  EXPECT_EQ(version.type, "release");
  EXPECT_EQ(version.assets, "5");
  EXPECT_EQ(version.assetIndex, (AssetIndexReference{"5"}));
  EXPECT_EQ(version.minecraftArguments, std::nullopt);

  // The exact count guards against libraries being dropped without an error, and it must hold
  // before front and back are used.
  ASSERT_EQ(version.libraries.size(), 88u);
  EXPECT_EQ(version.libraries.front().name, "ca.weblite:java-objc-bridge:1.1");
  EXPECT_EQ(version.libraries.back().name, "org.slf4j:slf4j-api:2.0.1");
  // A library without a rules member reads as an empty list, so this counts the libraries that
  // really carry conditions: 45 of the 88.
  EXPECT_EQ(std::ranges::count_if(version.libraries, [](const auto& l) { return !l.rules.empty(); }), 45);
  // The first half of the condition has to come first, since artifact can be reached only through
  // a downloads record that is present.
  EXPECT_TRUE(std::ranges::all_of(version.libraries, [](const auto& l) { return l.downloads && l.downloads->artifact; }));
  const VersionLibrary& bridge = version.libraries.front();
  // The initialiser follows the field order of a rule: action, os, features. The extra parentheses
  // keep the macro from splitting the braced list at its commas, and the same is done in the other
  // comparisons of this kind.
  EXPECT_EQ(bridge.rules, (std::vector<ManifestRule>{{"allow", RuleOs{"osx", std::nullopt, std::nullopt}, {}}}));
  // Fields in order are path, url, sha1 and size, the same order that the array form of a download
  // uses.
  EXPECT_EQ(bridge.downloads->artifact,
            (LibraryDownload{"ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
                             "https://libraries.minecraft.net/ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
                             "1227f9e0666314f9de41477e3ec277e542ed7f7b", 1330045}));

  // The arguments are optional in the record, so their presence is settled before the references
  // below are bound to their lists.
  ASSERT_TRUE(version.arguments);
  const auto& game = version.arguments->game;
  const auto& jvm = version.arguments->jvm;
  // The two sizes are asserted before elements are picked by index; the highest indices used below
  // are 23 in game and 2 in jvm.
  ASSERT_EQ(game.size(), 28u);
  ASSERT_EQ(jvm.size(), 11u);
  // The form of an argument is a variant, and this tells the plain strings from the conditional
  // arguments.
  auto is_text = [](const ManifestArgument& a) { return std::holds_alternative<std::string>(a.form); };
  // 22 plain texts among 28 game arguments leave 6 conditional ones, and 8 among 11 leave 3 for
  // the JVM. A reader that sent an element to the wrong form would change these counts even if the
  // list sizes stayed right.
  EXPECT_EQ(std::ranges::count_if(game, is_text), 22);
  EXPECT_EQ(std::ranges::count_if(jvm, is_text), 8);
  // Placeholders are carried through as written; reading the document does not substitute them.
  EXPECT_EQ(std::get<std::string>(game[1].form), "${auth_player_name}");
  // conditional game arguments with feature rules, one value or several
  const auto& demo = std::get<ConditionalManifestArgument>(game[22].form);
  // This rule depends on a feature flag and names no os, so os must be absent and not an empty
  // record.
  EXPECT_EQ(demo.rules, (std::vector<ManifestRule>{{"allow", std::nullopt, {{"is_demo_user", true}}}}));
  EXPECT_EQ(std::get<std::string>(demo.value.form), "--demo");
  const auto& resolution = std::get<ConditionalManifestArgument>(game[23].form);
  EXPECT_EQ(resolution.rules[0].features, (std::map<std::string, bool>{{"has_custom_resolution", true}}));
  EXPECT_EQ(std::get<std::vector<std::string>>(resolution.value.form),
            (std::vector<std::string>{"--width", "${resolution_width}", "--height", "${resolution_height}"}));
  // conditional JVM arguments with os rules
  const auto& osx = std::get<ConditionalManifestArgument>(jvm[0].form);
  EXPECT_EQ(osx.rules[0].os, (RuleOs{"osx", std::nullopt, std::nullopt}));
  // A list with a single text stays a list. Compare the -Xss1M argument below, whose value is
  // written as a bare string and is held as one.
  EXPECT_EQ(std::get<std::vector<std::string>>(osx.value.form), (std::vector<std::string>{"-XstartOnFirstThread"}));
  const auto& x86 = std::get<ConditionalManifestArgument>(jvm[2].form);
  EXPECT_EQ(x86.rules[0].os, (RuleOs{std::nullopt, "x86", std::nullopt}));
  EXPECT_EQ(std::get<std::string>(x86.value.form), "-Xss1M");
  EXPECT_EQ(std::get<std::string>(jvm.back().form), "${classpath}");

  // the same document handed over as a parsed value reads to the same record
  auto value = json::parse_json(text, true);
  ASSERT_TRUE(value);
  // Comparing the whole record with the one read from the text covers all the fields that take
  // part in equality, including those not checked one by one above.
  EXPECT_EQ(json::read_json_record<VersionManifest>(*value).value(), version);
}

// Reads the same file as the test above through a different record. Each record takes the members
// it declares and skips the others, so one document serves both: here the client download and the
// full asset index are kept, where VersionManifest keeps just the id of that index.
TEST(RealVersionDocuments, OfficialVersionJsonReadsAsMetadata) {
  const std::string text = testing::read_file(testing::minecraft_fixture("1.20.1.json"));
  auto metadata = json::read_json_record<OfficialVersionMetadata>(text, true);
  ASSERT_TRUE(metadata) << metadata.error().display();
  EXPECT_EQ(metadata->id, "1.20.1");
  EXPECT_EQ(metadata->downloads.client,
            (OfficialDownload{"https://piston-data.mojang.com/v1/objects/0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838/client.jar",
                              "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838", 23028853}));
  // Order is id, url, sha1, size, so the url comes before the hash, as it does in
  // OfficialDownload.
  EXPECT_EQ(metadata->assetIndex,
            (OfficialAssetIndex{"5",
                                "https://piston-meta.mojang.com/v1/packages/b513497769a18ad280496058a290494a963a5831/5.json",
                                "b513497769a18ad280496058a290494a963a5831", 411581}));
}

TEST(RealVersionDocuments, ForgeVersionJsonWithInheritsFromReadsWhole) {
  const std::string text = testing::read_file(testing::minecraft_fixture("forge-1.20.1-forge-47.4.0.json"));
  // Makes sure the fixture still has its carriage returns. If a checkout or an editor turned them
  // into plain line feeds, the test would go on passing without exercising such line ends.
  ASSERT_NE(text.find("\r\n"), std::string::npos);  // as the installer writes it
  auto read = json::read_json_record<VersionManifest>(text, true);
  ASSERT_TRUE(read) << read.error().display();
  const VersionManifest& forge = *read;
  EXPECT_EQ(forge.id, "1.20.1-forge-47.4.0");
  // The parent is stored as a name. Nothing is merged in while reading, which is why the asset
  // index below is absent although the id of a parent is known.
  EXPECT_EQ(forge.inheritsFrom, "1.20.1");
  EXPECT_EQ(forge.mainClass, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(forge.assetIndex, std::nullopt);
  ASSERT_EQ(forge.libraries.size(), 29u);
  EXPECT_EQ(forge.libraries.front().name, "cpw.mods:securejarhandler:2.1.10");
  EXPECT_EQ(forge.libraries.front().downloads->artifact->url,
            "https://maven.minecraftforge.net/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar");
  ASSERT_TRUE(forge.arguments);
  EXPECT_EQ(forge.arguments->game.size(), 10u);
  // Asserted, unlike the game count, because the loop and the search below work on this list.
  ASSERT_EQ(forge.arguments->jvm.size(), 16u);
  std::vector<std::string> jvm;
  // All JVM arguments of this document are plain texts. std::get throws on another form, so a
  // conditional argument would fail the test here.
  for (const auto& a : forge.arguments->jvm) jvm.push_back(std::get<std::string>(a.form));
  // The option and its operand are separate elements, so the path list to inspect is the element
  // right after -p.
  auto p = std::ranges::find(jvm, "-p");
  ASSERT_NE(p, jvm.end());
  // The two literals join into one string, so the separator placeholder must directly follow the
  // jar's path. Both placeholders are still unexpanded.
  EXPECT_NE((p + 1)->find("${library_directory}/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar"
                          "${classpath_separator}"),
            std::string::npos);
}

// The older layout of a version document: one argument string instead of two lists, and native
// libraries chosen by classifier. The three libraries each show a different way to describe a
// download.
TEST(RealVersionDocuments, LegacyNativesLibraryReadsWhole) {
  auto read = json::read_json_record<VersionManifest>(testing::read_file(testing::fixture("legacy-natives-version.json")));
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->arguments, std::nullopt);
  EXPECT_EQ(read->minecraftArguments,
            "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir "
            "${assets_root} --assetIndex ${assets_index_name}");
  ASSERT_EQ(read->libraries.size(), 3u);
  const VersionLibrary& lwjgl = read->libraries[0];
  EXPECT_EQ(lwjgl.natives, (std::map<std::string, std::string>{
                               {"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows"}}));
  ASSERT_TRUE(lwjgl.downloads);
  // A downloads record may be present and still have no artifact. This library offers classifiers
  // alone, so code that takes a present downloads for a present main file would go wrong on it.
  EXPECT_EQ(lwjgl.downloads->artifact, std::nullopt);
  ASSERT_EQ(lwjgl.downloads->classifiers.size(), 3u);
  EXPECT_EQ(lwjgl.downloads->classifiers.at("natives-windows").size, 613748u);
  // The outer braces build the record and the inner ones its exclude list, which holds one entry.
  EXPECT_EQ(lwjgl.extract, (LibraryExtract{{"META-INF/"}}));
  ASSERT_EQ(lwjgl.rules.size(), 2u);
  // The version is kept as pattern text and is not interpreted while reading. The doubled
  // backslashes belong to the C++ literal; the string held is ^10\.5\.\d$ with single ones, so the
  // JSON escapes have already been resolved.
  EXPECT_EQ(lwjgl.rules[1], (ManifestRule{"disallow", RuleOs{"osx", std::nullopt, "^10\\.5\\.\\d$"}, {}}));
  const VersionLibrary& twitch = read->libraries[1];
  // The ${arch} placeholder stays in the native's name. With 64 put in its place the name becomes
  // natives-windows-64, the classifier looked up in the next check, so the substitution has to
  // happen before the lookup.
  EXPECT_EQ(twitch.natives.at("windows"), "natives-windows-${arch}");
  EXPECT_TRUE(twitch.downloads->classifiers.contains("natives-windows-64"));
  EXPECT_EQ(twitch.rules[0].os, (RuleOs{"windows", "x86", std::nullopt}));
  // The third library gives a repository url and no downloads at all, so the url has to be read
  // even when there is no download record beside it.
  EXPECT_EQ(read->libraries[2].url, "https://libraries.minecraft.net/");
  EXPECT_EQ(read->libraries[2].downloads, std::nullopt);
}

TEST(RealVersionDocuments, AssetIndexReadsWhole) {
  auto read = json::read_json_record<AssetsIndexManifest>(testing::read_file(testing::minecraft_fixture("5.json")), true);
  ASSERT_TRUE(read) << read.error().display();
  // Objects are keyed by asset name, so this is the number of distinct names after any repeated
  // ones have been merged.
  EXPECT_EQ(read->objects.size(), 3583u);
  // The start value sets the type of the running sum; a plain 0 would make it an int. Calling
  // value() on the optional size throws when it is absent, so the sum also confirms that all the
  // objects carry one.
  const std::uint64_t total = std::accumulate(read->objects.begin(), read->objects.end(), std::uint64_t{0},
                                              [](std::uint64_t sum, const auto& o) { return sum + o.second.size.value(); });
  EXPECT_EQ(total, 621901539u);
  // The total cannot show which object a size belongs to, so one entry is checked by name for its
  // hash and size.
  EXPECT_EQ(read->objects.at("icons/icon_16x16.png"), (AssetObject{"5ff04807c356f1beed0b86ccf659b44b9983e3fa", 781}));
}

}  // namespace
}  // namespace quorvane::documents
