/*
 * Runs the Adoptium release query and the package checksum choice against a scripted HTTP server
 * on loopback, and pins the French error texts word for word. A test scripts an answer, then calls
 * the fixture's fetch or resolve, which sends real HTTP requests, and then reads the result or the
 * requests the server recorded. Each fixture's query takes its origin from its own server, and
 * that loopback origin is what lets plain http links pass. Two further tests cover the text
 * helpers behind those steps, without a server.
 */
#include "minecraft/runtime/adoptium.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"

namespace quorvane::runtime {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using minecraft::MinecraftErrorCode;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Both are 64 lowercase hex digits, so they already equal their normalised form and can be
// compared with results directly. Having two distinct values lets a test tell which source a
// checksum came from.
const std::string kDigest(64, 'a');
const std::string kOtherDigest(64, 'b');
// Carries no query string: answers are scripted and requests looked up by path, and the query is
// compared on its own.
constexpr std::string_view kApiPath = "/v3/assets/latest/17/hotspot";

// Loopback answers that come at once; no test here is about the idle limit, so
// it stays far above a loaded machine's pauses.
net::HttpClient quick_client() { return net::build_http_client(net::HttpClientSettings{5s, 20s, {}}); }

std::string release_json(unsigned major, std::string_view semver, std::string_view name, std::string_view link) {
  return "{\"binary\":{\"package\":{\"name\":\"" + std::string(name) + "\",\"link\":\"" + std::string(link) +
         "\",\"size\":10}},\"version\":{\"major\":" + std::to_string(major) + ",\"semver\":\"" + std::string(semver) +
         "\"}}";
}

// Common ground for the release query. A test may change query_ between fetches, since fetch()
// reads it anew at each call.
class AdoptiumFake : public ::testing::Test {
 protected:
  // Must stay declared before query_, whose initialiser asks this server for its origin; members
  // are built in declaration order.
  FakeHttpServer server_;
  AdoptiumQuery query_{server_.origin(), platform::kLinuxPlatform};

  // Scripting again puts a new answer in place of the old one, and a single scripted answer serves
  // repeated fetches. QueryFailures relies on both.
  void answer_api(FakeResponse response) { server_.script("GET", std::string(kApiPath), {std::move(response)}); }
  MinecraftResult<documents::AdoptiumReleaseAsset> fetch() { return fetch_adoptium_release(quick_client(), query_); }
  // Checks what the query failures have in common (code, message, no path) and hands back the
  // details, the part that differs. It uses EXPECT and an early return because ASSERT does not
  // compile in a function that returns a value; the return also keeps error() from being read on a
  // success.
  std::string details_of_failed_fetch() {
    auto result = fetch();
    EXPECT_FALSE(result);
    if (result) return {};
    EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeApiFailed);
    EXPECT_EQ(result.error().message, "Impossible de recuperer les metadonnees du runtime Java local.");
    EXPECT_FALSE(result.error().path.has_value());
    return result.error().details.value_or("");
  }
};

// The list order decides, not the version: of majors 16, 17 and 17, the second entry is taken,
// although the third has the higher 17.0.13.
TEST_F(AdoptiumFake, AsksForTheHostBuildAndTakesTheFirstJava17) {
  const std::string link = server_.url("/pkg.tar.gz");
  answer_api(FakeResponse::json("[" + release_json(16, "16.0.2+7", "a16", link) + "," +
                                release_json(17, "17.0.12+7", "first17.tar.gz", link) + "," +
                                release_json(17, "17.0.13+11", "newer17.tar.gz", link) + "]"));
  auto release = fetch();
  ASSERT_TRUE(release) << release.error().details.value_or("");
  EXPECT_EQ(release->binary.package.name, "first17.tar.gz");
  EXPECT_EQ(release->version.semver, "17.0.12+7");

  auto requests = server_.requests_to(kApiPath);
  // One fetch must cost exactly one request, which also makes requests[0] below valid to read.
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].query, "os=linux&architecture=x64&image_type=jre&vendor=eclipse");
  EXPECT_EQ(requests[0].header("User-Agent"), "QuorvaneLauncher/1.0");
  // The request above can only show the Linux form, so the Windows URL is built without sending
  // it. Just the os value differs.
  EXPECT_EQ(adoptium_release_url({"https://api.example", platform::kWindowsPlatform}),
            "https://api.example/v3/assets/latest/17/hotspot?os=windows&architecture=x64&image_type=jre&vendor=eclipse");
}

TEST_F(AdoptiumFake, QueryFailures) {
  answer_api(FakeResponse::json("[]"));
  EXPECT_EQ(details_of_failed_fetch(), "Aucune release Temurin JRE 17 Linux x64 n'a ete retournee par l'API.");
  // The scripted empty list is still in place, so the changed system name in the message comes
  // from query_.host alone.
  query_.host = platform::kWindowsPlatform;
  EXPECT_EQ(details_of_failed_fetch(), "Aucune release Temurin JRE 17 Windows x64 n'a ete retournee par l'API.");
  query_.host = platform::kLinuxPlatform;

  // A list without any major 17 is reported just like an empty one.
  answer_api(FakeResponse::json("[" + release_json(21, "21", "p", "https://x") + "]"));
  EXPECT_EQ(details_of_failed_fetch(), "Aucune release Temurin JRE 17 Linux x64 n'a ete retournee par l'API.");

  // Being in the 2xx range is not enough: 204 and 201 are both refused. The 201 carries a
  // well-formed empty list, so reading its body first would have given the "Aucune release" text
  // instead.
  answer_api(FakeResponse::with_status(204));
  EXPECT_EQ(details_of_failed_fetch(), "L'API Adoptium a retourne le statut HTTP 204 No Content.");
  answer_api(FakeResponse::json("[]", 201));
  EXPECT_EQ(details_of_failed_fetch(), "L'API Adoptium a retourne le statut HTTP 201 Created.");

  // Column 13 is the closing brace of the empty binary object, counted from 1, the point where the
  // parser knows that package is missing.
  answer_api(FakeResponse::json("[{\"binary\":{}}]"));
  EXPECT_EQ(details_of_failed_fetch(),
            "Impossible de lire la reponse JSON Adoptium: missing field `package` at line 1 column 13");

  // Nothing is expected to listen on port 1, so the connection fails. The rest of the text comes
  // from the network layer, hence the prefix match.
  query_.api_origin = "http://127.0.0.1:1";
  EXPECT_THAT(details_of_failed_fetch(), StartsWith("Erreur reseau Adoptium: "));
}

// The status is judged before the body is read: a refused answer whose body
// breaks off before its Content-Length is reported by its status, not as a
// read failure. Only an accepted answer's broken body is one.
TEST_F(AdoptiumFake, RefusedStatusWinsOverABodyThatBreaksOff) {
  // Announces 4096 bytes but sends the 13 of "<html>partial", so a client that reads the body
  // meets its end too early.
  const auto broken = [](int status) {
    FakeResponse response = FakeResponse::with_status(status, "<html>partial");
    response.declaredLength = 4096;
    return response;
  };
  answer_api(broken(500));
  EXPECT_EQ(details_of_failed_fetch(), "L'API Adoptium a retourne le statut HTTP 500 Internal Server Error.");
  answer_api(broken(200));
  EXPECT_THAT(details_of_failed_fetch(), StartsWith("Impossible de lire la reponse JSON Adoptium: "));

  // The same order of checks holds for the checksum document. The package has a valid API
  // checksum, which shows up in the error text but does not rescue the resolution.
  documents::AdoptiumPackage package{server_.url("/p.tar.gz"), "p.tar.gz", kDigest, server_.url("/p.sha256.txt"), 10};
  server_.script("GET", "/p.sha256.txt", {broken(404)});
  auto resolved = resolve_package_checksum(quick_client(), package, query_);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().details,
            "Le checksum_link Adoptium '" + server_.url("/p.sha256.txt") +
                "' a retourne le statut HTTP 404 Not Found. Package: 'p.tar.gz'. API checksum: 'Some(\"" + kDigest +
                "\")'.");
  server_.script("GET", "/p.sha256.txt", {broken(200)});
  resolved = resolve_package_checksum(quick_client(), package, query_);
  ASSERT_FALSE(resolved);
  EXPECT_THAT(*resolved.error().details,
              StartsWith("Impossible de lire le checksum_link Adoptium '" + server_.url("/p.sha256.txt") + "': "));
}

// The package name has to be a single file name and the version a single folder name. The rules do
// not depend on the host: "C:evil" is refused although the query is for Linux.
TEST_F(AdoptiumFake, ChosenReleaseMustNameAPlainFileAndAnHttpsPackage) {
  struct Case {
    std::string release;
    std::string details;
  };
  const std::string link = server_.url("/p.tar.gz");
  const Case cases[] = {
      {release_json(17, "17.0.13+11", "../evil.tar.gz", link),
       "Le nom de package Adoptium \"../evil.tar.gz\" n'est pas un nom de fichier simple."},
      {release_json(17, "17.0.13+11", "C:evil", link),
       "Le nom de package Adoptium \"C:evil\" n'est pas un nom de fichier simple."},
      {release_json(17, "17.0.13+11", "a\\u0001b", link),
       "Le nom de package Adoptium \"a\\u{1}b\" n'est pas un nom de fichier simple."},
      {release_json(17, "..", "p.tar.gz", link), "La version Adoptium \"..\" n'est pas un nom de dossier simple."},
      {release_json(17, "17/x", "p.tar.gz", link), "La version Adoptium \"17/x\" n'est pas un nom de dossier simple."},
      {release_json(17, "17", "p.tar.gz", "http://example.invalid/p.tar.gz"),
       "L'URL du package Adoptium 'http://example.invalid/p.tar.gz' doit utiliser https. Package: 'p.tar.gz'."},
      {release_json(17, "17", "p.tar.gz", "ftp://127.0.0.1/p.tar.gz"),
       "L'URL du package Adoptium 'ftp://127.0.0.1/p.tar.gz' doit utiliser https. Package: 'p.tar.gz'."},
  };
  for (const Case& c : cases) {
    answer_api(FakeResponse::json("[" + c.release + "]"));
    EXPECT_EQ(details_of_failed_fetch(), c.details);
  }
}

// Surrounding whitespace is dropped and letters are lowered, then exactly 64 hex digits must
// remain. Lengths 63 and 65 bracket that limit, and 63 digits plus a "g" has the right length but
// a wrong character.
TEST(Sha256Text, Normalisation) {
  const std::string upper(64, 'A');
  EXPECT_EQ(normalize_sha256(" \n" + upper + "\t\r\n"), std::string(64, 'a'));
  EXPECT_EQ(normalize_sha256(kDigest), kDigest);
  EXPECT_FALSE(normalize_sha256(std::string(63, 'a')));
  EXPECT_FALSE(normalize_sha256(std::string(65, 'a')));
  EXPECT_FALSE(normalize_sha256(std::string(63, 'a') + "g"));
  EXPECT_FALSE(normalize_sha256("  "));
}

TEST(OptionalTextForm, WritesDebugLiterals) {
  EXPECT_EQ(optional_text_form(std::nullopt), "None");
  EXPECT_EQ(optional_text_form("abc"), "Some(\"abc\")");
  EXPECT_EQ(optional_text_form(std::string("a\"b\\c\td\re\nf\0g\x1b", 14)),
            "Some(\"a\\\"b\\\\c\\td\\re\\nf\\0g\\u{1b}\")");
}

// Starts from a package with neither checksum nor link; each test adds the sources it needs before
// calling resolve().
class ChecksumChoice : public ::testing::Test {
 protected:
  FakeHttpServer server_;
  AdoptiumQuery query_{server_.origin(), platform::kLinuxPlatform};
  documents::AdoptiumPackage package_{server_.url("/p.tar.gz"), "p.tar.gz", std::nullopt, std::nullopt, 10};

  MinecraftResult<ResolvedJavaPackage> resolve() { return resolve_package_checksum(quick_client(), package_, query_); }
  // Sets the link and scripts its answer together, so that package_ never points at a path the
  // server has no answer for.
  void link_answers(FakeResponse response) {
    package_.checksum_link = server_.url("/p.tar.gz.sha256.txt");
    server_.script("GET", "/p.tar.gz.sha256.txt", {std::move(response)});
  }
};

TEST_F(ChecksumChoice, LinkDocumentsInTheirUsualShapes) {
  // The digest may come first, after a file name and colon, or alone; the digest is picked out of
  // the text whatever surrounds it.
  for (std::string body : {kDigest + "  p.tar.gz\n", "p.tar.gz: " + kDigest, kDigest}) {
    link_answers(FakeResponse::ok(body, "text/plain"));
    auto resolved = resolve();
    ASSERT_TRUE(resolved) << body;
    EXPECT_EQ(resolved->checksum, kDigest);
    EXPECT_EQ(resolved->checksumSource, ChecksumSource::checksum_link);
    EXPECT_EQ(resolved->checksumLinkChecksum, kDigest);
    EXPECT_FALSE(resolved->apiChecksum);
  }
  // The loop has sent three requests by now, and back() looks at the latest.
  EXPECT_EQ(server_.requests_to("/p.tar.gz.sha256.txt").back().header("User-Agent"), "QuorvaneLauncher/1.0");
}

TEST_F(ChecksumChoice, LinkWinsOverADifferentApiChecksum) {
  // Uppercase on purpose: the result and the log must show it as kOtherDigest, in its normalised
  // lowercase form.
  package_.checksum = std::string(64, 'B');
  link_answers(FakeResponse::ok(kDigest + "  p.tar.gz\n"));
  ::testing::internal::CaptureStderr();
  auto resolved = resolve();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->checksum, kDigest);
  EXPECT_EQ(resolved->checksumSource, ChecksumSource::checksum_link);
  EXPECT_EQ(resolved->apiChecksum, kOtherDigest);
  // The whole of stderr is compared, so any other line written during resolve() fails the test.
  EXPECT_EQ(log, "[java] Adoptium API checksum mismatch for p.tar.gz. API=" + kOtherDigest +
                     ", checksum_link=" + kDigest + ". Using checksum_link.\n");
}

TEST_F(ChecksumChoice, ApiChecksumAlone) {
  package_.checksum = kDigest;
  auto resolved = resolve();
  ASSERT_TRUE(resolved);
  // Comparing the whole struct also proves that the fields tied to the link stay empty when the
  // package names none.
  EXPECT_EQ(*resolved, (ResolvedJavaPackage{10, "p.tar.gz", server_.url("/p.tar.gz"), kDigest, kDigest, std::nullopt,
                                            std::nullopt, ChecksumSource::api_metadata}));
  // Without a checksum_link there is nothing to download.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ChecksumChoice, Failures) {
  const std::string link = server_.url("/p.tar.gz.sha256.txt");
  // Runs resolve() on package_ and query_ as they stand at the call, so each step below changes
  // just the field it is about.
  const auto details = [&] {
    auto result = resolve();
    EXPECT_FALSE(result);
    return result ? std::string() : result.error().details.value_or("");
  };

  // An unusable API checksum is logged and dropped rather than failing at once. The failure comes
  // because no link is left to turn to, and it quotes the raw value.
  package_.checksum = "xyz";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(details(), "Aucun SHA-256 exploitable n'a ete retourne pour le package Java 'p.tar.gz'. "
                       "checksum='Some(\"xyz\")', checksum_link='None'.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[java] Ignoring invalid Adoptium API checksum for package p.tar.gz\n");

  package_.checksum = kDigest;  // a valid API checksum does not save a failing link
  link_answers(FakeResponse::with_status(404));
  EXPECT_EQ(details(), "Le checksum_link Adoptium '" + link +
                           "' a retourne le statut HTTP 404 Not Found. Package: 'p.tar.gz'. API checksum: 'Some(\"" +
                           kDigest + "\")'.");

  // The document's line break is printed as \r\n escapes, which keeps the message on one line.
  link_answers(FakeResponse::ok("no digest\r\nhere", "text/plain"));
  EXPECT_EQ(details(), "Le checksum_link Adoptium '" + link +
                           "' ne contient pas de SHA-256 exploitable. Package: 'p.tar.gz'. Content-Type: "
                           "Some(\"text/plain\"). Contenu: 'no digest\\r\\nhere'.");

  package_.checksum_link = "http://127.0.0.1:1/sum";
  EXPECT_THAT(details(), StartsWith("Erreur reseau pendant la lecture du checksum_link Adoptium "
                                    "'http://127.0.0.1:1/sum': "));

  // Plain http is for loopback test services only.
  query_.api_origin = "https://api.adoptium.net";
  // The link is still on loopback and its scheme has not changed; what makes it unacceptable now
  // is the query's origin, which is no longer a loopback one.
  package_.checksum_link = server_.url("/p.tar.gz.sha256.txt");
  EXPECT_EQ(details(), "Le checksum_link Adoptium '" + link + "' doit utiliser https. Package: 'p.tar.gz'.");
}

}  // namespace
}  // namespace quorvane::runtime
