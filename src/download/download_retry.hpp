#pragma once
// The verified download with a few quick retries for transient failures, and
// the French text that lists everything known about a failed transfer.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "download/download_file.hpp"

namespace quorvane::download {

inline constexpr int kDownloadAttempts = 3;
// The wait before attempt n + 1 is n times this step: 250 ms, then 500 ms.
inline constexpr std::chrono::milliseconds kRetryWaitStep{250};

// How a retry loop waits; tests pass one that only records the waits.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;

// Runs `download_file` up to three times while its failure is retryable,
// writing "[download] Retry {n}/3 for {destination} after {wait}ms" before
// each new attempt. Returns the first success or the last failure. The
// request's stop also ends the wait between two attempts (a cancelled
// download is never retried).
std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request);
std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request,
                                                                       const RetrySleep& sleep);

// How a caller with lines of its own announces a new attempt: its number and
// the wait before it.
using RetryNotice = std::function<void(int next_attempt, std::chrono::milliseconds wait)>;

// The same loop, announcing each new attempt through `notice` in place of the
// "[download]" line. An empty `sleep` waits as the one-argument form does.
std::expected<DownloadSummary, DownloadError> download_file_with_retry(const DownloadRequest& request,
                                                                       const RetrySleep& sleep,
                                                                       const RetryNotice& notice);

// The error's message followed by one sentence per known value (URL,
// destination, temporary file, status, Content-Type, lengths, digests),
// joined by single blanks.
std::string download_diagnostics(const DownloadError& error);

}  // namespace quorvane::download
