/*
 * Maps the host's package kind to settings for the shared archive extractor, and that extractor's
 * errors to the launcher's French runtime errors. The extraction is a single call with fixed link,
 * name and size rules; if it fails, the error is reworded with the archive kind and returned. No
 * state is kept between calls.
 */
#include "minecraft/runtime/extraction.hpp"

#include <fmt/format.h>

#include <utility>

#include "archive/archive.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "result/try.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using archive::ArchiveError;
using minecraft::java_runtime_extract_error;
using minecraft::MinecraftErrorPayload;

MinecraftErrorPayload extraction_failure(const ArchiveError& error, const fs::path& archive_path,
                                         std::string_view word) {
  const archive::FailureWording wording{
      .open_failed = fmt::format("Impossible d'ouvrir l'archive {} du runtime Java", word),
      .unreadable_archive = fmt::format("Impossible de lire l'archive {} du runtime Java", word),
      .entry_unreadable = fmt::format("Impossible de lire l'entree {}", word),
      .entry_kind = std::string(word),
      .target_unavailable = "Impossible de creer le dossier d'installation",
      .create_folder_failed = "Impossible de creer le dossier extrait",
      .create_parent_failed = "Impossible de creer le dossier parent extrait",
      .create_file_failed = "Impossible de creer le fichier extrait",
      .too_large = fmt::format("L'archive {} du runtime Java depasse {} octets une fois extraite.", word,
                               kRuntimeExtractedMaxBytes),
      .write_failed = "Impossible d'ecrire le fichier extrait",
  };
  // The error carries the path failure_text gives back, so it is not set to archive_path here.
  auto text = archive::failure_text(error, archive_path, wording);
  return java_runtime_extract_error(text.path, std::move(text.message));
}

}  // namespace

std::string_view runtime_archive_word(const platform::HostPlatform& host) {
  // Only "zip" is changed, to "ZIP"; "tar.gz" comes back as it stands. The view owns no text, so
  // that second result lasts only as long as the characters behind host.runtime_archive.
  return host.runtime_archive == "zip" ? std::string_view("ZIP") : host.runtime_archive;
}

minecraft::MinecraftResult<void> extract_runtime_archive(const fs::path& archive_path, const fs::path& install_dir,
                                                        const platform::HostPlatform& host,
                                                        const platform::FileSyncRule& file_sync) {
  archive::ExtractOptions options;
  // Every value but "zip" is read as tar.gz, so a third package kind would need its own case here.
  options.format = host.runtime_archive == "zip" ? archive::ArchiveFormat::zip : archive::ArchiveFormat::tarGz;
  options.links = archive::LinkPolicy::allowInside;
  // The package's checksum was proven before: only names that would leave the
  // install folder are refused, not odd ones ("jdk//legal", control characters).
  options.names = archive::NameRules::lenient;
  // The too_large message quotes this same constant, as 1073741824 octets: change the limit in one
  // place only.
  options.max_total_bytes = kRuntimeExtractedMaxBytes;
  options.file_sync = file_sync;
  TRY(archive::extract_archive(archive_path, install_dir, options), [&](const ArchiveError& error) {
    return extraction_failure(error, archive_path, runtime_archive_word(host));
  });
  return {};
}

}  // namespace quorvane::runtime
