/*
 * Repeats download_file while its failure is marked retryable, and turns a DownloadError into one
 * line of French text. The shorter overloads lead to the three-argument loop, supplying the
 * default wait and the stderr line. Attempts share nothing but the request: each one builds its
 * own report and temporary file.
 */
#include "download/download_retry.hpp"

#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "concurrency/stoppable_sleep.hpp"
#include "net/http_status.hpp"
#include "storage/path_text.hpp"

namespace quorvane::download {
namespace {

void log_retry(int next_attempt, const DownloadRequest& request, std::chrono::milliseconds wait) {
  // One write per line, so lines of parallel downloads do not mix.
  const std::string line = fmt::format("[download] Retry {}/{} for {} after {}ms\n", next_attempt, kDownloadAttempts,
                                       storage::display_path(request.destination), wait.count());
  // The line goes out as plain text, so a percent sign in a path is not taken for a format code.
  std::fputs(line.c_str(), stderr);
}

}  // namespace

std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request) {
  // An empty function selects the wait that the request's stop can interrupt.
  return download_file_with_retry(request, RetrySleep{});
}

std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request,
                                                                       const RetrySleep& sleep) {
  // Capturing the request by reference is enough, as the notice is only called before this call
  // returns.
  return download_file_with_retry(request, sleep, [&](int next_attempt, std::chrono::milliseconds wait) {
    log_retry(next_attempt, request, wait);
  });
}

std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request,
                                                                       const RetrySleep& sleep,
                                                                       const RetryNotice& notice) {
  // Has no end condition of its own: it ends through the two returns below.
  for (int attempt = 1;; ++attempt) {
    auto result = download_file(request);
    if (result) return result;
    // Tested before the wait, so the third failure returns at once, with no notice or sleep after
    // it.
    if (!result.error().retryable || attempt >= kDownloadAttempts) return result;
    const std::chrono::milliseconds wait = kRetryWaitStep * attempt;
    // The first failure announces attempt 2 after 250 ms, the second attempt 3 after 500 ms. The
    // notice is called without a test, so it must not be empty.
    notice(attempt + 1, wait);
    if (sleep) {
      sleep(wait);
    } else {
      // The request's stop cuts a wait short; the next attempt then ends at
      // once as cancelled.
      (void)concurrency::sleep_unless_stopped(wait, request.stop);
    }
  }
}

std::string download_diagnostics(const DownloadError& error) {
  // The algorithm is known when a checksum was expected or the rename failed; otherwise the
  // generic word stands in.
  const std::string_view label = error.algorithm ? checksum_algorithm_label(*error.algorithm) : "Checksum";
  std::vector<std::string> sentences;
  sentences.push_back(error.message);
  sentences.push_back(fmt::format("URL: {}.", error.url));
  sentences.push_back(fmt::format("Destination: '{}'.", storage::display_path(error.destination)));
  if (error.tempPath) sentences.push_back(fmt::format("Fichier temporaire: '{}'.", storage::display_path(*error.tempPath)));
  // Zero means that no answer came, so no sentence is written for it.
  if (error.httpStatus != 0) sentences.push_back(fmt::format("Statut HTTP: {}.", net::http_status_text(error.httpStatus)));
  if (error.contentType) sentences.push_back(fmt::format("Content-Type: {}.", *error.contentType));
  if (error.contentLength) sentences.push_back(fmt::format("Content-Length: {} octets.", *error.contentLength));
  if (error.expectedSize) sentences.push_back(fmt::format("Taille attendue: {} octets.", *error.expectedSize));
  // Can show 0 bytes when the file was created but no body arrived; the sentence is missing when
  // the file was never created.
  if (error.receivedSize) sentences.push_back(fmt::format("Taille recue: {} octets.", *error.receivedSize));
  if (error.expectedChecksum) sentences.push_back(fmt::format("{} attendu: {}.", label, *error.expectedChecksum));
  if (error.computedChecksum) sentences.push_back(fmt::format("{} calcule: {}.", label, *error.computedChecksum));
  return fmt::format("{}", fmt::join(sentences, " "));
}

}  // namespace quorvane::download
