#include "minecraft/vanilla/vanilla_file_task.hpp"

#include <vector>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/unicode_text.hpp"
#include "download/download_retry.hpp"
#include "download/file_digest.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

using download::DownloadError;
using download::DownloadFailureKind;

std::string shown(const fs::path& path) { return storage::display_path(path); }

std::string line_text(std::string_view format_text, VanillaFileKind kind, const fs::path& path) {
  return fmt::format(fmt::runtime(format_text), vanilla_file_kind_name(kind), shown(path));
}

void log_line(std::string_view format_text, VanillaFileKind kind, const fs::path& path) {
  log_vanilla_line(line_text(format_text, kind, path));
}

constexpr std::string_view kVanillaLinePrefix = "[vanilla] ";
constexpr std::string_view kWithoutChecksumLine = "Reusing local {} without checksum at {}";
constexpr std::string_view kCachedValidLine = "Reusing cached valid {} at {}";

// What the local check learns before it reads the file's content. Taking the
// look changes nothing: no line, no cache entry.
struct LocalLook {
  enum class Verdict {
    absent,               // or its metadata cannot be read: download
    notRegularFile,       // a folder, for example: refused
    sizeMismatch,         // not the expected length: download
    keptWithoutChecksum,  // the right length (or none expected) and no SHA-1 to check
    keptCachedValid,      // the cache vouches for this length and time
    needsDigest,          // only hashing can tell
  };
  Verdict verdict = Verdict::absent;
  std::uint64_t length = 0;
  std::uint64_t modified = 0;  // milliseconds since 1970
};

LocalLook look_at_local_file(const LocalFileRef& file, const SharedVanillaValidationCache& cache) {
  // One look at the path gives its type, length and time.
  auto status = file.folder ? file.folder->status_of(file.path.c_str() + file.relative_at)
                            : platform::path_status(file.path.c_str());
  if (!status) return {};
  if (!status->regularFile) return {LocalLook::Verdict::notRegularFile};
  LocalLook look{LocalLook::Verdict::needsDigest, status->file.size, modified_at_millis(status->file.modified)};
  if (file.size && *file.size != look.length) {
    look.verdict = LocalLook::Verdict::sizeMismatch;
  } else if (!file.sha1) {
    look.verdict = LocalLook::Verdict::keptWithoutChecksum;
  } else {
    // The key is written into a buffer of the thread's own: the look of
    // thousands of files allocates nothing.
    thread_local std::string key;
    write_validation_cache_key(key, file.path, cache.host());
    if (cache.matches_key(key, *file.sha1, look.length, look.modified)) {
      look.verdict = LocalLook::Verdict::keptCachedValid;
    }
  }
  return look;
}

std::optional<KeptUnread> kept_unread(LocalLook::Verdict verdict) {
  if (verdict == LocalLook::Verdict::keptWithoutChecksum) return KeptUnread::withoutChecksum;
  if (verdict == LocalLook::Verdict::keptCachedValid) return KeptUnread::cachedValid;
  return std::nullopt;
}

// ---- the adapter: a failed verified download as this step reports it ----------------

MinecraftErrorPayload size_error(const VanillaFileJob& job, const DownloadError& error) {
  const std::uint64_t received = error.receivedSize.value_or(0);
  if (error.sizeLimit && error.expectedSize && !error.receivedSize) {
    return vanilla_file_validation_error(
        job.path, vanilla_file_kind_name(job.kind),
        fmt::format("Taille attendue: {} octets. Taille maximale: {} octets.", *error.expectedSize, *error.sizeLimit));
  }
  if (error.expectedSize) {
    return vanilla_file_validation_error(
        job.path, vanilla_file_kind_name(job.kind),
        fmt::format("Taille attendue: {} octets. Taille telechargee: {} octets.", *error.expectedSize, received));
  }
  return vanilla_file_validation_error(
      job.path, vanilla_file_kind_name(job.kind),
      fmt::format("Taille maximale: {} octets. Taille telechargee: {} octets.", vanilla_file_size_cap(job.kind),
                  received));
}

MinecraftErrorPayload content_length_error(const VanillaFileJob& job, const DownloadError& error) {
  const std::uint64_t announced = error.contentLength.value_or(0);
  if (error.sizeLimit) {
    return vanilla_file_validation_error(
        job.path, vanilla_file_kind_name(job.kind),
        fmt::format("Content-Length distant: {} octets. Taille maximale: {} octets.", announced, *error.sizeLimit));
  }
  // Before any body byte the announced length was held against the expected
  // size; afterwards against what came.
  if (!error.receivedSize) {
    return vanilla_file_validation_error(
        job.path, vanilla_file_kind_name(job.kind),
        fmt::format("Content-Length distant: {} octets. Taille attendue: {} octets.", announced,
                    error.expectedSize.value_or(0)));
  }
  return vanilla_file_validation_error(
      job.path, vanilla_file_kind_name(job.kind),
      fmt::format("Content-Length distant: {} octets. Taille telechargee: {} octets.", announced, *error.receivedSize));
}

MinecraftErrorPayload local_error(const VanillaFileJob& job, const DownloadError& error) {
  const std::string system_error = error.systemError.value_or(error.message);
  if (error.finishedStatusUnreadable) {
    return vanilla_file_validation_error(job.path, vanilla_file_kind_name(job.kind),
                                         fmt::format("Impossible de relire les metadonnees du fichier final: {}",
                                                     system_error));
  }
  return vanilla_file_write_error(error.failedPath.value_or(job.path), system_error);
}

MinecraftErrorPayload vanilla_download_failure(const VanillaFileJob& job, const DownloadError& error) {
  const std::string_view kind = vanilla_file_kind_name(job.kind);
  switch (error.kind) {
    case DownloadFailureKind::Network:
    case DownloadFailureKind::HttpStatus:
      // The download's own texts are this step's details: "Erreur reseau: ...",
      // "Impossible de lire le flux telecharge: ...", "Le serveur distant a
      // retourne le statut HTTP ...".
      return vanilla_file_download_error(kind, job.url, job.path, error.message);
    case DownloadFailureKind::Io:
    case DownloadFailureKind::Replace:
      return local_error(job, error);
    case DownloadFailureKind::ContentLengthMismatch:
      return content_length_error(job, error);
    case DownloadFailureKind::SizeMismatch:
      return size_error(job, error);
    case DownloadFailureKind::ChecksumMismatch:
    case DownloadFailureKind::ZipSignatureMissing:
      break;
  }
  return vanilla_file_validation_error(job.path, kind,
                                       fmt::format("Checksum SHA-1 attendu: {}. Checksum calcule: {}.",
                                                   job.sha1.value_or(""), error.computedChecksum.value_or("")));
}

download::DownloadRequest vanilla_download_request(const VanillaFileJob& job, const VanillaTransfer& transfer) {
  download::DownloadRequest request;
  request.url = job.url;
  request.destination = job.path;
  request.expectedSize = job.size;
  if (job.sha1) request.expectedChecksum = download::ExpectedChecksum{*job.sha1, download::ChecksumAlgorithm::Sha1};
  // The digest goes into the cache even when nothing was expected.
  request.digestAlgorithm = download::ChecksumAlgorithm::Sha1;
  request.client = transfer.client;
  request.stop = transfer.stop;
  request.acceptOnlyStatus200 = true;
  request.readFinishedFileStatus = true;
  request.exclusivePartFile = true;
  // Made durable with every other file of the run, at its end; each file
  // through its own handle first where that flush cannot report everything.
  request.folderSync = platform::FolderSync::leftToCaller;
  request.fileSync = transfer.fileSync;
  // Every vanilla target is written only under the instance lock, so a part
  // file of this process, or of one that has ended, is a leftover.
  request.sweepOrphanedPartFiles = true;
  // Bounded with or without an expected size: an expected size from the
  // metadata is outside input too.
  request.sizeLimit = vanilla_file_size_cap(job.kind);
  return request;
}

}  // namespace

void log_vanilla_line(std::string_view text) {
  diagnostics::write_diagnostic_line(fmt::format("{}{}", kVanillaLinePrefix, text));
}

void RenamedFolders::note(const fs::path& file) {
  fs::path::string_type folder = file.parent_path().native();
  std::lock_guard lock(mutex_);
  folders_.insert(std::move(folder));
}

std::expected<void, platform::FlushFailure> RenamedFolders::sync_all(platform::FlushScope& held) {
  std::set<fs::path::string_type> folders;
  {
    std::lock_guard lock(mutex_);
    folders.swap(folders_);
  }
  if (folders.empty()) return {};
  for (const fs::path::string_type& folder : folders) {
    if (auto added = held.add(folder); !added) return added;
  }
  return held.flush();
}

namespace {

MinecraftErrorPayload flush_error(const platform::FlushFailure& failure) {
  return vanilla_file_write_error(failure.path, failure.error);
}

}  // namespace

MinecraftResult<platform::FlushScope> hold_run_folders(const documents::DirectoryLayout& layout) {
  const fs::path folders[] = {layout.root, layout.libraries, layout.assets, layout.versions};
  TRY_ASSIGN(held, platform::FlushScope::hold(folders), flush_error);
  return held;
}

MinecraftResult<void> make_run_durable(RenamedFolders& written, platform::FlushScope& held) {
  TRY(written.sync_all(held), flush_error);
  return {};
}

std::set<fs::path::string_type> RenamedFolders::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

std::uint64_t modified_at_millis(std::chrono::system_clock::time_point modified) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch());
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(since.count());
}

LocalFileRef local_file_ref(const VanillaFileJob& job) {
  return LocalFileRef{job.kind, job.path.native(),
                      job.sha1 ? std::optional<std::string_view>(*job.sha1) : std::nullopt, job.size};
}

std::optional<KeptUnread> keep_without_reading(const LocalFileRef& file, const SharedVanillaValidationCache& cache) {
  return kept_unread(look_at_local_file(file, cache).verdict);
}

std::optional<KeptUnread> keep_without_reading(const VanillaFileJob& job, const SharedVanillaValidationCache& cache) {
  return keep_without_reading(local_file_ref(job), cache);
}

namespace {

void append_kept_unread_text(std::string& out, const LocalFileRef& file, KeptUnread how) {
  // The path's text goes through a buffer of the thread's own: a block of
  // thousands of lines costs no allocation per line.
  thread_local std::string path_text;
  path_text.clear();
  storage::append_lossy_utf8(path_text, file.path);
  fmt::format_to(std::back_inserter(out),
                 fmt::runtime(how == KeptUnread::cachedValid ? kCachedValidLine : kWithoutChecksumLine),
                 vanilla_file_kind_name(file.kind), path_text);
}

}  // namespace

std::string kept_unread_line(const LocalFileRef& file, KeptUnread how) {
  std::string line;
  append_kept_unread_text(line, file, how);
  return line;
}

void append_kept_unread_line(std::string& block, const LocalFileRef& file, KeptUnread how) {
  block += kVanillaLinePrefix;
  append_kept_unread_text(block, file, how);
  block += '\n';
}

std::string kept_unread_line(const VanillaFileJob& job, KeptUnread how) {
  return kept_unread_line(local_file_ref(job), how);
}

MinecraftResult<LocalFileDecision> check_local_vanilla_file(const VanillaFileJob& job,
                                                            SharedVanillaValidationCache& cache,
                                                            RenamedFolders* unflushed) {
  const LocalLook look = look_at_local_file(local_file_ref(job), cache);
  switch (look.verdict) {
    case LocalLook::Verdict::absent:
      return LocalFileDecision::download;
    case LocalLook::Verdict::notRegularFile:
      return std::unexpected(
          vanilla_file_replace_error_text(job.path, "Le chemin local attendu existe deja mais n'est pas un fichier."));
    case LocalLook::Verdict::sizeMismatch:
      log_line("Existing {} size mismatch, redownloading {}", job.kind, job.path);
      forget_validation_entry(cache, cache.key(job.path));
      return LocalFileDecision::download;
    case LocalLook::Verdict::keptWithoutChecksum:
    case LocalLook::Verdict::keptCachedValid:
      log_vanilla_line(kept_unread_line(job, *kept_unread(look.verdict)));
      return LocalFileDecision::keep;
    case LocalLook::Verdict::needsDigest:
      break;
  }
  TRY_ASSIGN(computed, download::compute_local_sha1_blocking(job.path, job.kind));
  if (documents::equals_ignoring_ascii_case(computed, *job.sha1)) {
    if (unflushed) unflushed->note(job.path);
    record_validation_entry(cache, job.path, std::move(computed), look.length, look.modified);
    log_line("Reusing valid local {} at {}", job.kind, job.path);
    return LocalFileDecision::keep;
  }
  log_line("Existing {} checksum mismatch, redownloading {}", job.kind, job.path);
  forget_validation_entry(cache, cache.key(job.path));
  return LocalFileDecision::download;
}

MinecraftResult<DownloadedVanillaFile> download_vanilla_file(const VanillaFileJob& job,
                                                             const VanillaTransfer& transfer) {
  const download::DownloadRequest request = vanilla_download_request(job, transfer);
  auto notice = [&](int next_attempt, std::chrono::milliseconds wait) {
    log_vanilla_line(fmt::format("Retry {}/{} for {} after {}ms", next_attempt, download::kDownloadAttempts,
                                 shown(job.path), wait.count()));
  };
  TRY_ASSIGN(downloaded, download::download_file_with_retry(request, {}, notice),
             [&](const download::DownloadError& error) { return vanilla_download_failure(job, error); });
  // Read from the finished file before its rename, so the entry describes
  // exactly the bytes that were verified.
  const platform::FileStatus& finished = *downloaded.finishedFile;
  transfer.renamed->note(job.path);
  record_validation_entry(*transfer.cache, job.path, downloaded.computedChecksum, downloaded.receivedSize,
                          modified_at_millis(finished.modified));
  return DownloadedVanillaFile{std::move(downloaded.computedChecksum), downloaded.receivedSize};
}

MinecraftResult<VanillaFileOutcome> sync_vanilla_file(const VanillaFileJob& job, const VanillaTransfer& transfer) {
  TRY_ASSIGN(decision, check_local_vanilla_file(job, *transfer.cache, transfer.renamed.get()));
  if (decision == LocalFileDecision::keep) return VanillaFileOutcome::reused;
  log_line("Downloading {} to {}", job.kind, job.path);
  TRY(download_vanilla_file(job, transfer));
  return VanillaFileOutcome::downloaded;
}

}  // namespace quorvane::minecraft
