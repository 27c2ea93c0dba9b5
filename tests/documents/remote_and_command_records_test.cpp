// Remote answers, request bodies and command arguments: each record read in its
// object and array forms, from document text (positions, duplicate keys) and from
// a parsed value (no positions, keys in byte order), and written back compact.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "documents/command_arguments.hpp"
#include "record_probe.hpp"
#include "documents/remote.hpp"

namespace quorvane::documents {
namespace {

// Value sets the probe's from_value option. Parsing then happens before the record is read, so a
// repeated key has already collapsed to its last value and "duplicate field" can be expected in
// Text rows alone.
enum class From { Text, Value };

// The members are views and own nothing, so the strings behind them must outlive the run_cases
// call. String literals do; texts built at run time, as in the Discord table, are held in named
// locals for that reason.
struct Case {
  std::string_view record;
  From from;
  std::string_view document;
  std::string_view expected;  // the record written back compact, or "ERR " and the failure
};

// Sends each row through the probe and compares the outcome as one string, so a written record and
// a failure are checked in the same way. A wrong result lets the following rows run, while an
// unknown record name ends the table at that row.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Names the row in the failure output. Without the trace a mismatch inside the loop would
    // point at the same source line whichever row caused it.
    SCOPED_TRACE(testing::Message() << c.record << (c.from == From::Value ? " (value) " : " (text) ") << c.document);
    // The style is fixed to compact, so expected texts contain no optional blanks and a round trip
    // can be compared byte for byte.
    auto out = probe_record(c.record, c.document,
                            ProbeOptions{.from_value = c.from == From::Value, .style = json::Writer::Style::Compact});
    // Must stay fatal, since the next line dereferences the optional. An empty result means the
    // record name is not known to the probe, which is different from a document that fails to
    // read: that comes back as text starting with "ERR ".
    ASSERT_TRUE(out.has_value()) << "record not reachable from the probe";
    EXPECT_EQ(*out, c.expected);
  }
}

// Loads a sample answer as raw bytes; binary mode keeps line ends as stored, which expected line
// and column numbers rely on. A file that is missing or empty yields an empty string and a
// non-fatal failure carrying its name, because a fatal assertion cannot be used in a function that
// returns a value.
std::string fixture(std::string_view name) {
  std::ifstream file(std::string(QUORVANE_SOURCE_DIR) + "/tests/fixtures/remote/" + std::string(name),
                     std::ios::binary);
  // Copying through the stream buffer takes the whole file, blanks and line breaks included, where
  // formatted extraction would split at white space.
  std::ostringstream content;
  content << file.rdbuf();
  EXPECT_FALSE(content.str().empty()) << name;
  return content.str();
}

// One-letter names keep the table rows short. Tables that also shorten record names use other
// letters, so the two kinds do not hide each other.
constexpr auto T = From::Text;
constexpr auto V = From::Value;

// ---- remote modpack manifest ----------------------------------------------------------

TEST(RemoteModpackManifest, CaseTable) {
  // Serves as input and as expected output in the first row, which shows that a document with its
  // keys in declaration order and no spare blanks is reproduced exactly.
  constexpr std::string_view kEmpty =
      R"({"manifestVersion":1,"packName":"P","packVersion":"1","channel":"stable","minecraftVersion":"1.20.1","forgeVersion":"47.4.0","baseUrl":"https://c/","files":[]})";
  // A wrong number or string is reported at its last character: `{"manifestVersion":` takes 19
  // columns, so the ten digits of 4294967296 end at column 29. The neighbour 4294967295 is the
  // largest u32 and is accepted, which is why that row fails later, for `packName`, at the brace
  // in column 36. A repeated key is reported at the closing quote of its second name, here column
  // 26. A short array is reported at its closing bracket, an overlong one at the first surplus
  // value.
  run_cases({
      {"RemoteModpackManifest", T, kEmpty, kEmpty},
      // Array forms nest: the manifest and a file entry by position.
      {"RemoteModpackManifest", T, R"([1,"P","1","stable","1.20.1","47.4.0","https://c/",[["mods/a.jar","ab",0]]])",
       R"({"manifestVersion":1,"packName":"P","packVersion":"1","channel":"stable","minecraftVersion":"1.20.1","forgeVersion":"47.4.0","baseUrl":"https://c/","files":[{"path":"mods/a.jar","sha256":"ab","size":0}]})"},
      {"RemoteModpackManifest", T, R"([1,"P","1","stable","1.20.1","47.4.0","https://c/"])",
       "ERR invalid length 7, expected struct RemoteModpackManifest with 8 elements at line 1 column 51"},
      {"RemoteModpackManifest", T, R"([1,"P","1","stable","1.20.1","47.4.0","https://c/",[],0])",
       "ERR trailing characters at line 1 column 55"},
      // The first missing key in declaration order, placed after the closing brace.
      {"RemoteModpackManifest", T, R"({"manifestVersion":1})", "ERR missing field `packName` at line 1 column 21"},
      {"RemoteModpackManifest", T, R"({"manifestVersion":4294967295,"x":1})",
       "ERR missing field `packName` at line 1 column 36"},
      {"RemoteModpackManifest", T, R"({"manifestVersion":4294967296})",
       "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {"RemoteModpackManifest", T, R"({"manifestVersion":-1})",
       "ERR invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {"RemoteModpackManifest", T, R"({"manifestVersion":1.5})",
       "ERR invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
      {"RemoteModpackManifest", T, R"({"channel":null})", "ERR invalid type: null, expected a string at line 1 column 15"},
      {"RemoteModpackManifest", T, R"({"files":null})", "ERR invalid type: null, expected a sequence at line 1 column 13"},
      {"RemoteModpackManifest", T, R"({"packName":"a","packName":"a"})",
       "ERR duplicate field `packName` at line 1 column 26"},
      {"RemoteModpackManifest", T, "\"stable\"",
       "ERR invalid type: string \"stable\", expected struct RemoteModpackManifest at line 1 column 8"},
      // Unknown keys are skipped at both levels; paths are taken as they stand.
      {"RemoteModpackFile", T, R"({"side":{"a":[1]},"path":"config\\x.toml","sha256":"","size":18446744073709551615,"path2":null})",
       R"({"path":"config\\x.toml","sha256":"","size":18446744073709551615})"},
      {"RemoteModpackFile", T, R"({"path":"mods/a.jar","sha256":"ab"})", "ERR missing field `size` at line 1 column 35"},
      {"RemoteModpackFile", T, R"({"path":"mods/a.jar","sha256":"ab","size":-1})",
       "ERR invalid value: integer `-1`, expected u64 at line 1 column 44"},
      {"RemoteModpackFile", T, R"(["mods/a.jar","ab"])",
       "ERR invalid length 2, expected struct RemoteModpackFile with 3 elements at line 1 column 19"},
  });
}

// Reads a complete stored manifest with its own layout, where the table above uses one-line
// documents, and checks the typed members directly and not through the written form.
TEST(RemoteModpackManifest, ReadsTheServersManifestWhole) {
  auto manifest = json::read_json_record<RemoteModpackManifest>(fixture("modpack-stable.json"), true);
  // Fatal, because the lines below dereference the result; the reader's own message is printed to
  // say where the document was refused.
  ASSERT_TRUE(manifest) << manifest.error().display();
  EXPECT_EQ(manifest->manifestVersion, 1u);
  EXPECT_EQ(manifest->packName, "Quorvane RP");
  EXPECT_EQ(manifest->channel, "stable");
  EXPECT_EQ(manifest->baseUrl, "https://content.quorvane.invalid/quorvane/files/");
  // Guards the indexing of entries 1 and 2 below, which would be out of bounds in a shorter list.
  ASSERT_EQ(manifest->files.size(), 3u);
  // Comparing a whole entry covers path, checksum and size at once, and its index shows that the
  // file order of the document is kept.
  EXPECT_EQ(manifest->files[1],
            (RemoteModpackFile{"mods/create-1.20.1-0.5.1.f.jar",
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 14817356}));
  // The reader keeps entries outside "mods/": choosing them is the modpack code's job.
  EXPECT_EQ(manifest->files[2].path, "config/quorvane-client.toml");
}

// Damages one size in an otherwise valid manifest. The reader returns an error and no partial
// manifest, so a caller has no list with the bad entry silently left out.
TEST(RemoteModpackManifest, FailureInOneFileFailsTheWholeManifest) {
  std::string body = fixture("modpack-stable.json");
  // The 11 replaced characters are `"size": 412`, with one blank after the colon. The search
  // depends on that spacing and number in the fixture: if they change, find gives npos and replace
  // throws std::out_of_range before anything is checked.
  body.replace(body.find("\"size\": 412"), 11, "\"size\": \"412\"");
  auto manifest = json::read_json_record<RemoteModpackManifest>(body, true);
  ASSERT_FALSE(manifest);
  // The line and column come from the fixture's layout, so adding a line above this entry or
  // changing its indentation means updating these numbers.
  EXPECT_EQ(manifest.error().display(), "invalid type: string \"412\", expected u64 at line 25 column 19");
}

// ---- Adoptium ------------------------------------------------------------------------

TEST(Adoptium, CaseTable) {
  // `checksum`, `checksum_link` and `size` may be absent, null or left off the end of an array,
  // and are written back as null in each case. `link` and `name` are required, so `["l"]` fails
  // although the message speaks of 5 elements, the full count. A number with a fraction part is
  // not an integer even when the fraction is zero: 17.0 is refused for `major`. Unknown keys such
  // as `vendor` are passed over before the missing `version` is noticed at the closing brace.
  run_cases({
      {"AdoptiumPackage", T, R"({"link":"l","name":"n"})",
       R"({"link":"l","name":"n","checksum":null,"checksum_link":null,"size":null})"},
      {"AdoptiumPackage", T, R"({"link":"l","name":"n","checksum":null,"checksum_link":null,"size":null})",
       R"({"link":"l","name":"n","checksum":null,"checksum_link":null,"size":null})"},
      {"AdoptiumPackage", T, R"({"link":"l"})", "ERR missing field `name` at line 1 column 12"},
      // Two to five values: the first is the link, the second the name.
      {"AdoptiumPackage", T, R"(["l","n"])",
       R"({"link":"l","name":"n","checksum":null,"checksum_link":null,"size":null})"},
      {"AdoptiumPackage", T, R"(["l","n","c",null,0])",
       R"({"link":"l","name":"n","checksum":"c","checksum_link":null,"size":0})"},
      {"AdoptiumPackage", T, R"(["l"])", "ERR invalid length 1, expected struct AdoptiumPackage with 5 elements at line 1 column 5"},
      {"AdoptiumPackage", T, R"({"link":"l","name":"n","size":-5})",
       "ERR invalid value: integer `-5`, expected u64 at line 1 column 32"},
      {"AdoptiumVersion", T, R"({"major":17.0,"semver":"17"})",
       "ERR invalid type: floating point `17.0`, expected u32 at line 1 column 13"},
      {"AdoptiumVersion", T, R"({"major":-17,"semver":"17"})",
       "ERR invalid value: integer `-17`, expected u32 at line 1 column 12"},
      {"AdoptiumVersion", T, R"([17])", "ERR invalid length 1, expected struct AdoptiumVersion with 2 elements at line 1 column 4"},
      {"AdoptiumBinary", T, R"([])", "ERR invalid length 0, expected struct AdoptiumBinary with 1 element at line 1 column 2"},
      {"AdoptiumBinary", T, R"({"package":null})",
       "ERR invalid type: null, expected struct AdoptiumPackage at line 1 column 15"},
      {"AdoptiumReleaseAsset", T, R"([[["l","n"]],[17,"17.0.13+11"]])",
       R"({"binary":{"package":{"link":"l","name":"n","checksum":null,"checksum_link":null,"size":null}},"version":{"major":17,"semver":"17.0.13+11"}})"},
      {"AdoptiumReleaseAsset", T, R"({"vendor":"eclipse","binary":{"package":["l","n"]}})",
       "ERR missing field `version` at line 1 column 51"},
  });
}

// The endpoint's answer is a bare array, so the vector itself is the record being read. The three
// inline documents cover an empty list, a wrong outer type and a bad element.
TEST(Adoptium, TheAnswerIsAListOfReleases) {
  using Answer = std::vector<AdoptiumReleaseAsset>;
  auto answer = json::read_json_record<Answer>(fixture("adoptium-latest-17-hotspot.json"), true);
  ASSERT_TRUE(answer) << answer.error().display();
  // Needed before front(), which is undefined on an empty vector.
  ASSERT_EQ(answer->size(), 1u);
  const auto& release = answer->front();
  EXPECT_EQ(release.version, (AdoptiumVersion{17, "17.0.13+11"}));
  EXPECT_EQ(release.binary.package.name, "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz");
  // An optional compared with a plain value is equal only when it holds that value, so an absent
  // checksum fails here without a separate has_value check. The size comparison below works the
  // same way.
  EXPECT_EQ(release.binary.package.checksum, "4086cc7cb2d9e7810141f255063caad10a8a018db5e6b47fa5394c506ab65bff");
  EXPECT_TRUE(release.binary.package.checksum_link.has_value());
  EXPECT_EQ(release.binary.package.size, 46895325u);

  // The blanks around the brackets are legal JSON white space and must not count as trailing
  // characters. An empty list is a successful read; deciding that no release was found is left to
  // the caller.
  auto empty = json::read_json_record<Answer>(std::string_view(" [] "));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  auto object = json::read_json_record<Answer>(std::string_view(R"({"binary":{}})"));
  ASSERT_FALSE(object);
  // The map is refused at its opening brace with nothing consumed yet, hence column 0. A top-level
  // string is read to its end first, which is why the `"stable"` row of the manifest table reports
  // column 8.
  EXPECT_EQ(object.error().display(), "invalid type: map, expected a sequence at line 1 column 0");

  // One bad element fails the whole answer.
  auto partly = json::read_json_record<Answer>(std::string_view(R"([[[["l","n"]],[17,"a"]],[[["l"]],[17,"b"]]])"));
  ASSERT_FALSE(partly);
  // The first element is valid and ends at column 23. The second opens at 25, and its package
  // `["l"]` closes at column 31, the position reported. The release already read is not returned.
  EXPECT_EQ(partly.error().display(),
            "invalid length 1, expected struct AdoptiumPackage with 5 elements at line 1 column 31");
}

// ---- Microsoft token endpoint ---------------------------------------------------------

TEST(MicrosoftToken, CaseTable) {
  // An absent optional key and a null one give the same record, while the required `access_token`
  // refuses null yet accepts an empty string. Key names are matched with their case, so
  // `Access_Token` is an unknown key and the real one is reported missing. Unlike AdoptiumPackage,
  // `["a"]` is not enough here: the three optional values must be present, if need be as null. A
  // body that is not JSON, such as an HTML page, fails at its first character.
  run_cases({
      {"MicrosoftTokenResponse", T, R"({"access_token":"a"})",
       R"({"access_token":"a","expires_in":null,"refresh_token":null,"token_type":null})"},
      {"MicrosoftTokenResponse", T, R"({"access_token":"a","expires_in":null})",
       R"({"access_token":"a","expires_in":null,"refresh_token":null,"token_type":null})"},
      {"MicrosoftTokenResponse", T, R"({"access_token":"","expires_in":0})",
       R"({"access_token":"","expires_in":0,"refresh_token":null,"token_type":null})"},
      {"MicrosoftTokenResponse", T, R"({"expires_in":18446744073709551615,"access_token":"a"})",
       R"({"access_token":"a","expires_in":18446744073709551615,"refresh_token":null,"token_type":null})"},
      {"MicrosoftTokenResponse", T, R"({"access_token":"a","expires_in":60.5})",
       "ERR invalid type: floating point `60.5`, expected u64 at line 1 column 37"},
      {"MicrosoftTokenResponse", T, R"({"access_token":"a","expires_in":-1})",
       "ERR invalid value: integer `-1`, expected u64 at line 1 column 35"},
      {"MicrosoftTokenResponse", T, R"({"access_token":null})",
       "ERR invalid type: null, expected a string at line 1 column 20"},
      {"MicrosoftTokenResponse", T, R"({"Access_Token":"a"})", "ERR missing field `access_token` at line 1 column 20"},
      {"MicrosoftTokenResponse", T, R"(["a",3600,"r","bearer"])",
       R"({"access_token":"a","expires_in":3600,"refresh_token":"r","token_type":"bearer"})"},
      // In the array form the optional keys need their positions too.
      {"MicrosoftTokenResponse", T, R"(["a"])",
       "ERR invalid length 1, expected struct MicrosoftTokenResponse with 4 elements at line 1 column 5"},
      {"MicrosoftTokenResponse", T, "<html><body>Service Unavailable</body></html>", "ERR expected value at line 1 column 1"},
      {"MicrosoftErrorResponse", T, "{}", R"({"error":null,"error_description":null})"},
      {"MicrosoftErrorResponse", T, R"({"error":"a","error":"a"})", "ERR duplicate field `error` at line 1 column 20"},
      {"MicrosoftErrorResponse", T, R"({"error":"a","error_description":1})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 34"},
      {"MicrosoftErrorResponse", T, "[]",
       "ERR invalid length 0, expected struct MicrosoftErrorResponse with 2 elements at line 1 column 2"},
  });
}

// Covers both outcomes of a token request with stored bodies. The two shapes are separate records,
// and since MicrosoftErrorResponse has no required key, reading successfully as that record does
// not by itself prove that a body is an error.
TEST(MicrosoftToken, ReadsTheServiceAnswers) {
  auto token = json::read_json_record<MicrosoftTokenResponse>(fixture("microsoft-token.json"), true);
  ASSERT_TRUE(token) << token.error().display();
  EXPECT_EQ(token->expires_in, 3600u);
  EXPECT_EQ(token->token_type, "bearer");
  EXPECT_EQ(token->refresh_token, "M.C540_BAY.0.U.-CgEXAMPLEONLY!refresh");

  auto error = json::read_json_record<MicrosoftErrorResponse>(fixture("microsoft-token-error.json"), true);
  ASSERT_TRUE(error) << error.error().display();
  EXPECT_EQ(error->error, "invalid_grant");
  // Checks presence alone; the wording of the description is not pinned down by this test.
  EXPECT_TRUE(error->error_description.has_value());
}

// ---- Xbox Live -------------------------------------------------------------------------

TEST(XboxLive, CaseTable) {
  // Service keys use capitals and are matched exactly, so `token` and `XUI` count as unknown and
  // the required names are then missing. Claims other than `uhs` are dropped, as the first row
  // shows for `gtg`. An empty `xui` list is accepted, so code that takes the first claim has to
  // check for one. The XErr code 2148916233 lies above the signed 32-bit maximum 2147483647 and is
  // read as u64; the same digits in quotes are refused.
  run_cases({
      {"XboxAuthResponse", T, R"({"Token":"t","NotAfter":"x","DisplayClaims":{"xui":[{"uhs":"h","gtg":"g"}],"other":[]}})",
       R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"h"}]}})"},
      {"XboxAuthResponse", T, R"({"Token":"t"})", "ERR missing field `DisplayClaims` at line 1 column 13"},
      {"XboxAuthResponse", T, R"({})", "ERR missing field `Token` at line 1 column 2"},
      {"XboxAuthResponse", T, R"({"token":"t","displayClaims":{"xui":[]}})",
       "ERR missing field `Token` at line 1 column 40"},
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":{"xui":[]}})",
       R"({"Token":"t","DisplayClaims":{"xui":[]}})"},
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":{"xui":null}})",
       "ERR invalid type: null, expected a sequence at line 1 column 40"},
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":{"XUI":[]}})",
       "ERR missing field `xui` at line 1 column 39"},
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":null}]}})",
       "ERR invalid type: null, expected a string at line 1 column 48"},
      // Array forms nest down to the claim.
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":[[["h"]]]})",
       R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":"h"}]}})"},
      {"XboxAuthResponse", T, R"({"Token":"t","DisplayClaims":[]})",
       "ERR invalid length 0, expected struct XboxDisplayClaims with 1 element at line 1 column 31"},
      {"XboxErrorResponse", T, R"({"XErr":2148916233,"Message":""})", R"({"XErr":2148916233,"Message":""})"},
      {"XboxErrorResponse", T, "{}", R"({"XErr":null,"Message":null})"},
      {"XboxErrorResponse", T, R"({"XErr":"2148916233"})",
       "ERR invalid type: string \"2148916233\", expected u64 at line 1 column 20"},
      {"XboxErrorResponse", T, R"({"XErr":-1})", "ERR invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {"XboxErrorResponse", T, R"({"XErr":1.5})", "ERR invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
      {"XboxErrorResponse", T, R"({"Message":"a","Message":"b"})", "ERR duplicate field `Message` at line 1 column 24"},
      {"XboxErrorResponse", T, "[2148916233]",
       "ERR invalid length 1, expected struct XboxErrorResponse with 2 elements at line 1 column 12"},
  });
}

// The user and XSTS steps answer in the same shape and share one record; a refusal by XSTS has its
// own record, read last.
TEST(XboxLive, ReadsTheServiceAnswers) {
  auto user = json::read_json_record<XboxAuthResponse>(fixture("xbox-user-authenticate.json"), true);
  ASSERT_TRUE(user) << user.error().display();
  EXPECT_EQ(user->Token, "EwAYA+pvBAAUExampleUserToken");
  // Comparing the whole vector also fixes the number of claims at one. The hash stays a string:
  // with 20 digits it has to keep its exact characters, and larger values of that length would not
  // fit in a u64.
  EXPECT_EQ(user->DisplayClaims.xui, std::vector<XboxUserClaim>{{"12345678901234567890"}});

  auto xsts = json::read_json_record<XboxAuthResponse>(fixture("xsts-authorize.json"), true);
  ASSERT_TRUE(xsts) << xsts.error().display();
  EXPECT_EQ(xsts->Token, "eyJlbmMiOiJBMTI4Q0JDK0hTMjU2ExampleXstsToken");

  auto refused = json::read_json_record<XboxErrorResponse>(fixture("xsts-error-no-account.json"), true);
  ASSERT_TRUE(refused) << refused.error().display();
  EXPECT_EQ(refused->XErr, 2148916233u);
  // An optional holding an empty string differs from one holding nothing, so this fails if the
  // message is missing or null.
  EXPECT_EQ(refused->Message, "");
}

// ---- Minecraft services ------------------------------------------------------------------

TEST(MinecraftServices, CaseTable) {
  // `skins` is required while `capes` falls back to an empty list when its key or last array
  // position is absent. The fallback does not cover null, which is refused for both. For a skin,
  // `state` may be missing in an object but needs its position in an array, so `["u"]` fails. The
  // skin without a `url` is reported at its own closing brace, column 60, and not at the end of
  // the profile. An error body can be `{}`, and misspelt keys leave its five members null without
  // a failure.
  run_cases({
      {"MinecraftLoginResponse", T, R"({"username":"u","roles":[],"access_token":"m","expires_in":86400})",
       R"({"access_token":"m"})"},
      {"MinecraftLoginResponse", T, R"({"token_type":"Bearer"})", "ERR missing field `access_token` at line 1 column 23"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":[]})",
       R"({"id":"i","name":"n","skins":[],"capes":[]})"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","capes":[]})",
       "ERR missing field `skins` at line 1 column 32"},
      {"MinecraftProfileApiResponse", T, R"({"skins":[]})", "ERR missing field `id` at line 1 column 12"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":null})",
       "ERR invalid type: null, expected a sequence at line 1 column 33"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":[],"capes":null})",
       "ERR invalid type: null, expected a sequence at line 1 column 44"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":[],"capes":[],"capes":[]})",
       "ERR duplicate field `capes` at line 1 column 50"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":[{"url":"u","state":null},{"url":"v"}]})",
       R"({"id":"i","name":"n","skins":[{"url":"u","state":null},{"url":"v","state":null}],"capes":[]})"},
      {"MinecraftProfileApiResponse", T, R"({"id":"i","name":"n","skins":[{"url":"u"},{"state":"ACTIVE"}]})",
       "ERR missing field `url` at line 1 column 60"},
      // `capes` is the one key the array form may leave off.
      {"MinecraftProfileApiResponse", T, R"(["i","n",[]])", R"({"id":"i","name":"n","skins":[],"capes":[]})"},
      {"MinecraftProfileApiResponse", T, R"(["i","n"])",
       "ERR invalid length 2, expected struct MinecraftProfileApiResponse with 4 elements at line 1 column 9"},
      {"MinecraftProfileApiResponse", T, R"(["i","n",[["u","ACTIVE"]],[["c",null]]])",
       R"({"id":"i","name":"n","skins":[{"url":"u","state":"ACTIVE"}],"capes":[{"url":"c","state":null}]})"},
      {"MinecraftSkin", T, R"(["u"])", "ERR invalid length 1, expected struct MinecraftSkin with 2 elements at line 1 column 5"},
      {"MinecraftCape", T, R"({"url":1})", "ERR invalid type: integer `1`, expected a string at line 1 column 8"},
      {"MinecraftServicesError", T, "{}",
       R"({"error":null,"errorType":null,"errorMessage":null,"detail":null,"path":null})"},
      {"MinecraftServicesError", T, R"({"errorMessage":"m"})",
       R"({"error":null,"errorType":null,"errorMessage":"m","detail":null,"path":null})"},
      {"MinecraftServicesError", T, R"(["e","t","m",null,"/p"])",
       R"({"error":"e","errorType":"t","errorMessage":"m","detail":null,"path":"/p"})"},
      {"MinecraftServicesError", T, R"(["e","t","m",null])",
       "ERR invalid length 4, expected struct MinecraftServicesError with 5 elements at line 1 column 18"},
      {"MinecraftServicesError", T, R"({"ErrorMessage":"x","error_message":"y"})",
       R"({"error":null,"errorType":null,"errorMessage":null,"detail":null,"path":null})"},
      {"MinecraftServicesError", T, "Bad Gateway", "ERR expected value at line 1 column 1"},
  });
}

// Reads the login, profile and error bodies in the order a sign-in meets them. Unknown keys are
// skipped, so the services can add members without breaking these reads.
TEST(MinecraftServices, ReadsTheServiceAnswers) {
  auto login = json::read_json_record<MinecraftLoginResponse>(fixture("minecraft-login-with-xbox.json"), true);
  ASSERT_TRUE(login) << login.error().display();
  EXPECT_EQ(login->access_token, "eyJraWQiOiJhYzg0YSIsImFsZyI6IkhTMjU2In0.ExampleMinecraftToken");

  auto profile = json::read_json_record<MinecraftProfileApiResponse>(fixture("minecraft-profile.json"), true);
  ASSERT_TRUE(profile) << profile.error().display();
  EXPECT_EQ(profile->id, "4566e69fc90748ee8d71d7ba5aa00d20");
  EXPECT_EQ(profile->name, "Quorvanien");
  // Guards the two indexed checks below. The inactive skin comes first in the fixture, so code
  // that wants the one in use must look at `state` and not take the first entry.
  ASSERT_EQ(profile->skins.size(), 2u);
  EXPECT_EQ(profile->skins[0].state, "INACTIVE");
  EXPECT_EQ(profile->skins[1].state, "ACTIVE");
  // Guards the access to the first cape; an empty list is a valid profile.
  ASSERT_EQ(profile->capes.size(), 1u);
  EXPECT_EQ(profile->capes[0].url,
            "http://textures.minecraft.net/texture/2340c0e03dd24a11b15a8b33c2a7e9e32abb2051b2481d0ba7defd635ca7a933");

  auto error = json::read_json_record<MinecraftServicesError>(fixture("minecraft-profile-not-found.json"), true);
  ASSERT_TRUE(error) << error.error().display();
  EXPECT_EQ(error->error, "NOT_FOUND");
  EXPECT_EQ(error->errorType, "NOT_FOUND");
  EXPECT_EQ(error->path, "/minecraft/profile");
  // The key may be absent or null in the body; the record does not tell the two apart.
  EXPECT_FALSE(error->detail.has_value());
}

// ---- request bodies of the sign-in chain ----------------------------------------------------

TEST(SignInRequestBodies, GoldenCompactBodies) {
  // `AuthMethod` and `tokenType` are not set here and still appear in the expected body, so "RPS"
  // and "JWT" are member defaults. A change to either default changes what is sent and shows up in
  // this comparison.
  XboxUserAuthRequest user;
  user.properties.SiteName = "user.auth.xboxlive.com";
  user.properties.RpsTicket = "d= EwA token ";  // sent unchanged, blanks included
  user.relyingParty = "http://auth.xboxlive.com";
  // The expected text is two adjacent literals joined into one line. Members are written in
  // declaration order, not in the order they are assigned above: `relyingParty` follows the nested
  // `properties`.
  EXPECT_EQ(json::write_json_compact(user).value(),
            R"({"properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com","RpsTicket":"d= EwA token "},)"
            R"("relyingParty":"http://auth.xboxlive.com","tokenType":"JWT"})");

  // As with the user request, the constants come from defaults: "RETAIL" and "JWT" are expected
  // without being assigned.
  XstsAuthorizeRequest xsts;
  // The service takes a list, so a single token is still written inside brackets.
  xsts.properties.UserTokens = {"user-token"};
  xsts.relyingParty = "rp://api.minecraftservices.com/";
  EXPECT_EQ(json::write_json_compact(xsts).value(),
            R"({"properties":{"SandboxId":"RETAIL","UserTokens":["user-token"]},)"
            R"("relyingParty":"rp://api.minecraftservices.com/","tokenType":"JWT"})");

  // The quote inside the token is there to exercise escaping; the written body must carry it as a
  // backslash and a quote.
  MinecraftLoginRequest login{"XBL3.0 x=12345678901234567890;xsts\"token", true};
  EXPECT_EQ(json::write_json_compact(login).value(),
            R"({"identityToken":"XBL3.0 x=12345678901234567890;xsts\"token","ensureLegacyEnabled":true})");
  // Clearing this optional removes its key from the body altogether. The optional members of the
  // answer records behave differently and are written as null, so the two conventions must not be
  // mixed up when a record is changed.
  login.ensureLegacyEnabled.reset();
  EXPECT_EQ(json::write_json_compact(login).value(), R"({"identityToken":"XBL3.0 x=12345678901234567890;xsts\"token"})");
}

// Lets the probe read what the program normally only writes. Keys may arrive in another order and
// come back in declaration order. Constants with a default are still required on reading:
// `{"AuthMethod":"RPS"}` fails for `SiteName`, and `ensureLegacyEnabled` may be left out in both
// forms. A single string is not accepted in place of the `UserTokens` list.
TEST(SignInRequestBodies, ReadBackThroughTheProbe) {
  run_cases({
      {"XboxUserAuthRequest", T,
       R"({"tokenType":"JWT","relyingParty":"r","properties":{"RpsTicket":"d=t","SiteName":"s","AuthMethod":"RPS"}})",
       R"({"properties":{"AuthMethod":"RPS","SiteName":"s","RpsTicket":"d=t"},"relyingParty":"r","tokenType":"JWT"})"},
      {"XboxUserAuthProperties", T, R"({"AuthMethod":"RPS"})", "ERR missing field `SiteName` at line 1 column 20"},
      {"XstsAuthorizeRequest", T, R"([["RETAIL",["u"]],"r","JWT"])",
       R"({"properties":{"SandboxId":"RETAIL","UserTokens":["u"]},"relyingParty":"r","tokenType":"JWT"})"},
      {"XstsAuthorizeProperties", T, R"({"SandboxId":"RETAIL","UserTokens":"u"})",
       "ERR invalid type: string \"u\", expected a sequence at line 1 column 38"},
      {"MinecraftLoginRequest", T, R"({"identityToken":"x"})", R"({"identityToken":"x"})"},
      {"MinecraftLoginRequest", T, R"(["x"])", R"({"identityToken":"x"})"},
  });
}

// ---- launch preparation request ----------------------------------------------------------------

constexpr std::string_view kDefaultRequest =
    R"({"authPlayerName":"a","authUuid":"u","authAccessToken":"","userType":"msa","clientId":"","xuid":"",)"
    R"("launcherName":"Launcher Quorvane","launcherVersion":"0.1.0","userProperties":"{}","resolutionWidth":null,)"
    R"("resolutionHeight":null,"maxMemoryMb":null,"showLaunchConsole":false,"features":{},"extraPlaceholders":{}})";

// Two members are required, `authPlayerName` and `authUuid`; the other thirteen fall back to the
// values in kDefaultRequest. Null is accepted for some of them, such as `clientId`, `features` and
// `maxMemoryMb`, but refused for `userType` and `showLaunchConsole`, which have a default and
// still demand a value of their type. Callers should leave such a key out to get its default.
TEST(LaunchPreparationRequest, CaseTable) {
  // Shortens the record name used in each row; the expected messages still spell it out.
  constexpr std::string_view R = "LaunchPreparationRequest";
  // An array needs its first two values and may stop after them, so `["a","u"]` equals the object
  // with two keys. With 16 values the two routes differ: a parsed array knows its length and
  // reports 16, while the text reader stops at the surplus `1` in column 58. Visiting order
  // decides which of two faults is reported: `clientId` sorts before `userType`, so the parsed
  // form complains about the boolean and the text form about the integer that comes first.
  run_cases({
      {R, V, R"({"authPlayerName":"a","authUuid":"u"})", kDefaultRequest},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","maxMemoryMb":null,"unknown":{"x":[null]}})", kDefaultRequest},
      {R, V, R"(["a","u"])", kDefaultRequest},
      {R, V, "{}", "ERR missing field `authPlayerName`"},
      {R, V, R"({"authPlayerName":"a"})", "ERR missing field `authUuid`"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","userType":null})", "ERR invalid type: null, expected a string"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","resolutionWidth":1920.0})",
       "ERR invalid type: floating point `1920.0`, expected u32"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","resolutionWidth":-1})",
       "ERR invalid value: integer `-1`, expected u32"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","resolutionWidth":4294967296})",
       "ERR invalid value: integer `4294967296`, expected u32"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","showLaunchConsole":"true"})",
       "ERR invalid type: string \"true\", expected a boolean"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","features":{"is_demo_user":"no"}})",
       "ERR invalid type: string \"no\", expected a boolean"},
      // Null for an optional member is none, as an absent key; a member with a default is not optional.
      {R, V, R"({"authPlayerName":"a","authUuid":"u","features":null,"extraPlaceholders":null})", kDefaultRequest},
      {R, T, R"({"authPlayerName":"a","authUuid":"u","authAccessToken":null,"clientId":null,"xuid":null})",
       kDefaultRequest},
      {R, V, R"(["a","u",null,"msa",null,null,"Launcher Quorvane","0.1.0","{}",null,null,null,false,null,null])",
       kDefaultRequest},
      {R, V, R"(["a","u","",null])", "ERR invalid type: null, expected a string"},
      {R, V, R"({"authPlayerName":"a","authUuid":"u","extraPlaceholders":{"k":1}})",
       "ERR invalid type: integer `1`, expected a string"},
      // A type error is found while keys are visited, so it wins over a missing key.
      {R, V, R"({"showLaunchConsole":null})", "ERR invalid type: null, expected a boolean"},
      // From a parsed value the keys are visited in byte order; from text, in document order.
      {R, V, R"({"userType":1,"clientId":true,"authPlayerName":"a","authUuid":"u"})",
       "ERR invalid type: boolean `true`, expected a string"},
      {R, T, R"({"userType":1,"clientId":true,"authPlayerName":"a","authUuid":"u"})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 13"},
      {R, V,
       R"(["a","u","tok","mojang","cid","x","L","1.2","{\"p\":[]}",4294967295,1080,4096,true,{"":true,"has_custom_resolution":false},{"k":"v"}])",
       R"({"authPlayerName":"a","authUuid":"u","authAccessToken":"tok","userType":"mojang","clientId":"cid","xuid":"x",)"
       R"("launcherName":"L","launcherVersion":"1.2","userProperties":"{\"p\":[]}","resolutionWidth":4294967295,)"
       R"("resolutionHeight":1080,"maxMemoryMb":4096,"showLaunchConsole":true,)"
       R"("features":{"":true,"has_custom_resolution":false},"extraPlaceholders":{"k":"v"}})"},
      {R, V, "[]", "ERR invalid length 0, expected struct LaunchPreparationRequest with 15 elements"},
      {R, V, R"(["a"])", "ERR invalid length 1, expected struct LaunchPreparationRequest with 15 elements"},
      {R, V, R"(["a","u","","","","","","","",null,null,null,false,{},{},1])",
       "ERR invalid length 16, expected fewer elements in array"},
      {R, T, R"(["a","u","","","","","","","",null,null,null,false,{},{},1])", "ERR trailing characters at line 1 column 58"},
      {R, V, R"("a")", "ERR invalid type: string \"a\", expected struct LaunchPreparationRequest"},
      {R, V, "4", "ERR invalid type: integer `4`, expected struct LaunchPreparationRequest"},
      {R, V, "true", "ERR invalid type: boolean `true`, expected struct LaunchPreparationRequest"},
      {R, V, "null", "ERR invalid type: null, expected struct LaunchPreparationRequest"},
      // Only text carries positions and can repeat a key.
      {R, T, R"({"authPlayerName":"a",
"authPlayerName":"a"})",
       "ERR duplicate field `authPlayerName` at line 2 column 16"},
      {R, V, R"({"authPlayerName":"a","authPlayerName":7,"authUuid":"u"})",
       "ERR invalid type: integer `7`, expected a string"},
      {R, T, R"({"authPlayerName":"a","authUuid":"u","maxMemoryMb":4096})",
       R"({"authPlayerName":"a","authUuid":"u","authAccessToken":"","userType":"msa","clientId":"","xuid":"",)"
       R"("launcherName":"Launcher Quorvane","launcherVersion":"0.1.0","userProperties":"{}","resolutionWidth":null,)"
       R"("resolutionHeight":null,"maxMemoryMb":4096,"showLaunchConsole":false,"features":{},"extraPlaceholders":{}})"},
  });
}

// Repeating a key inside `features` is not an error, unlike repeating a member of the record in
// document text. The later `false` replaces the earlier `true`.
TEST(LaunchPreparationRequest, MapsHoldTheLastValueOfARepeatedName) {
  // Parsing first is the point of this test: the repeated name is already resolved in the parsed
  // value, before the request record is read from it.
  auto value = json::parse_json(R"({"authPlayerName":"a","authUuid":"u","features":{"f":true,"f":false}})");
  ASSERT_TRUE(value);
  auto request = json::read_json_record<LaunchPreparationRequest>(*value);
  ASSERT_TRUE(request) << request.error().display();
  // Comparing the complete map shows that one entry remains, besides showing which value it holds.
  EXPECT_EQ(request->features, (std::map<std::string, bool>{{"f", false}}));
}

// ---- sign-in payloads ----------------------------------------------------------------------------

TEST(SignInPayloads, CaseTable) {
  constexpr std::string_view C = "MicrosoftCodeExchangePayload";
  constexpr std::string_view L = "LegacyAuthSessionPayload";
  // The four required members followed by five optional ones written as null. Rows that leave the
  // optional keys out, or send null for one, must end in this same text.
  constexpr std::string_view kLegacyBare =
      R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","refreshToken":null,)"
      R"("expiresAt":null,"tokenType":null,"skinUrl":null,"capeUrl":null})";
  // The code exchange has five required strings; empty ones pass, so checking for content is up to
  // the code that uses them. In the session payload the snake_case names are unknown keys, so
  // `accessToken` is reported missing. The row with `capeUrl` set to 5 also lacks `accessToken`,
  // and the type error is the one reported because missing keys are looked for after the visit.
  // The surplus sixth string is reported by its count from a value, and at its opening quote,
  // column 22, from text.
  run_cases({
      {C, V, R"({"clientId":"","code":"","redirectUri":"","codeVerifier":"","scope":""})",
       R"({"clientId":"","code":"","redirectUri":"","codeVerifier":"","scope":""})"},
      {C, V, R"({"clientId":"c","code":"k","redirectUri":"r","codeVerifier":"v"})", "ERR missing field `scope`"},
      {C, V, R"(["c","k","r","v","s"])",
       R"({"clientId":"c","code":"k","redirectUri":"r","codeVerifier":"v","scope":"s"})"},
      {C, V, R"(["c","k","r","v"])", "ERR invalid length 4, expected struct MicrosoftCodeExchangePayload with 5 elements"},
      {C, V, R"(["c","k","r","v","s","x"])", "ERR invalid length 6, expected fewer elements in array"},
      {C, T, R"(["c","k","r","v","s","x"])", "ERR trailing characters at line 1 column 22"},
      {C, V, "null", "ERR invalid type: null, expected struct MicrosoftCodeExchangePayload"},
      {C, V, R"({"clientId":"c","code":null})", "ERR invalid type: null, expected a string"},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m"})", kLegacyBare},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","expiresAt":null,"x":1})",
       kLegacyBare},
      {L, V, R"({"username":"n","uuid":"u","access_token":"a","minecraft_access_token":"m"})",
       "ERR missing field `accessToken`"},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","expiresAt":-1})",
       "ERR invalid value: integer `-1`, expected u64"},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","expiresAt":1.5})",
       "ERR invalid type: floating point `1.5`, expected u64"},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","expiresAt":"1"})",
       "ERR invalid type: string \"1\", expected u64"},
      {L, V, R"({"username":"n","uuid":"u","minecraftAccessToken":"m","capeUrl":5})",
       "ERR invalid type: integer `5`, expected a string"},
      {L, V, R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","skinUrl":"s","refreshToken":true})",
       "ERR invalid type: boolean `true`, expected a string"},
      // No declared default: every position needs a value, null standing for none.
      {L, V, R"(["n","u","a","m"])", "ERR invalid length 4, expected struct LegacyAuthSessionPayload with 9 elements"},
      {L, V, R"(["n","u","a","m","r",1700000000000,"bearer","s",null])",
       R"({"username":"n","uuid":"u","accessToken":"a","minecraftAccessToken":"m","refreshToken":"r",)"
       R"("expiresAt":1700000000000,"tokenType":"bearer","skinUrl":"s","capeUrl":null})"},
      {L, V, R"(["n","u","a","m",null,null,null,null,null,null])",
       "ERR invalid length 10, expected fewer elements in array"},
      {L, T, R"(["n","u","a","m"])",
       "ERR invalid length 4, expected struct LegacyAuthSessionPayload with 9 elements at line 1 column 17"},
  });
}

// ---- skin payloads -----------------------------------------------------------------------------

TEST(SkinPayloads, CaseTable) {
  // Names the import payload, which has most of the rows; the three smaller payloads are spelled
  // out at the end of the table.
  constexpr std::string_view I = "MinecraftSkinImportPayload";
  // `name` is optional in an object but keeps its place in an array, so `["p","classic"]` is one
  // value short and `["p",null,"classic"]` is right. The variant names are case-sensitive. In map
  // form the value must be null, and exactly one key is allowed. A parsed map can be counted, so
  // none or two keys give the "single key" message; text is read forward, so a second key fails
  // just after the first null, at column 38. A path given as null is refused with its own wording,
  // "expected path string".
  run_cases({
      {I, V, R"({"skinPath":"/home/p/skin.png","variant":"classic"})",
       R"({"skinPath":"/home/p/skin.png","name":null,"variant":"classic"})"},
      {I, V, R"({"skinPath":"C:\\Skins\\a.png","name":null,"variant":"slim"})",
       R"({"skinPath":"C:\\Skins\\a.png","name":null,"variant":"slim"})"},
      {I, V, R"(["p",null,"classic"])", R"({"skinPath":"p","name":null,"variant":"classic"})"},
      {I, V, R"(["p","classic"])", "ERR invalid length 2, expected struct MinecraftSkinImportPayload with 3 elements"},
      {I, V, "{}", "ERR missing field `skinPath`"},
      {I, V, R"({"skinPath":null,"variant":"slim"})", "ERR invalid type: null, expected path string"},
      {I, V, R"({"skinPath":"p","name":3,"variant":"slim"})", "ERR invalid type: integer `3`, expected a string"},
      // The variant of a command argument: a name, or a map whose single key is one.
      {I, V, R"({"skinPath":"p","variant":"SLIM"})", "ERR unknown variant `SLIM`, expected `classic` or `slim`"},
      {I, V, R"({"skinPath":"p","variant":{"slim":null}})", R"({"skinPath":"p","name":null,"variant":"slim"})"},
      {I, V, R"({"skinPath":"p","variant":{"slim":1}})", "ERR invalid type: integer `1`, expected unit"},
      {I, V, R"({"skinPath":"p","variant":{}})", "ERR invalid value: map, expected map with a single key"},
      {I, V, R"({"skinPath":"p","variant":{"slim":null,"classic":null}})",
       "ERR invalid value: map, expected map with a single key"},
      {I, V, R"({"skinPath":"p","variant":true})", "ERR invalid type: boolean `true`, expected string or map"},
      {I, V, R"({"skinPath":"p","variant":null})", "ERR invalid type: null, expected string or map"},
      // The same variants read from text fail as a file's variant does.
      {I, T, R"({"skinPath":"p","variant":true})", "ERR expected value at line 1 column 27"},
      {I, T, R"({"skinPath":"p","variant":{"slim":1}})", "ERR invalid type: integer `1`, expected unit at line 1 column 35"},
      {I, T, R"({"skinPath":"p","variant":"SLIM"})",
       "ERR unknown variant `SLIM`, expected `classic` or `slim` at line 1 column 32"},
      {I, T, R"({"skinPath":"p","variant":{"slim":null,"x":null}})", "ERR expected value at line 1 column 38"},
      {"MinecraftSkinRenamePayload", V, R"({"name":"n"})", "ERR missing field `skinId`"},
      {"MinecraftSkinRenamePayload", V, R"({"name":"","skinId":""})", R"({"skinId":"","name":""})"},
      {"MinecraftSkinRenamePayload", V, R"(["id"])",
       "ERR invalid length 1, expected struct MinecraftSkinRenamePayload with 2 elements"},
      {"MinecraftSkinDeletePayload", V, R"({"skinId":"s","name":"n"})", R"({"skinId":"s"})"},
      {"MinecraftSkinDeletePayload", V, "[]", "ERR invalid length 0, expected struct MinecraftSkinDeletePayload with 1 element"},
      {"MinecraftSkinDeletePayload", V, R"(["a","b"])", "ERR invalid length 2, expected fewer elements in array"},
      {"MinecraftSavedSkinApplyPayload", V, R"({"skinId":1})", "ERR invalid type: integer `1`, expected a string"},
      {"MinecraftSavedSkinApplyPayload", V, "[]",
       "ERR invalid length 0, expected struct MinecraftSavedSkinApplyPayload with 1 element"},
      {"MinecraftSavedSkinApplyPayload", V, R"("s")", "ERR invalid type: string \"s\", expected struct MinecraftSavedSkinApplyPayload"},
  });
}

// A path can hold bytes that JSON strings cannot represent. Writing must then fail with an error,
// because replacing the byte would produce a path naming a different file.
TEST(SkinPayloads, PathThatIsNotUtf8CannotBeWritten) {
  // The byte 0xFF does not occur in valid UTF-8. The escape ends at the dot, which is not a
  // hexadecimal digit, so the name is one bad byte followed by `.png`. The payload is built
  // directly, since the test is about writing and not about reading.
  MinecraftSkinImportPayload payload{std::filesystem::path(std::string("skins/\xff.png")), std::nullopt,
                                     MinecraftSkinVariant::Slim};
  auto written = json::write_json_compact(payload);
  // The failure must be present before error() is asked for, so this check is fatal.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "path contains invalid UTF-8 characters");
}

// ---- reset options and presence state ---------------------------------------------------------------

TEST(ResetOptions, CaseTable) {
  constexpr std::string_view O = "MainInstanceResetOptions";
  // Six switches, with true meaning that the data is kept. This is the expected result for an
  // empty object and an empty array, so a caller has to send false explicitly for something to be
  // removed.
  constexpr std::string_view kAllTrue =
      R"({"keepMinecraftSettings":true,"keepWorlds":true,"keepResourcePacks":true,"keepShaderPacks":true,"keepUserMods":true,"keepScreenshots":true})";
  // A short array sets the leading switches and leaves the rest true: `[false,false]` affects
  // settings and worlds. Unknown keys are ignored, so a misspelt switch leaves its data kept.
  // Null, the string "false" and the number 0 are refused and not converted, which keeps a
  // mistyped argument from being taken as a choice. A seventh value is one too many; in text it
  // begins at column 32.
  run_cases({
      {O, V, "{}", kAllTrue},
      {O, V, "[]", kAllTrue},
      {O, T, "[]", kAllTrue},
      {O, V, R"({"keepWorlds":false,"keepEverything":false})",
       R"({"keepMinecraftSettings":true,"keepWorlds":false,"keepResourcePacks":true,"keepShaderPacks":true,"keepUserMods":true,"keepScreenshots":true})"},
      {O, V, "[false,false]",
       R"({"keepMinecraftSettings":false,"keepWorlds":false,"keepResourcePacks":true,"keepShaderPacks":true,"keepUserMods":true,"keepScreenshots":true})"},
      {O, V, "[true,true,true,true,true,true,true]", "ERR invalid length 7, expected fewer elements in array"},
      {O, T, "[true,true,true,true,true,true,true]", "ERR trailing characters at line 1 column 32"},
      {O, V, R"({"keepWorlds":null})", "ERR invalid type: null, expected a boolean"},
      {O, V, R"({"keepWorlds":"false"})", "ERR invalid type: string \"false\", expected a boolean"},
      {O, V, R"([true,0])", "ERR invalid type: integer `0`, expected a boolean"},
      {O, V, R"("all")", "ERR invalid type: string \"all\", expected struct MainInstanceResetOptions"},
      {O, T, R"({"keepWorlds":false,"keepWorlds":false})", "ERR duplicate field `keepWorlds` at line 1 column 32"},
  });
}

// The result has two layers: the outer one tells whether reading succeeded, the inner optional
// whether options were given. For absent or null input the reader returns success with an empty
// optional and does not build a set of defaults.
TEST(ResetOptions, AbsentOrNullOptionsMeanKeepEverything) {
  auto absent = read_main_instance_reset_options(nullptr);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());

  // A default-constructed Value is JSON null. It must give the same outcome as the null pointer
  // above, which stands for an argument that was not passed.
  const json::Value null_value;
  auto null = read_main_instance_reset_options(&null_value);
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->has_value());

  auto given = json::parse_json(R"({"keepScreenshots":false})");
  ASSERT_TRUE(given);
  // The reader takes a pointer so that absence can be expressed; the parsed value is dereferenced
  // and its address passed on.
  auto options = read_main_instance_reset_options(&*given);
  ASSERT_TRUE(options);
  // Success alone is not enough here: the inner optional must also be filled before its members
  // are read.
  ASSERT_TRUE(options->has_value());
  EXPECT_FALSE((*options)->keepScreenshots);
  // Not mentioned in the input, so it must still hold its default.
  EXPECT_TRUE((*options)->keepWorlds);

  // A value of the wrong type is an error and must not be treated like null. Otherwise a malformed
  // argument would be indistinguishable from one left out.
  const json::Value text("all");
  auto refused = read_main_instance_reset_options(&text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "invalid type: string \"all\", expected struct MainInstanceResetOptions");
}

// Five fixed names, accepted as a plain string or as a map with that name and null. Both forms are
// written back as the plain string.
TEST(DiscordActivity, CaseTable) {
  constexpr std::string_view D = "DiscordActivityState";
  // A pattern with `{}` in place of the refused name. The list is in declaration order, so a new
  // state has to be added here at its proper place.
  constexpr std::string_view kUnknown =
      "unknown variant `{}`, expected one of `openingLauncher`, `preparingLauncher`, `inLauncher`, `launchingGame`, "
      "`inGame`";
  // Fills in the name by replacing the two characters of the placeholder. The result is an owned
  // string, and the caller keeps it in a local because the rows store views.
  auto unknown = [&](std::string_view name) {
    std::string text = "ERR " + std::string(kUnknown);
    text.replace(text.find("{}"), 2, name);
    return text;
  };
  const std::string ingame = unknown("ingame");
  // `"ingame"` with its quotes is 8 characters, and the failure is reported at the closing quote.
  const std::string ingame_at = ingame + " at line 1 column 8";
  // `ingame` differs from a valid name by one capital and is refused in string and map form alike.
  // The two routes word a wrong type differently: the parsed number 4 is named in the message,
  // while from text it is an unexpected character at column 1.
  run_cases({
      {D, V, R"("inGame")", R"("inGame")"},
      {D, V, R"({"inGame":null})", R"("inGame")"},
      {D, V, R"("openingLauncher")", R"("openingLauncher")"},
      {D, V, R"("ingame")", ingame},
      {D, V, R"({"ingame":null})", ingame},
      {D, V, "4", "ERR invalid type: integer `4`, expected string or map"},
      {D, V, "null", "ERR invalid type: null, expected string or map"},
      {D, V, "{}", "ERR invalid value: map, expected map with a single key"},
      {D, V, R"({"inGame":null,"inLauncher":null})", "ERR invalid value: map, expected map with a single key"},
      {D, V, R"({"inGame":false})", "ERR invalid type: boolean `false`, expected unit"},
      // Read from text, as a file's closed value set.
      {D, T, R"("ingame")", ingame_at},
      {D, T, "4", "ERR expected value at line 1 column 1"},
      {D, T, R"({"launchingGame":null})", R"("launchingGame")"},
  });
}

// Checks the parser without the probe, including the optional second argument that carries the
// value found beside the name.
TEST(DiscordActivity, ParseByNameInDeclarationOrder) {
  // The order of this list matters as much as the pairs, because the loop also compares positions
  // with the enumerators' numbers.
  const std::vector<std::pair<std::string_view, DiscordActivityState>> names = {
      {"openingLauncher", DiscordActivityState::OpeningLauncher},
      {"preparingLauncher", DiscordActivityState::PreparingLauncher},
      {"inLauncher", DiscordActivityState::InLauncher},
      {"launchingGame", DiscordActivityState::LaunchingGame},
      {"inGame", DiscordActivityState::InGame},
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto state = parse_discord_activity_state(names[i].first);
    ASSERT_TRUE(state) << names[i].first;
    EXPECT_EQ(*state, names[i].second);
    // Ties each enumerator to its position, from 0 for OpeningLauncher to 4 for InGame. Inserting
    // a state in the middle or reordering them fails here even if the names still parse.
    EXPECT_EQ(static_cast<std::size_t>(*state), i);
  }
  const json::Value null_value;
  // A null value beside the name counts as no payload, the case of `{"inGame":null}`, and gives
  // the same state as passing the name alone.
  EXPECT_EQ(parse_discord_activity_state("inGame", &null_value).value(), DiscordActivityState::InGame);
  const json::Value text("x");
  // The name is valid here, so the payload is what gets refused: a state carries no data.
  EXPECT_EQ(parse_discord_activity_state("inGame", &text).error().display(),
            "invalid type: string \"x\", expected unit");
  // The name is judged before the value that came with it.
  EXPECT_EQ(parse_discord_activity_state("InGame", &text).error().message.substr(0, 26),
            "unknown variant `InGame`, ");
}

}  // namespace
}  // namespace quorvane::documents
