/*
 * Streams one HTTP GET into a temporary sibling of the destination, verifies what arrived and
 * renames it into place. One DownloadError, started from the request, is passed by reference from
 * step to step, so a failure also reports what earlier steps learned. The HTTP client calls
 * Transfer back with the head and then the body pieces; a callback that returns false has already
 * recorded its failure in that report. After the stream come the sync, the optional status read,
 * the close, the content checks and the rename, in that order. PartFile owns the sibling and
 * deletes what it created unless the rename succeeded.
 */
#include "download/download_file.hpp"

#include <utility>

#include <fmt/format.h>

#include "download/file_digest.hpp"
#include "net/http_status.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::download {
namespace {

namespace fs = std::filesystem;

// Its length also sets how many leading body bytes Transfer keeps.
constexpr std::string_view kZipSignature = "PK";

// Everything a failure reports that the request already knows.
DownloadError error_from_request(const DownloadRequest& request) {
  DownloadError error;
  error.expectedSize = request.expectedSize;
  error.url = request.url;
  error.destination = request.destination;
  // Without an expected checksum the algorithm stays empty here; only a failed rename fills it in
  // later.
  if (request.expectedChecksum) {
    error.expectedChecksum = request.expectedChecksum->value;
    error.algorithm = request.expectedChecksum->algorithm;
  }
  return error;
}

// Timeout (408), rate limit (429) and server errors may pass on a later try, so 503 is retried
// while 404 is final.
bool is_retryable_status(std::uint16_t status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

// With acceptOnlyStatus200 an answer such as 206 is refused, and as it is not in the retryable set
// either, the failure is final.
bool is_accepted_status(const DownloadRequest& request, std::uint16_t status) {
  if (request.acceptOnlyStatus200) return status == 200;
  return status >= 200 && status <= 299;
}

// Marks a failed local step: its headline with the system's text, and the
// path it worked on.
void set_local_failure(DownloadError& report, DownloadFailureKind kind, std::string_view headline,
                       const fs::path& path, std::error_code error) {
  const std::string text = storage::io_error_text(error);
  report.kind = kind;
  report.message = fmt::format("{}: {}", headline, text);
  // A local failure is final for the retry loop as well: it stops at the first one.
  report.retryable = false;
  report.failedPath = path;
  report.systemError = text;
}

// Kept only when it is plain visible ASCII (blanks and tabs allowed).
std::optional<std::string> retained_content_type(const net::HttpResponseHead& head) {
  auto value = head.header("Content-Type");
  if (!value) return std::nullopt;
  // One byte outside the range drops the whole value, not just that byte: a UTF-8 or Latin-1
  // letter is enough, since its bytes lie above 0x7E.
  for (unsigned char c : *value) {
    if (!((c >= 0x20 && c <= 0x7E) || c == 0x09)) return std::nullopt;
  }
  return std::string(*value);
}

// Mode of the ".part-" sibling (before the umask).
constexpr fs::perms kPartFilePermissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

// Names tried for an exclusive ".part-" sibling before giving up.
constexpr int kPartNameAttempts = 16;

// The ".part-" sibling while the body is written into it. Unless released by a
// successful rename, the file is closed and deleted when this goes away.
class PartFile {
 public:
  // Only stores the name. Nothing exists on disk until create() runs, so an answer refused before
  // that leaves the destructor nothing to delete.
  explicit PartFile(fs::path path) : path_(std::move(path)) {}
  // Not copyable: two owners of one path would each try to delete it.
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    file_ = platform::File();  // closed before the name goes
    // The result is dropped because a destructor has no caller to report it to.
    if (delete_on_exit_) (void)platform::remove_file(path_);
  }

  // Created or emptied: the name is this process's own. Exclusively, a taken
  // name is never opened: the next name (a later clock reading) is tried.
  std::expected<void, std::error_code> create(bool exclusive, const DownloadRequest& request) {
    if (!exclusive) {
      delete_on_exit_ = true;  // also when the creation itself fails
      TRY_ASSIGN(file, platform::File::create_or_truncate(path_, kPartFilePermissions));
      file_ = std::move(file);
      return {};
    }
    // Attempt 1 uses the name given to the constructor, so at most sixteen names are tried in all.
    for (int attempt = 1;; ++attempt) {
      auto file = platform::File::create_new(path_, kPartFilePermissions);
      if (file) {
        // Set only once the creation succeeded: a name that was already taken belongs to someone
        // else and must survive the destructor.
        delete_on_exit_ = true;
        file_ = std::move(*file);
        return {};
      }
      // Only a taken name is worth another try; a different error, such as a denied permission,
      // would meet the next name too and is returned at once.
      if (file.error() != std::errc::file_exists || attempt >= kPartNameAttempts) return std::unexpected(file.error());
      // This changes what path() returns, so callers must read the path again after create().
      path_ = storage::temp_sibling_path(request.destination, storage::kPartKind, request.partNameClock());
    }
  }
  std::expected<void, std::error_code> write(std::string_view bytes) { return file_.write_all(bytes); }
  // The rule decides whether a sync is done. It works on the open handle, so this must come before
  // close().
  std::expected<void, std::error_code> flush_before_close(const platform::FileSyncRule& rule) {
    return rule.flush_before_close(file_);
  }
  std::expected<platform::FileStatus, std::error_code> status() const { return file_.status(); }
  const fs::path& path() const { return path_; }
  // Closing here lets an error reach the caller; the destructor's own closing has no way to report
  // one.
  std::expected<void, std::error_code> close() { return file_.close(); }
  // The rename consumed the file: nothing left to delete.
  void release() { delete_on_exit_ = false; }

 private:
  fs::path path_;
  platform::File file_;
  bool delete_on_exit_ = false;
};

// The transfer in progress: what the answer said and what its body gave.
class Transfer {
 public:
  // Keeps references, so the request, the report and the part file must outlive this object. The
  // expected checksum's algorithm wins over digestAlgorithm: an expected SHA-1 is hashed as SHA-1
  // even though digestAlgorithm defaults to SHA-256.
  Transfer(const DownloadRequest& request, DownloadError& report, PartFile& part)
      : request_(request),
        report_(report),
        part_(part),
        hasher_(request.expectedChecksum ? request.expectedChecksum->algorithm : request.digestAlgorithm) {}

  bool head_seen() const { return head_seen_; }
  // True when a callback stopped the stream itself, in which case the report already holds the
  // full failure.
  bool failed() const { return failed_; }
  std::uint64_t received() const { return received_; }
  const std::string& first_bytes() const { return first_bytes_; }
  // Moves the hasher out, so it may be called once, after the last piece.
  FileHasher take_hasher() { return std::move(hasher_); }

  // Steps on the answer head: retain its values, check the status and the
  // declared length, then create the temporary file.
  bool on_head(const net::HttpResponseHead& head) {
    // Set before any check, so that a later client error is reported as a broken body stream and
    // not as a failure to get an answer.
    head_seen_ = true;
    // The head's values are stored before the status check, so a refused answer still reports its
    // status, length and type.
    report_.httpStatus = head.status;
    report_.contentLength = head.contentLength;
    report_.contentType = retained_content_type(head);
    if (!is_accepted_status(request_, head.status)) {
      return fail(DownloadFailureKind::HttpStatus,
                  fmt::format("Le serveur distant a retourne le statut HTTP {}.", net::http_status_text(head.status)),
                  is_retryable_status(head.status));
    }
    // A length equal to the limit passes. When the answer declares no length, this check and the
    // next are skipped and on_piece does the counting.
    if (request_.sizeLimit && head.contentLength && *head.contentLength > *request_.sizeLimit) {
      report_.sizeLimit = request_.sizeLimit;
      return fail(DownloadFailureKind::ContentLengthMismatch,
                  fmt::format("Le Content-Length distant de {} octets depasse la taille maximale de {} octets.",
                              *head.contentLength, *request_.sizeLimit));
    }
    if (request_.expectedSize && head.contentLength && *request_.expectedSize != *head.contentLength) {
      return fail(DownloadFailureKind::ContentLengthMismatch,
                  "Le Content-Length distant ne correspond pas a la taille attendue.");
    }
    auto created = part_.create(request_.exclusivePartFile, request_);
    // Read back before the result is tested: an exclusive creation may have moved to another name,
    // and a failure should show the last one tried.
    report_.tempPath = part_.path();
    if (!created) return fail_local("Impossible de creer le fichier temporaire", created.error());
    // From here the received size is 0 instead of empty, which separates a created but still empty
    // file from one that was never created.
    report_.receivedSize = 0;
    if (request_.onProgress) request_.onProgress(DownloadProgress{0, 0, head.contentLength});
    return true;
  }

  // Each body piece: keep the first two bytes, write it, hash it, count it.
  // A body longer than expected is cut off there: nothing after it could
  // make the file right.
  bool on_piece(std::string_view piece) {
    // The signature may be split across pieces: after "P" alone, the next piece adds just its
    // first byte. A body shorter than two bytes leaves this shorter too.
    if (first_bytes_.size() < kZipSignature.size()) {
      first_bytes_.append(piece.substr(0, kZipSignature.size() - first_bytes_.size()));
    }
    // Written before it is counted, so a failed write leaves its piece out of receivedSize.
    if (auto written = part_.write(piece); !written) {
      return fail_local("Impossible d'ecrire dans le fichier temporaire", written.error());
    }
    // Hashing the bytes as they pass saves reading the file again, but needs each piece exactly
    // once and in order.
    update_file_hasher(hasher_, piece);
    received_ += piece.size();
    report_.receivedSize = received_;
    // With 100 bytes expected, pieces of 60 and 50 give 110 and stop the stream. A body that is
    // too short can only be seen at its end, in check_content.
    if (request_.expectedSize && received_ > *request_.expectedSize) {
      return fail(DownloadFailureKind::SizeMismatch, "La taille recue ne correspond pas a la taille attendue.");
    }
    // Matters when no size is expected, since download_file has already refused an expected size
    // above the limit. The piece that crosses the limit is already on disk, so the file can
    // overshoot by part of one piece.
    if (request_.sizeLimit && received_ > *request_.sizeLimit) {
      report_.sizeLimit = request_.sizeLimit;
      return fail(DownloadFailureKind::SizeMismatch,
                  fmt::format("La taille recue depasse la taille maximale de {} octets.", *request_.sizeLimit));
    }
    // Called after the size checks, so a piece that ends the download is never announced as
    // progress.
    if (request_.onProgress) request_.onProgress(DownloadProgress{piece.size(), received_, report_.contentLength});
    return true;
  }

 private:
  // Returns false so that a callback can record its failure and stop the stream in one return
  // statement.
  bool fail(DownloadFailureKind kind, std::string message, bool retryable = false) {
    failed_ = true;
    report_.kind = kind;
    report_.message = std::move(message);
    report_.retryable = retryable;
    return false;
  }
  bool fail_local(std::string_view headline, std::error_code error) {
    failed_ = true;
    set_local_failure(report_, DownloadFailureKind::Io, headline, part_.path(), error);
    return false;
  }

  const DownloadRequest& request_;
  // Also read on success: the declared length and the content type go from here into the summary.
  DownloadError& report_;
  PartFile& part_;
  FileHasher hasher_;
  std::string first_bytes_;
  std::uint64_t received_ = 0;
  bool head_seen_ = false;
  bool failed_ = false;
};

// Moves the report into the result and leaves the caller's copy emptied, so use it only in a
// return statement.
std::unexpected<DownloadError> failure(DownloadError& report, DownloadFailureKind kind, std::string message,
                                       bool retryable = false) {
  report.kind = kind;
  report.message = std::move(message);
  report.retryable = retryable;
  return std::unexpected(std::move(report));
}

std::unexpected<DownloadError> local_failure(DownloadError& report, DownloadFailureKind kind,
                                             std::string_view headline, const fs::path& path,
                                             std::error_code error) {
  set_local_failure(report, kind, headline, path, error);
  return std::unexpected(std::move(report));
}

// A client failure before the answer head, or while the body streamed.
std::unexpected<DownloadError> transfer_failure(DownloadError& report, const net::HttpError& error, bool head_seen) {
  // Cancelled appears in neither retry list below, so a stopped download is not tried again.
  report.cancelled = error.kind == net::HttpErrorKind::Cancelled;
  if (!head_seen) {
    const bool retryable = error.kind == net::HttpErrorKind::Timeout || error.kind == net::HttpErrorKind::Connect ||
                           error.kind == net::HttpErrorKind::Send;
    return failure(report, DownloadFailureKind::Network, fmt::format("Erreur reseau: {}", error.message), retryable);
  }
  // Once the head has arrived, a broken body counts as transient; before it, a failed send does.
  const bool retryable = error.kind == net::HttpErrorKind::Timeout || error.kind == net::HttpErrorKind::Connect ||
                         error.kind == net::HttpErrorKind::Body;
  return failure(report, DownloadFailureKind::Network,
                 fmt::format("Impossible de lire le flux telecharge: {}", error.message), retryable);
}

// The content checks, in order: declared length, expected size, ZIP
// signature, digest.
std::expected<std::string, DownloadError> check_content(const DownloadRequest& request, DownloadError& report,
                                                        Transfer& transfer) {
  const std::uint64_t received = transfer.received();
  if (report.contentLength && *report.contentLength != received) {
    return failure(report, DownloadFailureKind::ContentLengthMismatch,
                   "La taille recue ne correspond pas au Content-Length distant.");
  }
  // Only reached with a mismatch when no length was declared: on_head has already matched a
  // declared length to the expected one. The body can then only be too short, as on_piece cuts off
  // a longer one.
  if (request.expectedSize && *request.expectedSize != received) {
    return failure(report, DownloadFailureKind::SizeMismatch, "La taille recue ne correspond pas a la taille attendue.");
  }
  // Compares the whole kept prefix, so an empty or one-byte body fails as well.
  if (request.requireZipSignature && transfer.first_bytes() != kZipSignature) {
    return failure(report, DownloadFailureKind::ZipSignatureMissing,
                   fmt::format("Le fichier telecharge ne commence pas par la signature ZIP attendue 'PK' (octets: {}).",
                               hex_bytes_preview(transfer.first_bytes())));
  }
  FileHasher hasher = transfer.take_hasher();
  // Read before the hasher is moved into the finishing call.
  const ChecksumAlgorithm algorithm = hasher.algorithm();
  std::string computed = finish_file_hasher_hex(std::move(hasher));
  // The digest is computed even when none is expected, because the summary returns it.
  if (request.expectedChecksum && !checksums_match(request.expectedChecksum->value, computed)) {
    report.computedChecksum = computed;
    return failure(report, DownloadFailureKind::ChecksumMismatch,
                   fmt::format("Le {} du fichier telecharge ne correspond pas a la valeur attendue.",
                               checksum_algorithm_label(algorithm)));
  }
  return computed;
}

}  // namespace

std::expected<DownloadSummary, DownloadError> download_file(const DownloadRequest& request) {
  DownloadError report = error_from_request(request);
  // Refused before a folder is created or a request is sent.
  if (request.sizeLimit && request.expectedSize && *request.expectedSize > *request.sizeLimit) {
    report.sizeLimit = request.sizeLimit;
    return failure(report, DownloadFailureKind::SizeMismatch,
                   fmt::format("La taille attendue de {} octets depasse la taille maximale de {} octets.",
                               *request.expectedSize, *request.sizeLimit));
  }

  // A bare file name has an empty parent, so there is no folder to create.
  if (const fs::path parent = request.destination.parent_path(); !parent.empty()) {
    if (auto made = storage::create_folder_chain(parent); !made) {
      return local_failure(report, DownloadFailureKind::Io, "Impossible de creer le dossier parent", parent,
                           made.error());
    }
  }
  // Runs before this download creates its own sibling: with sweepOrphanedPartFiles it removes this
  // process's siblings whatever their age, and would take the new one too.
  storage::remove_stale_temp_files(request.destination, storage::kStaleTempFileAge, request.sweepOrphanedPartFiles);
  report.tempPath = storage::temp_sibling_path(request.destination, storage::kPartKind, request.partNameClock());

  PartFile part(*report.tempPath);
  Transfer transfer(request, report, part);
  net::HttpRequest get = net::get_request(request.url, {net::launcher_user_agent_header()});
  auto streamed = net::stream_http_request(
      request.client, get, [&](const net::HttpResponseHead& head) { return transfer.on_head(head); },
      [&](std::string_view piece) { return transfer.on_piece(piece); }, request.stop);
  // Tested before the client's result, so that an error the client returns for the stopped stream
  // cannot replace the precise failure a callback recorded.
  if (transfer.failed()) return std::unexpected(std::move(report));
  if (!streamed) return transfer_failure(report, streamed.error(), transfer.head_seen());

  // An exclusive creation may have moved to another name.
  const fs::path temp = part.path();
  if (auto synced = part.flush_before_close(request.fileSync); !synced) {
    return local_failure(report, DownloadFailureKind::Io, "Impossible de synchroniser le fichier temporaire", temp,
                         synced.error());
  }
  // Read before the rename, from the file itself: what ends up under the
  // destination's name afterwards may already be another file.
  std::optional<platform::FileStatus> finished;
  if (request.readFinishedFileStatus) {
    auto status = part.status();
    if (!status) {
      // Lets the caller tell this failure from the other Io failures.
      report.finishedStatusUnreadable = true;
      return local_failure(report, DownloadFailureKind::Io, "Impossible de lire les metadonnees du fichier temporaire",
                           temp, status.error());
    }
    finished = *status;
  }
  // A system may report a delayed write error only at the close, so a failed close must stop the
  // file from being renamed into place.
  if (auto closed = part.close(); !closed) {
    return local_failure(report, DownloadFailureKind::Io, "Impossible de finaliser le fichier temporaire", temp,
                         closed.error());
  }

  // A failed check returns from here with the destination untouched, and the part file's
  // destructor removes the sibling.
  TRY_ASSIGN(computed, check_content(request, report, transfer));
  // Must stay the same choice as in Transfer's constructor, since it names the algorithm of the
  // digest computed there.
  const ChecksumAlgorithm algorithm =
      request.expectedChecksum ? request.expectedChecksum->algorithm : request.digestAlgorithm;

  if (auto replaced = storage::replace_file_atomically(temp, request.destination, request.folderSync); !replaced) {
    // The content has passed its checks by now, so the error carries the digest, along with the
    // algorithm that is still empty when no checksum was expected.
    report.computedChecksum = computed;
    report.algorithm = algorithm;
    return local_failure(report, DownloadFailureKind::Replace, "Impossible de remplacer le fichier final atomiquement",
                         request.destination, replaced.error());
  }
  // Only after the successful rename: any earlier, a failed rename would leave the sibling behind.
  part.release();

  return DownloadSummary{transfer.received(), std::move(computed), algorithm, report.contentLength,
                         std::move(report.contentType), finished};
}

}  // namespace quorvane::download
