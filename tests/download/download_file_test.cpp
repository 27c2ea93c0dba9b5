/*
 * Runs download_file against a scripted local HTTP server and checks both the returned record and
 * what stays on disk. A test scripts an answer for a path, builds a request with request_for into
 * a temporary folder, runs the download, then looks at the summary or DownloadError, the
 * destination and leftover part files. The tests pin the stages in order: create the parent
 * folder, send the request, judge status and declared length, write the part file, verify it,
 * rename it over the destination. A failure at one of these stages has to leave an existing
 * destination as it was. Some tests change state of the whole process, such as the file size
 * limit, and have to put it back.
 */
#include "download/download_file.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "concurrency/job_runner.hpp"
#include "download_test_support.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"
#include "platform/durable_files.hpp"
#include "storage/atomic_write.hpp"
#include "support/flush_seams.hpp"

namespace quorvane::download {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using testing::digest_of;
using testing::sha1_of;
using testing::sha256_of;
using testing::part_siblings;
using testing::stall_client;
using testing::test_client;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// The explicit length takes exactly the four signature bytes, 50 4b 03 04. With the 11 bytes of
// text after them the body is 15 bytes long.
const std::string kZipBody = std::string("PK\x03\x04", 4) + "zip payload";

// Fills in just the URL, destination and client. Size, checksum, signature and the other options
// keep their defaults, so each test switches on what it examines and nothing else interferes.
DownloadRequest request_for(const FakeHttpServer& server, std::string_view path, fs::path destination) {
  DownloadRequest request;
  request.url = server.url(path);
  request.destination = std::move(destination);
  request.client = test_client();
  return request;
}

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char may hold.
std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Success with size, SHA-256 and ZIP signature all demanded at once, over a destination that
// already holds other content.
TEST(DownloadFile, VerifiedBodyReplacesTheDestinationAndLeavesNoSibling) {
  FakeHttpServer server;
  server.script("GET", "/java.zip", {FakeResponse::ok(kZipBody, "application/zip")});
  TempFolder folder;
  const fs::path destination = folder / "java.zip";
  write_file(destination, "old content");
  // A sibling left by a download that died two days ago is swept.
  const fs::path stale = folder / ".java.zip.part-1-2";
  write_file(stale, "stale");
  // The sibling's name carries process id 1, which is alive for as long as the system runs, so it
  // is the age of 48 hours that gets it swept. A fresh file with the same id is kept in the
  // sweeping test further down.
  const auto two_days_ago = fs::file_time_type::clock::now() - 48h;
  fs::last_write_time(stale, two_days_ago);

  DownloadRequest request = request_for(server, "/java.zip", destination);
  request.expectedSize = kZipBody.size();
  request.expectedChecksum = ExpectedChecksum{sha256_of(kZipBody), ChecksumAlgorithm::Sha256};
  request.requireZipSignature = true;
  auto summary = download_file(request);

  // The streamed message is evaluated only if the assertion fails. That matters because error()
  // must not be called on a result that holds a value.
  ASSERT_TRUE(summary) << summary.error().message;
  EXPECT_EQ(read_file(destination), kZipBody);
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
  EXPECT_EQ(summary->receivedSize, kZipBody.size());
  EXPECT_EQ(summary->computedChecksum, sha256_of(kZipBody));
  EXPECT_EQ(summary->algorithm, ChecksumAlgorithm::Sha256);
  EXPECT_EQ(summary->contentLength, kZipBody.size());
  EXPECT_EQ(summary->contentType, "application/zip");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("User-Agent"), "QuorvaneLauncher/1.0");
  // No Range header means the file is fetched from its first byte and no earlier part is resumed.
  // Without Accept-Encoding the server is not invited to compress, so size and digest refer to the
  // bytes of the file itself.
  EXPECT_FALSE(requests[0].header("Range"));
  EXPECT_FALSE(requests[0].header("Accept-Encoding"));
}

TEST(DownloadFile, DigestsAreComparedWithoutRegardToLetterCase) {
  FakeHttpServer server;
  server.script("GET", "/a.jar", {FakeResponse::ok("forge installer")});
  TempFolder folder;

  // The single scripted answer serves all three requests of this test, each with a destination of
  // its own.
  DownloadRequest sha256 = request_for(server, "/a.jar", folder / "sha256.jar");
  sha256.expectedChecksum = ExpectedChecksum{upper(sha256_of("forge installer")), ChecksumAlgorithm::Sha256};
  ASSERT_TRUE(download_file(sha256));

  DownloadRequest sha1 = request_for(server, "/a.jar", folder / "sha1.jar");
  sha1.expectedChecksum =
      ExpectedChecksum{upper(sha1_of("forge installer")), ChecksumAlgorithm::Sha1};
  auto summary = download_file(sha1);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->algorithm, ChecksumAlgorithm::Sha1);
  // The summary reports the digest that was computed, not the caller's upper-case spelling of it.
  EXPECT_EQ(summary->computedChecksum, sha1_of("forge installer"));

  // Without an expected digest the body is still hashed, with SHA-256.
  auto unchecked = download_file(request_for(server, "/a.jar", folder / "plain.jar"));
  ASSERT_TRUE(unchecked);
  EXPECT_EQ(unchecked->algorithm, ChecksumAlgorithm::Sha256);
  EXPECT_EQ(unchecked->computedChecksum, sha256_of("forge installer"));
}

TEST(DownloadFile, CreatesMissingParentFoldersBeforeTheRequest) {
  FakeHttpServer server;
  TempFolder folder;
  const fs::path destination = folder / "a" / "b" / "mod.jar";
  bool folder_was_there = false;
  // The look at the disk happens inside the handler, at the moment the request is being answered.
  // Checking after the download could not tell whether the folder came before the request.
  server.handle("GET", "/mod.jar", [&](const fakes::RecordedRequest&) {
    folder_was_there = fs::is_directory(destination.parent_path());
    return FakeResponse::ok("mod");
  });
  ASSERT_TRUE(download_file(request_for(server, "/mod.jar", destination)));
  EXPECT_TRUE(folder_was_there);
  EXPECT_EQ(read_file(destination), "mod");
}

// The first type ends in the two UTF-8 bytes of an accented e. Such a value is dropped from the
// summary without failing the download, while a tab, which HTTP allows inside header values, is
// kept as received.
TEST(DownloadFile, ContentTypeOutsideVisibleAsciiIsNotRetained) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("data", "text/plain; name=caf\xc3\xa9")});
  server.script("GET", "/tab", {FakeResponse::ok("data", "text/plain;\tcharset=utf-8")});
  TempFolder folder;
  auto odd = download_file(request_for(server, "/x", folder / "x"));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->contentType);
  auto tab = download_file(request_for(server, "/tab", folder / "tab"));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->contentType, "text/plain;\tcharset=utf-8");
}

// Each failure: its kind, headline and retry flag, and what it leaves behind.
struct FailureCase {
  const char* name;
  FakeResponse answer;
  // Empty means the caller knows no size, so neither the declared length nor the received count is
  // held against one.
  std::optional<std::uint64_t> expected_size;
  std::optional<ExpectedChecksum> checksum;
  bool zip = false;
  DownloadFailureKind kind;
  std::string message;  // exact, or a prefix when it ends with ": "
  bool retryable;
  // 0 stands for no answer at all: the connection failed before a status line came.
  std::uint16_t status;
  // Empty when the download failed before body bytes were counted, which differs from 0: the empty
  // body of empty_body_not_zip was received in full and holds nothing.
  std::optional<std::uint64_t> received;
};

// The retry flag is true for 429, 503 and broken or stalled connections, where another try may go
// better. It is false for 404 and for content that arrived but does not match.
std::vector<FailureCase> failure_cases() {
  // Exactly 12 bytes, so wrong_digest, which expects size 12, passes the size check and fails on
  // the digest alone.
  const std::string body12 = "twelve bytes";
  // The declared 10 bytes of "ten bytes!" are refused from the head, so nothing is counted. The
  // chunked 11 bytes declare no length and are caught only after the body. In body_cut_short 4 of
  // 12 declared bytes arrive, and this is a Network failure, not a SizeMismatch, because the
  // transfer itself broke. The ZIP message quotes at most the first two bytes, such as 3c 21 for
  // "<!". A blank or line break after a correct digest is not trimmed and makes it differ.
  return {
      {"not_found", FakeResponse::with_status(404, "missing"), {}, {}, false, DownloadFailureKind::HttpStatus,
       "Le serveur distant a retourne le statut HTTP 404 Not Found.", false, 404, {}},
      {"unavailable", FakeResponse::with_status(503), {}, {}, false, DownloadFailureKind::HttpStatus,
       "Le serveur distant a retourne le statut HTTP 503 Service Unavailable.", true, 503, {}},
      {"too_many", FakeResponse::with_status(429), {}, {}, false, DownloadFailureKind::HttpStatus,
       "Le serveur distant a retourne le statut HTTP 429 Too Many Requests.", true, 429, {}},
      {"declared_length_differs", FakeResponse::ok("ten bytes!"), 12, {}, false,
       DownloadFailureKind::ContentLengthMismatch, "Le Content-Length distant ne correspond pas a la taille attendue.",
       false, 200, {}},
      {"chunked_short", FakeResponse::chunked("eleven byte"), 12, {}, false, DownloadFailureKind::SizeMismatch,
       "La taille recue ne correspond pas a la taille attendue.", false, 200, 11},
      {"wrong_digest", FakeResponse::ok(body12), 12, ExpectedChecksum{sha256_of("other"), ChecksumAlgorithm::Sha256},
       false, DownloadFailureKind::ChecksumMismatch,
       "Le SHA-256 du fichier telecharge ne correspond pas a la valeur attendue.", false, 200, 12},
      {"wrong_sha1", FakeResponse::ok(body12), {}, ExpectedChecksum{sha1_of("other"), ChecksumAlgorithm::Sha1},
       false, DownloadFailureKind::ChecksumMismatch,
       "Le SHA-1 du fichier telecharge ne correspond pas a la valeur attendue.", false, 200, 12},
      {"digest_with_trailing_blank", FakeResponse::ok(body12), {},
       ExpectedChecksum{sha256_of(body12) + " ", ChecksumAlgorithm::Sha256}, false,
       DownloadFailureKind::ChecksumMismatch, "Le SHA-256 du fichier telecharge ne correspond pas a la valeur attendue.",
       false, 200, 12},
      {"digest_with_line_break", FakeResponse::ok(body12), {},
       ExpectedChecksum{sha256_of(body12) + "\n", ChecksumAlgorithm::Sha256}, false,
       DownloadFailureKind::ChecksumMismatch, "Le SHA-256 du fichier telecharge ne correspond pas a la valeur attendue.",
       false, 200, 12},
      {"empty_body_not_zip", FakeResponse::ok(""), {}, {}, true, DownloadFailureKind::ZipSignatureMissing,
       "Le fichier telecharge ne commence pas par la signature ZIP attendue 'PK' (octets: aucun octet).", false, 200,
       0},
      {"html_not_zip", FakeResponse::ok("<!doctype html>"), {}, {}, true, DownloadFailureKind::ZipSignatureMissing,
       "Le fichier telecharge ne commence pas par la signature ZIP attendue 'PK' (octets: 3c 21).", false, 200, 15},
      {"one_byte_not_zip", FakeResponse::ok("P"), {}, {}, true, DownloadFailureKind::ZipSignatureMissing,
       "Le fichier telecharge ne commence pas par la signature ZIP attendue 'PK' (octets: 50).", false, 200, 1},
      {"connection_reset", FakeResponse::reset(), {}, {}, false, DownloadFailureKind::Network, "Erreur reseau: ", true,
       0, {}},
      {"stalled_head", FakeResponse{.delayBeforeHead = 10s}, {}, {}, false, DownloadFailureKind::Network,
       "Erreur reseau: ", true, 0, {}},
      {"body_cut_short", FakeResponse{.body = "PK\x03\x04", .declaredLength = 12}, 12, {}, true,
       DownloadFailureKind::Network, "Impossible de lire le flux telecharge: ", true, 200, 4},
      {"stalled_body", FakeResponse::stalled_body("PK", 12), 12, {}, true, DownloadFailureKind::Network,
       "Impossible de lire le flux telecharge: ", true, 200, 2},
  };
}

// The parameter tells whether the destination already exists when the download starts.
class DownloadFailure : public ::testing::TestWithParam<bool> {};

TEST_P(DownloadFailure, LeavesNoPartialFileAndKeepsAnExistingOne) {
  const bool destination_exists = GetParam();
  FakeHttpServer server;
  TempFolder folder;
  // All cases share one server and one folder, with a path and file name per case. A part file
  // left by one case would therefore also show up in the checks of the next.
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/") + c.name;
    server.script("GET", path, {c.answer});
    const fs::path destination = folder / (std::string(c.name) + ".zip");
    if (destination_exists) write_file(destination, "good old file");

    DownloadRequest request = request_for(server, path, destination);
    // An answer that stalls ends by the idle limit.
    if (c.answer.delayBeforeHead.count() > 0 || c.answer.stallAfterBytes) request.client = stall_client();
    // Size, digest and signature demands come straight from the table; an empty optional leaves
    // that check off.
    request.expectedSize = c.expected_size;
    request.expectedChecksum = c.checksum;
    request.requireZipSignature = c.zip;
    auto result = download_file(request);

    // A fatal assertion ends the whole loop, not just this case, because error() below needs a
    // failed result. The expectations after it let the remaining cases run.
    ASSERT_FALSE(result);
    const DownloadError& error = result.error();
    EXPECT_EQ(error.kind, c.kind);
    // For an open-ended message some detail has to follow the headline, so a bare "Erreur reseau:
    // " does not pass.
    if (c.message.ends_with(": ")) {
      EXPECT_THAT(error.message, StartsWith(c.message));
      EXPECT_GT(error.message.size(), c.message.size());
    } else {
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.httpStatus, c.status);
    EXPECT_EQ(error.receivedSize, c.received);
    EXPECT_EQ(error.url, request.url);
    EXPECT_EQ(error.destination, destination);
    EXPECT_EQ(error.expectedSize, c.expected_size);
    // The part path is reported even where the download ended at the status, as with 404, so it
    // names the chosen path and does not promise that a file is there.
    ASSERT_TRUE(error.tempPath);
    EXPECT_EQ(error.tempPath->parent_path(), folder.path());
    // The pattern is a dot, the destination's name, ".part-", this process's id, a dash and
    // digits. For not_found in process 4321 that gives ".not_found.zip.part-4321-" and a number.
    // The sweeping of leftovers depends on the id in the name.
    EXPECT_THAT(error.tempPath->filename().string(),
                MatchesRegex("\\." + std::string(c.name) + "\\.zip\\.part-" + std::to_string(::getpid()) + "-[0-9]+"));
    // The fixed text works because every checksum case in the table sends the 12-byte body. A new
    // case with another body would need its own text here.
    if (c.kind == DownloadFailureKind::ChecksumMismatch) {
      EXPECT_EQ(error.expectedChecksum, c.checksum->value);
      EXPECT_EQ(error.computedChecksum, digest_of(c.checksum->algorithm, "twelve bytes"));
      EXPECT_EQ(error.algorithm, c.checksum->algorithm);
    } else {
      // The digest stays out of the record even where the body came in full, as with a missing ZIP
      // signature.
      EXPECT_FALSE(error.computedChecksum);
    }

    EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
    if (destination_exists) {
      EXPECT_EQ(read_file(destination), "good old file");
    } else {
      EXPECT_FALSE(fs::exists(destination));
    }
  }
}

// Bool() yields false and true, so the whole table runs once without and once with an earlier file
// at the destination.
INSTANTIATE_TEST_SUITE_P(DestinationAbsentOrPresent, DownloadFailure, ::testing::Bool());

// The declared length, 12 for "nothing here", and the type are copied from the refused answer's
// head. The received size stays empty because an error page is not downloaded.
TEST(DownloadFile, StatusFailureCarriesWhatTheAnswerDeclared) {
  FakeHttpServer server;
  server.script("GET", "/gone", {FakeResponse::with_status(404, "nothing here").with_header("Content-Type", "text/html")});
  TempFolder folder;
  auto result = download_file(request_for(server, "/gone", folder / "gone.zip"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().contentLength, 12u);
  EXPECT_EQ(result.error().contentType, "text/html");
  EXPECT_FALSE(result.error().receivedSize);
}

// A regular file stands where a folder is needed, so creating "sub" below it fails for any user,
// even one whom permissions would not stop.
TEST(DownloadFile, ParentFolderThatCannotBeCreatedFailsBeforeAnyRequest) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("x")});
  TempFolder folder;
  write_file(folder / "blocker", "a file where a folder must be");
  auto result = download_file(request_for(server, "/x", folder / "blocker" / "sub" / "x.zip"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, DownloadFailureKind::Io);
  EXPECT_THAT(result.error().message, StartsWith("Impossible de creer le dossier parent: "));
  EXPECT_THAT(result.error().message, ::testing::EndsWith(")"));  // "... (os error N)"
  EXPECT_FALSE(result.error().retryable);
  // The failure comes before a part name exists, unlike the failures after an answer, which do
  // carry one.
  EXPECT_FALSE(result.error().tempPath);
  EXPECT_THAT(server.requests(), IsEmpty());
}

// Checks the record of a local file failure once the answer came: the answer's
// values are there, the temporary file is gone, nothing is retried.
void expect_local_failure_after_answer(const DownloadError& error, std::string_view headline,
                                       std::optional<std::uint64_t> received, const fs::path& folder) {
  // Callers have to script the 7-byte body "payload" with the default type of FakeResponse::ok,
  // since the length and type expected below are fixed to that answer.
  EXPECT_EQ(error.kind, DownloadFailureKind::Io);
  EXPECT_THAT(error.message, StartsWith(std::string(headline)));
  EXPECT_THAT(error.message, ::testing::EndsWith(")"));  // "... (os error N)"
  EXPECT_FALSE(error.retryable);
  EXPECT_EQ(error.httpStatus, 200);
  EXPECT_EQ(error.contentLength, 7u);
  EXPECT_EQ(error.contentType, "application/octet-stream");
  EXPECT_EQ(error.receivedSize, received);
  EXPECT_FALSE(error.computedChecksum);
  // A fatal failure here returns from this helper only; the calling test carries on with its next
  // line.
  ASSERT_TRUE(error.tempPath);
  // The overload without an error code would throw for a name that is too long, where this one
  // simply returns false.
  std::error_code unreadable;  // a name too long to look up is not there either
  EXPECT_FALSE(fs::exists(*error.tempPath, unreadable));
  EXPECT_THAT(part_siblings(folder), IsEmpty());
}

// Linux file systems commonly allow names of 255 bytes. The 250-byte destination fits, but the
// leading dot and ".part-" already bring its sibling to 257 before the process id and number are
// added.
TEST(DownloadFile, TemporaryFileThatCannotBeCreated) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  TempFolder folder;
  // The name itself is allowed, its ".part-" sibling's is too long.
  const fs::path destination = folder / std::string(250, 'n');
  auto result = download_file(request_for(server, "/x", destination));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Impossible de creer le fichier temporaire: File name too long (os error 36)");
  // No file was opened, so the received size is empty. The write failure in the next test reports
  // 0 instead, because its file was there to be written.
  expect_local_failure_after_answer(result.error(), "Impossible de creer le fichier temporaire: ", std::nullopt,
                                    folder.path());
  EXPECT_FALSE(fs::exists(destination));
}

// The old destination is written before the limit drops, since the limit covers every file this
// process writes.
TEST(DownloadFile, TemporaryFileThatCannotBeWritten) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  TempFolder folder;
  const fs::path destination = folder / "x.zip";
  write_file(destination, "good old file");

  // A file size limit of 0 makes every write to a file fail (EFBIG).
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write exceeds the limit. Once ignored, the write
  // returns EFBIG and download_file can report it.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = saved;
  // Only the soft limit goes down. The hard limit keeps its value, so the process may raise the
  // soft one again without privileges.
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  auto result = download_file(request_for(server, "/x", destination));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  // Limit and handler are put back before the first assertion, because a fatal failure returns at
  // once and would leave later tests unable to write files.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Impossible d'ecrire dans le fichier temporaire: File too large (os error 27)");
  expect_local_failure_after_answer(result.error(), "Impossible d'ecrire dans le fichier temporaire: ", 0,
                                    folder.path());
  EXPECT_EQ(read_file(destination), "good old file");
}

// A file cannot be renamed onto a directory, so everything up to the last step succeeds and only
// the replacement fails. That is why this error, unlike the other local ones, carries the digest
// and the full 7 bytes.
TEST(DownloadFile, RenameOntoAFolderFailsAndCarriesTheDigest) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  TempFolder folder;
  const fs::path destination = folder / "taken";
  fs::create_directory(destination);
  write_file(destination / "inside", "kept");

  auto result = download_file(request_for(server, "/x", destination));
  ASSERT_FALSE(result);
  const DownloadError& error = result.error();
  EXPECT_EQ(error.kind, DownloadFailureKind::Replace);
  EXPECT_THAT(error.message, StartsWith("Impossible de remplacer le fichier final atomiquement: "));
  EXPECT_THAT(error.message, ::testing::HasSubstr("(os error "));
  EXPECT_FALSE(error.retryable);
  EXPECT_EQ(error.computedChecksum, sha256_of("payload"));
  EXPECT_EQ(error.algorithm, ChecksumAlgorithm::Sha256);
  EXPECT_EQ(error.receivedSize, 7u);
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
  // The folder in the way keeps its content: the failed replacement does not clear the path to
  // make room.
  EXPECT_EQ(read_file(destination / "inside"), "kept");
}

// The same server is asked twice. The default test client does not know the authority that signed
// its certificate and gives up; the second client is handed that authority's file and succeeds.
TEST(DownloadFile, TlsAnswerNeedsTheTrustedTestAuthority) {
  fakes::TestCertificates certificates;
  FakeHttpServer server(certificates);
  server.script("GET", "/secure.zip", {FakeResponse::ok(kZipBody)});
  TempFolder folder;
  const fs::path destination = folder / "secure.zip";

  auto refused = download_file(request_for(server, "/secure.zip", destination));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DownloadFailureKind::Network);
  EXPECT_THAT(refused.error().message, StartsWith("Erreur reseau: "));
  EXPECT_FALSE(refused.error().retryable);  // a refused certificate does not heal by retrying
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());

  DownloadRequest trusted = request_for(server, "/secure.zip", destination);
  // Trust is set on the client, not on the request, so a client of its own is needed here.
  trusted.client = test_client(certificates.ca_file());
  trusted.requireZipSignature = true;
  auto accepted = download_file(trusted);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(read_file(destination), kZipBody);
}

// Twelve threads use copies of one client at once and may also create the shared "mods" folder at
// the same time. Each body has its own length and letter, file 3 being 1003 times 'd', so an
// answer delivered to the wrong download shows in its size or content.
TEST(DownloadFile, ParallelDownloadsShareOneClient) {
  FakeHttpServer server;
  TempFolder folder;
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) {
    server.script("GET", "/mods/" + std::to_string(i), {FakeResponse::ok(std::string(1000 + i, 'a' + i))});
  }
  const net::HttpClient client = test_client();
  // Every worker writes to its own slot and the vector is never resized meanwhile, so no lock is
  // needed.
  std::vector<std::expected<DownloadSummary, DownloadError>> results(kFiles);
  {
    // The inner block makes the jthreads join when it ends, so all results are complete before
    // they are read below.
    std::vector<std::jthread> workers;
    for (int i = 0; i < kFiles; ++i) {
      // The index is captured by value because the loop changes it while earlier threads are still
      // running.
      workers.emplace_back([&, i] {
        DownloadRequest request = request_for(server, "/mods/" + std::to_string(i), folder / "mods" / std::to_string(i));
        request.client = client;
        request.expectedSize = 1000 + i;
        results[i] = download_file(request);
      });
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(results[i]) << i << ": " << results[i].error().message;
    EXPECT_EQ(read_file(folder / "mods" / std::to_string(i)), std::string(1000 + i, 'a' + i));
  }
  EXPECT_THAT(part_siblings(folder / "mods"), IsEmpty());
}

// Stops a transfer in two phases: while waiting for the head, and after 100 of 1000 declared
// bytes. The headline of the message tells which phase was cut, and both results are marked
// cancelled.
TEST(DownloadFile, AStoppedDownloadEndsPromptlyAndLeavesNothing) {
  FakeHttpServer server;
  server.script("GET", "/slow-head.zip", {FakeResponse{.delayBeforeHead = 30s}});
  server.script("GET", "/slow-body.zip", {FakeResponse::stalled_body(std::string(100, 'P'), 1000, 30s)});
  // The count is empty when no body began and 100 when the stop came in the middle of the body.
  struct Case {
    const char* path;
    std::string message;
    std::optional<std::uint64_t> received;
    bool wait_for_part;  // stop once the body streams into the temporary file
  };
  for (const Case& c : {Case{"/slow-head.zip", "Erreur reseau: transfert annule", std::nullopt, false},
                        Case{"/slow-body.zip", "Impossible de lire le flux telecharge: transfert annule", 100, true}}) {
    SCOPED_TRACE(c.path);
    TempFolder folder;
    const fs::path destination = folder / "pkg.zip";
    write_file(destination, "good old file");
    DownloadRequest request = request_for(server, c.path, destination);
    // Long time-outs: only the stop can end these transfers soon.
    request.client = net::build_http_client(net::HttpClientSettings{5s, 20s, {}});
    std::stop_source stop;
    request.stop = stop.get_token();
    std::chrono::steady_clock::time_point stopped_at;
    std::jthread stopper([&] {
      // The stop waits until the server has seen the request and, for the slow body, until the
      // part file exists. Stopping earlier could end the download in another phase and give the
      // other message.
      while (server.requests_to(c.path).empty() || (c.wait_for_part && part_siblings(folder.path()).empty())) {
        std::this_thread::sleep_for(10ms);
      }
      // The part file may exist before its first bytes are written, so this pause gives the 100
      // bytes time to arrive.
      std::this_thread::sleep_for(100ms);
      stopped_at = std::chrono::steady_clock::now();
      stop.request_stop();
    });
    auto result = download_file(request);
    const auto ended_at = std::chrono::steady_clock::now();
    // The join has to come before stopped_at is read: the other thread writes it, and joining is
    // what makes that write visible here.
    stopper.join();

    ASSERT_FALSE(result);
    // Five seconds leave room for a loaded machine, yet stay well below the client's 20 second
    // setting and the server's 30 second silence.
    EXPECT_LT(ended_at - stopped_at, 5s);
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(result.error().kind, DownloadFailureKind::Network);
    EXPECT_EQ(result.error().message, c.message);
    // A stop was asked for by the caller, so it is not offered for another try even though its
    // kind is Network.
    EXPECT_FALSE(result.error().retryable);
    EXPECT_EQ(result.error().receivedSize, c.received);
    EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
    EXPECT_EQ(read_file(destination), "good old file");
  }
}

TEST(DownloadFile, ABodyLongerThanExpectedIsCutOffAtOnce) {
  FakeHttpServer server;
  // Far more than expected, then a long silence: only stopping at the
  // expected size gives the size error.
  FakeResponse endless = FakeResponse::chunked(std::string(64 * 1024, 'x'));
  // The silence begins after all 64 KiB are sent. A download that went on reading would run into
  // the idle limit and report a Network error instead of a size mismatch.
  endless.stallAfterBytes = endless.body.size();
  endless.stallFor = 30s;
  server.script("GET", "/big", {endless});
  TempFolder folder;
  const fs::path destination = folder / "small.bin";
  DownloadRequest request = request_for(server, "/big", destination);
  request.expectedSize = 1000;
  auto result = download_file(request);

  ASSERT_FALSE(result);
  const DownloadError& error = result.error();
  EXPECT_EQ(error.kind, DownloadFailureKind::SizeMismatch);
  EXPECT_EQ(error.message, "La taille recue ne correspond pas a la taille attendue.");
  EXPECT_FALSE(error.retryable);
  ASSERT_TRUE(error.receivedSize);
  // The piece that crosses the limit is counted whole, so the exact number depends on how the
  // bytes arrive. It lies above 1000 and cannot exceed the 65536 bytes sent.
  EXPECT_GT(*error.receivedSize, 1000u);
  EXPECT_LE(*error.receivedSize, 64u * 1024u);
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
  EXPECT_FALSE(fs::exists(destination));
}

// Both 206 and 204 are successes in HTTP, yet the option refuses them: a partial or empty answer
// would otherwise be stored as the complete file.
TEST(DownloadFile, OnlyStatus200WhenAsked) {
  FakeHttpServer server;
  server.script("GET", "/partial", {FakeResponse::with_status(206, "part")});
  server.script("GET", "/empty", {FakeResponse::with_status(204)});
  server.script("GET", "/whole", {FakeResponse::ok("whole")});
  TempFolder folder;
  // The same path is requested twice in each round, first strictly and then without the option, so
  // the option alone makes the difference.
  for (const auto& [path, text] : {std::pair{"/partial", "206 Partial Content"}, std::pair{"/empty", "204 No Content"}}) {
    SCOPED_TRACE(path);
    const fs::path destination = folder / fs::path(path).filename();
    DownloadRequest strict = request_for(server, path, destination);
    strict.acceptOnlyStatus200 = true;
    auto refused = download_file(strict);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DownloadFailureKind::HttpStatus);
    EXPECT_EQ(refused.error().message, std::string("Le serveur distant a retourne le statut HTTP ") + text + ".");
    EXPECT_FALSE(refused.error().retryable);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_THAT(part_siblings(folder.path()), IsEmpty());

    // Without the option any 2xx is a success.
    EXPECT_TRUE(download_file(request_for(server, path, destination)));
  }
  DownloadRequest strict = request_for(server, "/whole", folder / "whole");
  strict.acceptOnlyStatus200 = true;
  EXPECT_TRUE(download_file(strict));
}

// failedPath and systemError give the parts of a local failure separately, so a caller can build
// its own message without taking the text apart.
TEST(DownloadFile, LocalFailuresNameTheirPathAndSystemError) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  server.script("GET", "/missing", {FakeResponse::with_status(404)});
  TempFolder folder;
  write_file(folder / "blocker", "a file where a folder must be");
  fs::create_directory(folder / "taken");

  auto parent = download_file(request_for(server, "/x", folder / "blocker" / "sub" / "x.zip"));
  ASSERT_FALSE(parent);
  // The path named is the folder that was to be created, not "blocker", the file that stands in
  // its way.
  EXPECT_EQ(parent.error().failedPath, folder / "blocker" / "sub");
  EXPECT_EQ(parent.error().systemError, "Not a directory (os error 20)");

  auto temp = download_file(request_for(server, "/x", folder / std::string(250, 'n')));
  ASSERT_FALSE(temp);
  // The failing path is the part file and not the destination, whose own name would have been
  // allowed.
  EXPECT_EQ(temp.error().failedPath, temp.error().tempPath);
  EXPECT_EQ(temp.error().systemError, "File name too long (os error 36)");

  auto rename = download_file(request_for(server, "/x", folder / "taken"));
  ASSERT_FALSE(rename);
  EXPECT_EQ(rename.error().kind, DownloadFailureKind::Replace);
  EXPECT_EQ(rename.error().failedPath, folder / "taken");
  ASSERT_TRUE(rename.error().systemError);
  // The system error is the tail of the message, so both fields describe the same failure.
  EXPECT_THAT(rename.error().message, ::testing::EndsWith(*rename.error().systemError));

  auto remote = download_file(request_for(server, "/missing", folder / "missing"));
  ASSERT_FALSE(remote);
  // A refusal by the server involves no local path and no system call, so both fields stay empty.
  EXPECT_FALSE(remote.error().failedPath);
  EXPECT_FALSE(remote.error().systemError);
}

// A download flushed through the handle that wrote it is told of a
// write-back failure met while it wrote, also one another flush saw first:
// it fails and leaves nothing. One whose flush is left to its caller is not
// flushed here and goes through: the caller's flush is the one told.
TEST(DownloadFile, AFileFlushedThroughItsOwnHandleFailsOnAWriteBackFailureAnotherFlushSawFirst) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  TempFolder folder;
  // Runs one download under the given flush rule and plants the write-back failure while its part
  // file is open.
  const auto download = [&](const platform::FileSyncRule& rule, const fs::path& destination) {
    DownloadRequest request = request_for(server, "/x", destination);
    request.fileSync = rule;
    // Progress serves as the hook here because its first call, with a piece of 0 bytes, comes
    // after the part file was opened and before anything is written to it.
    request.onProgress = [&](const DownloadProgress& progress) {
      // The part file is open from the first call on.
      if (progress.pieceBytes == 0) {
        EXPECT_TRUE(platform::inject_seen_write_back_failure(destination.parent_path(),
                                                             std::make_error_code(std::errc::io_error)));
      }
    };
    return download_file(request);
  };

  // A default rule makes the download flush through its own handle, so the planted failure reaches
  // it before the rename and the destination never appears.
  auto failed = download(platform::FileSyncRule(), folder / "flushed.bin");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, DownloadFailureKind::Io);
  EXPECT_EQ(failed.error().message,
            "Impossible de synchroniser le fichier temporaire: Input/output error (os error 5)");
  EXPECT_EQ(failed.error().failedPath, failed.error().tempPath);
  EXPECT_FALSE(fs::exists(folder / "flushed.bin"));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());

  // With the flush left to the caller, the same planted failure goes unnoticed here and the file
  // is put in place.
  auto left = download(platform::FileSyncRule::left_to_caller(), folder / "left.bin");
  ASSERT_TRUE(left) << left.error().message;
  EXPECT_EQ(read_file(folder / "left.bin"), "payload");

  // With a scope's rule, the download's own file system decides: left to the
  // scope's flush only in a folder held from the start on a file system known
  // to report every failure to it; flushed through its own handle on any
  // other type, and in a folder on another file system (another mount).
  auto other = quorvane::testing::folder_on_another_file_system("qv-download");
  // Skipping ends the test at this point, but the two downloads above have already been checked.
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  struct Case {
    const char* what;
    // The file system type the held folder is made to report, whatever the machine's real one is.
    long held_type;
    fs::path destination;
    // True when the download has to flush the file itself, and therefore has to be the one that
    // fails.
    bool flushed_here;
  };
  const Case cases[] = {
      {"ext4", quorvane::testing::kExt4Type, folder / "ext4.bin", false},
      {"FUSE", quorvane::testing::kFuseType, folder / "fuse.bin", true},
      {"overlay", quorvane::testing::kOverlayType, folder / "overlay.bin", true},
      {"another file system", quorvane::testing::kExt4Type, *other / "other.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The given type has to be in force before the scope is held, since the scope judges the file
    // system at that point. It is declared inside the loop, so it ends with each round.
    quorvane::testing::GivenFileSystemType given(folder.path(), c.held_type);
    auto held = platform::FlushScope::hold(std::vector{folder.path()});
    ASSERT_TRUE(held);
    auto result = download(held->file_sync_rule(), c.destination);
    // A failed result is the sign that the download flushed by itself. For "ext4" it succeeds and
    // the failure waits for the scope; for the other three it fails and no destination is left.
    EXPECT_EQ(!result, c.flushed_here);
    EXPECT_EQ(fs::exists(c.destination), !c.flushed_here);
    if (!c.flushed_here) {
      EXPECT_FALSE(held->flush());  // the scope is the one told
    }
  }
}

// The status is read only on request. A rename keeps the modification time, so a time taken from
// the part file still equals the destination's.
TEST(DownloadFile, FinishedFileStatusIsReadBeforeTheRename) {
  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("payload")});
  TempFolder folder;
  const fs::path destination = folder / "x.bin";

  auto plain = download_file(request_for(server, "/x", destination));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->finishedFile);

  DownloadRequest request = request_for(server, "/x", destination);
  request.readFinishedFileStatus = true;
  auto summary = download_file(request);
  ASSERT_TRUE(summary) << summary.error().message;
  ASSERT_TRUE(summary->finishedFile);
  EXPECT_EQ(summary->finishedFile->size, 7u);
  // last_write_time returns file clock time, so it is converted to system time before the two are
  // compared.
  EXPECT_EQ(summary->finishedFile->modified, std::chrono::file_clock::to_sys(fs::last_write_time(destination)));
}

// Three transfers hang in their bodies while a fourth gets a 404. The pool has to pass that
// failure on as a stop to the others instead of waiting for them.
TEST(DownloadFile, APoolStopsItsRunningDownloadsAtTheFirstFailure) {
  FakeHttpServer server;
  for (int i = 0; i < 3; ++i) {
    server.script("GET", "/slow/" + std::to_string(i), {FakeResponse::stalled_body("PK", 1000, 30s)});
  }
  // Fails once the three slow transfers are under way.
  server.handle("GET", "/missing", [&](const fakes::RecordedRequest&) {
    // Counts four requests, the three slow ones and this one itself, so the failure arrives while
    // all the others are running. The deadline keeps the handler from waiting forever should one
    // never come.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.requests().size() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return FakeResponse::with_status(404);
  });
  TempFolder folder;
  const net::HttpClient client = net::build_http_client(net::HttpClientSettings{5s, 20s, {}});
  std::vector<concurrency::Job<DownloadError>> jobs;
  for (std::string path : {"/slow/0", "/slow/1", "/slow/2", "/missing"}) {
    // The path is captured by value because the loop variable is gone by the time the job runs.
    jobs.push_back([&, path](std::stop_token stop) -> std::expected<void, DownloadError> {
      DownloadRequest request = request_for(server, path, folder / fs::path(path).filename());
      request.client = client;
      // The runner's own token goes into the request; without it the slow downloads would not hear
      // of the failure.
      request.stop = std::move(stop);
      auto downloaded = download_file(request);
      if (!downloaded) return std::unexpected(std::move(downloaded.error()));
      return {};
    });
  }
  const auto start = std::chrono::steady_clock::now();
  // The limit of 4 lets all jobs run together. With 3, "/missing" would queue behind the slow
  // transfers and the handler's condition could not be met in time.
  auto result = concurrency::run_jobs(std::move(jobs), concurrency::JobRunOptions{.limit = 4},
                                      [](const concurrency::AbnormalEnd&) { return DownloadError{}; });
  // Ten seconds is less than the client's 20 second setting and the 30 second stall, so neither of
  // those can have ended the slow downloads.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(result);
  // The reported error is the 404 that started the stop, not one of the cancellations that
  // followed from it.
  EXPECT_EQ(result.error().httpStatus, 404);
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The clock of the exclusive-creation test: the same instant once, then later ones.
std::atomic<int> part_clock_calls{0};
std::chrono::system_clock::time_point repeating_then_later_clock() {
  const int call = part_clock_calls++;
  // Calls 0 and 1 both give 1000 s, call 2 gives 1000 s and 2 ns, call 3 gives 3 ns, and so on. A
  // name built from the clock therefore repeats at first and then changes.
  return std::chrono::system_clock::time_point(1000s + std::chrono::nanoseconds(call < 2 ? 0 : call));
}

// A plain open would follow the link and overwrite the victim. Exclusive creation fails on any
// existing name, links included, and the download has to move on to another one.
TEST(DownloadFile, AnExclusivePartFileNeverOpensANameItDidNotCreate) {
  FakeHttpServer server;
  server.script("GET", "/lib.jar", {FakeResponse::ok("library bytes")});
  TempFolder folder;
  const fs::path destination = folder / "lib.jar";
  const fs::path victim = folder / "victim";
  write_file(victim, "must stay");
  // Someone else already has the first name, as a link to another file.
  part_clock_calls = 0;
  const fs::path taken = storage::temp_sibling_path(destination, storage::kPartKind, repeating_then_later_clock());
  fs::create_symlink(victim, taken);

  DownloadRequest request = request_for(server, "/lib.jar", destination);
  request.exclusivePartFile = true;
  request.partNameClock = &repeating_then_later_clock;
  // Resetting the counter makes the download's first reading the same instant that named the link
  // above, which forces the collision.
  part_clock_calls = 0;
  auto summary = download_file(request);
  ASSERT_TRUE(summary) << summary.error().message;
  EXPECT_EQ(read_file(destination), "library bytes");
  EXPECT_EQ(read_file(victim), "must stay");
  // The link is still there as well: the download neither replaced nor removed the name it found
  // taken.
  EXPECT_TRUE(fs::is_symlink(taken));
}

// Runs the same leftovers through both settings of the option. Only the fate of this process's own
// part file depends on it.
TEST(DownloadFile, SiblingsOfEndedProcessesAreSweptAndOwnPartFilesWhenAsked) {
  FakeHttpServer server;
  server.script("GET", "/lib.jar", {FakeResponse::ok("library bytes")});
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> own_parts = {".lib.jar.part-" + own + "-1"};
  // Linux process ids stay far below 2147483646, so these names belong to no running process. Both
  // the "part" and the "tmp" kinds are covered.
  const std::vector<std::string> ended = {".lib.jar.part-2147483646-2", ".lib.jar.tmp-2147483646-4"};
  // The first name belongs to process 1, which is alive, and the file is fresh. The second comes
  // from an ended process but is a sibling of another destination.
  const std::vector<std::string> kept = {".lib.jar.part-1-3", ".other.jar.part-2147483646-5"};
  for (bool sweep : {false, true}) {
    TempFolder folder;
    for (const auto& name : own_parts) write_file(folder / name, "left by this process");
    for (const auto& name : ended) write_file(folder / name, "left by a killed download");
    for (const auto& name : kept) write_file(folder / name, "not ours to remove");
    DownloadRequest request = request_for(server, "/lib.jar", folder / "lib.jar");
    request.sweepOrphanedPartFiles = sweep;
    ASSERT_TRUE(download_file(request));
    // A part file with the current process's id may belong to a download still running here, so it
    // goes only when the caller asks for that.
    for (const auto& name : own_parts) EXPECT_EQ(fs::exists(folder / name), !sweep) << name;
    for (const auto& name : ended) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
}

// The chunked body declares no length and the request expects none, so the limit can only act
// while bytes arrive.
TEST(DownloadFile, ASizeLimitCutsOffABodyWithoutExpectedSize) {
  FakeHttpServer server;
  server.script("GET", "/doc.json", {FakeResponse::chunked(std::string(4u << 20, 'x'))});
  TempFolder folder;
  DownloadRequest request = request_for(server, "/doc.json", folder / "doc.json");
  request.sizeLimit = 1000;
  auto summary = download_file(request);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind, DownloadFailureKind::SizeMismatch);
  EXPECT_EQ(summary.error().message, "La taille recue depasse la taille maximale de 1000 octets.");
  EXPECT_GT(*summary.error().receivedSize, 1000u);
  // Stopping below 2 MiB, half of the 4 MiB body, shows that the transfer was cut and not read to
  // its end and judged afterwards.
  EXPECT_LT(*summary.error().receivedSize, 2u << 20);
  EXPECT_FALSE(fs::exists(folder / "doc.json"));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

// An expected size or a declared length above the limit is refused before
// any body byte is written; only a body without either is cut off past it.
TEST(DownloadFile, SizesAboveTheLimitAreRefusedBeforeAnyByte) {
  FakeHttpServer server;
  FakeResponse announced = FakeResponse::with_status(200, "PK");
  // The head claims 10^15 bytes although the body is just two, so the refusal has to rest on the
  // header alone.
  announced.declaredLength = 1'000'000'000'000'000ull;
  server.script("GET", "/announced", {announced});
  server.script("GET", "/plain", {FakeResponse::ok("small")});
  TempFolder folder;
  struct Case {
    const char* path;
    std::optional<std::uint64_t> expected;
    DownloadFailureKind kind;
    std::string message;
    // 0 means the request was refused before it was sent, because the expected size alone already
    // breaks the limit. A declared length is known only after one request.
    std::size_t requests;
  };
  const Case cases[] = {
      {"/plain", 1'000'000'000'000'000ull, DownloadFailureKind::SizeMismatch,
       "La taille attendue de 1000000000000000 octets depasse la taille maximale de 1000 octets.", 0},
      {"/announced", std::nullopt, DownloadFailureKind::ContentLengthMismatch,
       "Le Content-Length distant de 1000000000000000 octets depasse la taille maximale de 1000 octets.", 1},
  };
  for (const Case& c : cases) {
    DownloadRequest request = request_for(server, c.path, folder / "file.bin");
    request.expectedSize = c.expected;
    request.sizeLimit = 1000;
    auto summary = download_file(request);
    ASSERT_FALSE(summary) << c.path;
    EXPECT_EQ(summary.error().kind, c.kind) << c.path;
    EXPECT_EQ(summary.error().message, c.message) << c.path;
    // The limit is carried in the error too, so a caller can name it without reading the message.
    EXPECT_EQ(summary.error().sizeLimit, 1000u) << c.path;
    EXPECT_FALSE(summary.error().retryable) << c.path;
    EXPECT_FALSE(summary.error().receivedSize) << c.path;  // nothing written
    EXPECT_EQ(server.requests_to(c.path).size(), c.requests) << c.path;
    EXPECT_FALSE(fs::exists(folder / "file.bin")) << c.path;
    EXPECT_THAT(part_siblings(folder.path()), IsEmpty()) << c.path;
  }
}

TEST(DownloadFile, ProgressIsToldOnceAcceptedThenOfEveryWrittenPiece) {
  FakeHttpServer server;
  const std::string body(300000, 'p');
  // The two answers are used in turn, first with a Content-Length and then chunked. The loop below
  // depends on that order.
  server.script("GET", "/big.bin", {FakeResponse::ok(body), FakeResponse::chunked(body)});
  TempFolder folder;
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "declared length" : "chunked");
    std::vector<DownloadProgress> seen;
    DownloadRequest request = request_for(server, "/big.bin", folder / "big.bin");
    request.onProgress = [&](const DownloadProgress& progress) { seen.push_back(progress); };
    ASSERT_TRUE(download_file(request));
    ASSERT_GE(seen.size(), 2u);
    // The opening call with zero bytes tells the caller that the answer was accepted and gives the
    // total, if one was declared, before any data is written.
    EXPECT_EQ(seen.front().pieceBytes, 0u);
    EXPECT_EQ(seen.front().receivedBytes, 0u);
    std::uint64_t sum = 0;
    for (const DownloadProgress& progress : seen) {
      sum += progress.pieceBytes;
      // receivedBytes already includes the piece being told, so it equals the sum of all pieces so
      // far.
      EXPECT_EQ(progress.receivedBytes, sum);
      // The declared length is repeated in every call, and stays empty throughout for a chunked
      // body.
      EXPECT_EQ(progress.contentLength, declared ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
    }
    EXPECT_EQ(sum, body.size());
  }
}

// A server that trickles bytes is never idle, yet must not hold a transfer
// forever: below the low-speed limit it ends as a retryable time-out.
TEST(DownloadFile, ATrickleEndsAsARetryableTimeOut) {
  FakeHttpServer server;
  FakeResponse trickle = FakeResponse::ok(std::string(2000, 't'));
  trickle.trickleEvery = 100ms;
  server.script("GET", "/slow.bin", {trickle});
  TempFolder folder;
  DownloadRequest request = request_for(server, "/slow.bin", folder / "slow.bin");
  // The low-speed limit ends it, long before the idle one could, and its
  // window counts from the request: wide enough for the answer's head to
  // come within it on a loaded machine, so the body is what is cut.
  net::HttpClientSettings settings{5s, 20s, {}};
  // Five seconds for the low-speed window against 20 in the settings above makes it clear which
  // limit ends the transfer.
  settings.lowSpeedWindow = 5s;
  request.client = net::build_http_client(settings);
  const auto started = std::chrono::steady_clock::now();
  auto summary = download_file(request);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind, DownloadFailureKind::Network);
  EXPECT_TRUE(summary.error().retryable);
  // The headline is the one for reading a body, so the head did arrive, and the reason after it
  // names slowness, unlike a stalled or stopped transfer.
  EXPECT_THAT(summary.error().message, StartsWith("Impossible de lire le flux telecharge: transfert trop lent: "));
  // The duration is printed and not checked, since it varies with the load on the machine.
  std::printf("[ info ] trickled transfer ended after %.1f s\n", std::chrono::duration<double>(took).count());
  EXPECT_FALSE(fs::exists(folder / "slow.bin"));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

}  // namespace
}  // namespace quorvane::download
