/*
 * Runs downloads against a scripted loopback server and checks when a failed attempt is repeated,
 * how long the loop waits in between and what it writes to stderr. The retry tests, apart from the
 * one about stopping, build a request with one helper and pass it to another that swaps the real
 * wait for a recorder, so the back-off costs no time. They then compare the outcome with the
 * server's request count, the waits, the log and what is left in the scratch folder. A second
 * group checks the wording of error diagnostics, first on hand-built errors and then on one from a
 * real failed transfer.
 */
#include "download/download_retry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_test_support.hpp"
#include "fakes/fake_http_server.hpp"
#include "storage/path_text.hpp"

namespace quorvane::download {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using testing::part_siblings;
using testing::read_file;
using testing::sha256_of;
using testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

// Runs the retry loop with recorded waits and captured diagnostics.
struct RetryRun {
  std::expected<DownloadSummary, DownloadError> result;
  std::vector<std::chrono::milliseconds> waits;
  std::string log;
};

// Leaves the stderr capture closed on return, because googletest allows one capture at a time and
// the next call opens its own. The waits come back as data, so a test can check the back-off
// without sleeping.
RetryRun run_with_retry(const DownloadRequest& request) {
  std::vector<std::chrono::milliseconds> waits;
  ::testing::internal::CaptureStderr();
  // The callback stands in for the pause between attempts: it notes the duration and returns at
  // once. It fills the local vector by reference, so the vector may be moved out only after the
  // loop has returned.
  auto result = download_file_with_retry(request, [&](std::chrono::milliseconds wait) { waits.push_back(wait); });
  std::string log = ::testing::internal::GetCapturedStderr();
  return RetryRun{std::move(result), std::move(waits), std::move(log)};
}

// Gives the request the client with the long idle limit. Tests that need a stall, a checksum or a
// stop token change the returned request before running it.
DownloadRequest request_for(const FakeHttpServer& server, std::string_view path, fs::path destination) {
  DownloadRequest request;
  request.url = server.url(path);
  request.destination = std::move(destination);
  request.client = testing::test_client();
  return request;
}

TEST(DownloadWithRetry, NotFoundIsReturnedAtOnce) {
  FakeHttpServer server;
  server.script("GET", "/pkg.zip", {FakeResponse::with_status(404)});
  TempFolder folder;
  RetryRun run = run_with_retry(request_for(server, "/pkg.zip", folder / "pkg.zip"));
  // Ends the test here if the download succeeded, since calling error() on an expected that holds
  // a value is undefined.
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().httpStatus, 404);
  // A 404 is final: one request, no wait and no log line.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.log, "");
  EXPECT_FALSE(fs::exists(folder / "pkg.zip"));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

TEST(DownloadWithRetry, TransientStatusThenSuccessNeedsOneRetry) {
  FakeHttpServer server;
  server.script("GET", "/pkg.zip", {FakeResponse::with_status(503), FakeResponse::ok("PK-body")});
  TempFolder folder;
  const fs::path destination = folder / "pkg.zip";
  RetryRun run = run_with_retry(request_for(server, "/pkg.zip", destination));
  ASSERT_TRUE(run.result) << run.result.error().message;
  EXPECT_EQ(run.result->computedChecksum, sha256_of("PK-body"));
  EXPECT_EQ(read_file(destination), "PK-body");
  EXPECT_EQ(server.requests().size(), 2u);
  // Two attempts have one gap between them, so one wait is recorded. The log counts the attempt
  // about to start, which is why the first retry reads 2/3.
  EXPECT_THAT(run.waits, ElementsAre(250ms));
  EXPECT_EQ(run.log, "[download] Retry 2/3 for " + destination.string() + " after 250ms\n");
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

TEST(DownloadWithRetry, ThreeTransientFailuresGiveTwoRetryLinesAndTheLastError) {
  FakeHttpServer server;
  // Three different statuses let the test tell which attempt's error is returned.
  server.script("GET", "/pkg.zip", {FakeResponse::with_status(503), FakeResponse::with_status(502),
                                    FakeResponse::with_status(504)});
  TempFolder folder;
  const fs::path destination = folder / "pkg.zip";
  RetryRun run = run_with_retry(request_for(server, "/pkg.zip", destination));
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().httpStatus, 504);  // the third attempt's error
  // The flag describes the failure, not the attempts left, so it stays true after the last try.
  EXPECT_TRUE(run.result.error().retryable);
  EXPECT_EQ(server.requests().size(), 3u);
  // The wait doubles from 250ms to 500ms, and none follows the third failure because no attempt is
  // left.
  EXPECT_THAT(run.waits, ElementsAre(250ms, 500ms));
  EXPECT_EQ(run.log, "[download] Retry 2/3 for " + destination.string() + " after 250ms\n" +
                         "[download] Retry 3/3 for " + destination.string() + " after 500ms\n");
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

TEST(DownloadWithRetry, ThreeTimeOutsInARow) {
  FakeHttpServer server;
  // One scripted answer serves all three attempts. Each is ended by the client's 3s idle limit, so
  // this test takes about 9 seconds of real time even though the waits are not slept.
  server.script("GET", "/slow.zip", {FakeResponse::stalled_body("PK", 100)});
  TempFolder folder;
  const fs::path destination = folder / "slow.zip";
  DownloadRequest request = request_for(server, "/slow.zip", destination);
  request.client = testing::stall_client();
  RetryRun run = run_with_retry(request);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind, DownloadFailureKind::Network);
  EXPECT_TRUE(run.result.error().retryable);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_THAT(run.waits, ElementsAre(250ms, 500ms));
  EXPECT_EQ(run.log, "[download] Retry 2/3 for " + destination.string() + " after 250ms\n" +
                         "[download] Retry 3/3 for " + destination.string() + " after 500ms\n");
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

TEST(DownloadWithRetry, ChecksumMismatchAfterATransientFailureStopsTheLoop) {
  FakeHttpServer server;
  // The 500 is retried, but the second answer brings content with the wrong digest. That mismatch
  // ends the loop with one attempt unused: two requests, one wait of 250ms.
  server.script("GET", "/mod.jar", {FakeResponse::with_status(500), FakeResponse::ok("tampered")});
  TempFolder folder;
  DownloadRequest request = request_for(server, "/mod.jar", folder / "mod.jar");
  request.expectedChecksum = ExpectedChecksum{sha256_of("genuine"), ChecksumAlgorithm::Sha256};
  RetryRun run = run_with_retry(request);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind, DownloadFailureKind::ChecksumMismatch);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_THAT(run.waits, ElementsAre(250ms));
}

TEST(DownloadWithRetry, DestinationNotValidUnicodeIsShownWithReplacementCharacter) {
  FakeHttpServer server;
  server.script("GET", "/pkg.zip", {FakeResponse::with_status(503), FakeResponse::ok("x")});
  TempFolder folder;
  // The byte 0xFF never occurs in valid UTF-8. The dot after it ends the hex escape; a hex digit
  // in that place would be read as part of the escape.
  const fs::path destination = folder / "caf\xff.zip";
  RetryRun run = run_with_retry(request_for(server, "/pkg.zip", destination));
  ASSERT_TRUE(run.result);
  // EF BF BD is U+FFFD in UTF-8: the one bad byte becomes one replacement character in the log,
  // while the download itself succeeds.
  EXPECT_EQ(run.log, "[download] Retry 2/3 for " + folder.path().string() + "/caf\xEF\xBF\xBD.zip after 250ms\n");
}

// ---------------------------------------------------------------------------

DownloadError error_skeleton() {
  // Holds the values the cases below share. Whatever a case leaves unset is expected to be missing
  // from its text.
  DownloadError error;
  error.url = "https://cdn.example/pkg.zip";
  error.destination = "/data/java/pkg.zip";
  error.tempPath = "/data/java/.pkg.zip.part-42-1000";
  return error;
}

TEST(DownloadDiagnostics, SentencesInOrderLeavingOutAbsentValues) {
  DownloadError not_found = error_skeleton();
  not_found.kind = DownloadFailureKind::HttpStatus;
  not_found.message = "Le serveur distant a retourne le statut HTTP 404 Not Found.";
  not_found.httpStatus = 404;
  not_found.contentType = "text/html";
  // The message comes first and unchanged, followed by the other sentences, each after a single
  // space. The failure kind is not printed.
  EXPECT_EQ(download_diagnostics(not_found),
            "Le serveur distant a retourne le statut HTTP 404 Not Found. URL: https://cdn.example/pkg.zip. "
            "Destination: '/data/java/pkg.zip'. Fichier temporaire: '/data/java/.pkg.zip.part-42-1000'. "
            "Statut HTTP: 404 Not Found. Content-Type: text/html.");

  DownloadError mismatch = error_skeleton();
  mismatch.kind = DownloadFailureKind::ChecksumMismatch;
  mismatch.message = "Le SHA-256 du fichier telecharge ne correspond pas a la valeur attendue.";
  mismatch.httpStatus = 200;
  mismatch.contentLength = 12;
  mismatch.expectedSize = 12;
  mismatch.receivedSize = 12;
  // The algorithm supplies the label of both checksum sentences, here "SHA-256 attendu" and
  // "SHA-256 calcule".
  mismatch.algorithm = ChecksumAlgorithm::Sha256;
  mismatch.expectedChecksum = "aa";
  mismatch.computedChecksum = "bb";
  EXPECT_EQ(download_diagnostics(mismatch),
            "Le SHA-256 du fichier telecharge ne correspond pas a la valeur attendue. URL: https://cdn.example/pkg.zip. "
            "Destination: '/data/java/pkg.zip'. Fichier temporaire: '/data/java/.pkg.zip.part-42-1000'. "
            "Statut HTTP: 200 OK. Content-Length: 12 octets. Taille attendue: 12 octets. Taille recue: 12 octets. "
            "SHA-256 attendu: aa. SHA-256 calcule: bb.");

  DownloadError parent = error_skeleton();
  parent.kind = DownloadFailureKind::Io;
  parent.message = "Impossible de creer le dossier parent: Not a directory (os error 20)";
  // Clearing the path drops its whole sentence. This message has no final dot and none is added,
  // so "URL:" comes right after the closing bracket and a space.
  parent.tempPath.reset();
  EXPECT_EQ(download_diagnostics(parent),
            "Impossible de creer le dossier parent: Not a directory (os error 20) URL: https://cdn.example/pkg.zip. "
            "Destination: '/data/java/pkg.zip'.");

  DownloadError replace = error_skeleton();
  replace.kind = DownloadFailureKind::Replace;
  replace.message = "m";
  replace.computedChecksum = "cc";
  // Without an algorithm the label falls back to "Checksum"; setting Sha1 below turns the same
  // value into "SHA-1 calcule".
  EXPECT_THAT(download_diagnostics(replace), ::testing::EndsWith(" Checksum calcule: cc."));
  replace.algorithm = ChecksumAlgorithm::Sha1;
  EXPECT_THAT(download_diagnostics(replace), ::testing::EndsWith(" SHA-1 calcule: cc."));
}

TEST(DownloadDiagnostics, OfARealNotFound) {
  FakeHttpServer server;
  // A chunked answer carries no Content-Length, so the expected text has no sentence for it. The
  // lambda is called on the spot because the status is changed after the builder returns.
  server.script("GET", "/pkg.zip", {[] {
                  FakeResponse r = FakeResponse::chunked("<h1>404</h1>", "text/html");
                  r.status = 404;
                  return r;
                }()});
  TempFolder folder;
  DownloadRequest request = request_for(server, "/pkg.zip", folder / "pkg.zip");
  auto result = download_file(request);
  ASSERT_FALSE(result);
  // The temporary name is chosen during the download, so the expected text takes it from the error
  // itself.
  EXPECT_EQ(download_diagnostics(result.error()),
            "Le serveur distant a retourne le statut HTTP 404 Not Found. URL: " + request.url +
                ". Destination: '" + (folder / "pkg.zip").string() + "'. Fichier temporaire: '" +
                result.error().tempPath->string() + "'. Statut HTTP: 404 Not Found. Content-Type: text/html.");
}

TEST(DownloadWithRetry, AStopEndsTheLoopWithoutAnotherRequest) {
  FakeHttpServer server;
  std::stop_source stop;
  // The stop comes while the first, retryable, answer is on its way.
  server.handle("GET", "/pkg.zip", [&](const fakes::RecordedRequest&) {
    stop.request_stop();
    return FakeResponse::with_status(503);
  });
  TempFolder folder;
  DownloadRequest request = request_for(server, "/pkg.zip", folder / "pkg.zip");
  request.stop = stop.get_token();
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  // No wait callback is passed, so the loop uses its own wait and the stop has to work with that
  // one. This is why run_with_retry is not used here.
  auto result = download_file_with_retry(request);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  (void)::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(result);
  // The error reports the cancellation instead of the 503 that was on its way, and it is not
  // retryable although a plain 503 is.
  EXPECT_TRUE(result.error().cancelled);
  EXPECT_EQ(result.error().message, "Erreur reseau: transfert annule");
  EXPECT_FALSE(result.error().retryable);
  EXPECT_EQ(server.requests().size(), 1u);
  // The full back-off adds up to 750ms, so this wide bound catches a hang, not a wait that ran to
  // its end. The request count above shows that no second attempt began.
  EXPECT_LT(elapsed, 5s);
  EXPECT_FALSE(fs::exists(folder / "pkg.zip"));
  EXPECT_THAT(part_siblings(folder.path()), IsEmpty());
}

}  // namespace
}  // namespace quorvane::download
