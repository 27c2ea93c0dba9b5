#pragma once
// The verified download: one GET streamed into a ".part-" sibling of the
// destination, checked for its size, its leading ZIP signature and its SHA-1 or
// SHA-256 digest, synced to disk through the handle that wrote it (unless the
// caller flushes many downloads at once later) and only then renamed over the
// destination.
// A failed download leaves no file under the destination's name (a file that
// was already there keeps its content) and no sibling behind. A body that
// grows past the expected size is cut off at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "download/file_hasher.hpp"
#include "net/http_client.hpp"
#include "platform/durable_files.hpp"
#include "platform/files.hpp"

namespace quorvane::download {

struct ExpectedChecksum {
  // Compared as written, ASCII letters in either case; never trimmed.
  std::string value;
  ChecksumAlgorithm algorithm = ChecksumAlgorithm::Sha256;
};

// Where a download stands: the piece just written (0 for the first call, made
// once the answer is accepted and before any body byte), the bytes received so
// far, and the length the answer declared, when it declared one.
struct DownloadProgress {
  std::uint64_t pieceBytes = 0;
  std::uint64_t receivedBytes = 0;
  std::optional<std::uint64_t> contentLength;
};
using DownloadProgressCallback = std::function<void(const DownloadProgress&)>;

struct DownloadRequest {
  std::optional<std::uint64_t> expectedSize;
  std::optional<ExpectedChecksum> expectedChecksum;
  std::string url;
  std::filesystem::path destination;
  bool requireZipSignature = false;
  net::HttpClient client;
  // A requested stop ends the download within about a second, the waits
  // between attempts included: a `Network` failure marked `cancelled`, never
  // retried, that leaves nothing behind.
  std::stop_token stop;
  // Only the status 200 is a success; any other 2xx fails like a status
  // outside 200-299 (not retryable).
  bool acceptOnlyStatus200 = false;
  // Reads the finished file's size and last change from the open file, once it
  // is synced and before the rename, into the summary.
  bool readFinishedFileStatus = false;
  // The digest computed when no checksum is expected.
  ChecksumAlgorithm digestAlgorithm = ChecksumAlgorithm::Sha256;
  // The most bytes this kind of file may have. A body past it is cut off at
  // once (`SizeMismatch`), even without an expected size; an expected size
  // above it is refused before anything is sent (`SizeMismatch`), and a
  // declared Content-Length above it before any body byte is read
  // (`ContentLengthMismatch`).
  std::optional<std::uint64_t> sizeLimit;
  // Told of each written piece, on the downloading thread; empty for none.
  DownloadProgressCallback onProgress;
  // The ".part-" sibling is created exclusively, under a new name when one is
  // taken, so the download never writes into a file it did not create.
  bool exclusivePartFile = false;
  // Also removes, whatever their age, the destination's ".part-" siblings
  // left by this process (those of ended processes always go). Only for
  // destinations no other download of this process writes at that time.
  bool sweepOrphanedPartFiles = false;
  // Whether the destination's folder is synced right after the rename, or
  // later by the caller, once for many downloads into it.
  platform::FolderSync folderSync = platform::FolderSync::afterRename;
  // Asked of the finished file before its handle closes. `beforeClose` (the
  // default rule's answer for every file): the file is synced through the
  // handle that wrote it before the rename, so a crash may lose the rename
  // but never leave part of a file under the destination's name, and a
  // failure to write it back fails the download. `leftToCaller`: an install
  // of many files renames them unsynced and makes them all durable at once
  // before anything vouches for them (its FlushScope's rule says which files
  // may be); until then a crash may leave a damaged file in place, which the
  // next run checks by hash and replaces.
  platform::FileSyncRule fileSync;
  // The clock that stamps the ".part-" sibling's name (tests fix it).
  std::chrono::system_clock::time_point (*partNameClock)() = &std::chrono::system_clock::now;
};

// Callers group the kinds by position: 0-1 the transfer failed, 2-3 a local
// write failed, 4-7 the content failed a check.
enum class DownloadFailureKind {
  Network = 0,
  HttpStatus = 1,
  Io = 2,
  Replace = 3,
  ContentLengthMismatch = 4,
  SizeMismatch = 5,
  ChecksumMismatch = 6,
  ZipSignatureMissing = 7,
};

struct DownloadError {
  std::optional<std::uint64_t> expectedSize;
  std::optional<std::uint64_t> receivedSize;   // body bytes written to the temporary file
  std::optional<std::uint64_t> contentLength;  // as declared by the answer
  std::string url;
  std::filesystem::path destination;
  std::string message;                         // the French headline
  std::optional<std::filesystem::path> tempPath;
  std::optional<std::string> contentType;
  std::optional<std::string> expectedChecksum;
  std::optional<std::string> computedChecksum;  // lower-case hexadecimal
  std::uint16_t httpStatus = 0;                 // 0 when no answer came
  bool retryable = false;
  std::optional<ChecksumAlgorithm> algorithm;
  DownloadFailureKind kind = DownloadFailureKind::Network;
  // The transfer ended because the request's stop was requested.
  bool cancelled = false;
  // For `Io` and `Replace`: the folder or file the failed step worked on (the
  // destination for `Replace`) and the system's error text.
  std::optional<std::filesystem::path> failedPath;
  std::optional<std::string> systemError;
  // The `Io` failure was the read of the finished file's status.
  bool finishedStatusUnreadable = false;
  // Set when the failure is the request's size limit: an expected size, a
  // declared length or a body above it.
  std::optional<std::uint64_t> sizeLimit;
};

struct DownloadSummary {
  std::uint64_t receivedSize = 0;
  std::string computedChecksum;
  ChecksumAlgorithm algorithm = ChecksumAlgorithm::Sha256;
  std::optional<std::uint64_t> contentLength;
  std::optional<std::string> contentType;
  // With `readFinishedFileStatus`: the file as it was renamed into place.
  std::optional<platform::FileStatus> finishedFile;
};

// Runs on the calling thread until the file is in place or the download has
// failed. Writes no log line: everything it has to say is in its result.
std::expected<DownloadSummary, DownloadError> download_file(const DownloadRequest& request);

}  // namespace quorvane::download
