#include "minecraft/runtime/extraction.hpp"

#include <fmt/format.h>

#include "archive/archive.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using archive::ArchiveError;
using archive::ArchiveErrorKind;
using minecraft::java_runtime_extract_error;
using minecraft::MinecraftErrorPayload;

MinecraftErrorPayload extraction_failure(const ArchiveError& error, const fs::path& archive_path,
                                         const fs::path& install_dir, std::string_view word) {
  switch (error.kind) {
    case ArchiveErrorKind::openFailed:
      return java_runtime_extract_error(
          archive_path, fmt::format("Impossible d'ouvrir l'archive {} du runtime Java: {}", word, error.detail));
    case ArchiveErrorKind::unreadableArchive:
      return java_runtime_extract_error(
          archive_path, fmt::format("Impossible de lire l'archive {} du runtime Java: {}", word, error.detail));
    case ArchiveErrorKind::entryUnreadable:
      return java_runtime_extract_error(
          archive_path, fmt::format("Impossible de lire l'entree {} #{}: {}", word, error.entry_index, error.detail));
    case ArchiveErrorKind::unsafeName:
    case ArchiveErrorKind::unsafeLink:
    case ArchiveErrorKind::unsupportedEntry:
      return java_runtime_extract_error(
          archive_path,
          fmt::format("L'entree {} '{}' est invalide pour une extraction securisee.", word, error.entry_name));
    case ArchiveErrorKind::targetUnavailable:
      return java_runtime_extract_error(
          install_dir, fmt::format("Impossible de creer le dossier d'installation: {}", error.detail));
    case ArchiveErrorKind::createFolderFailed:
      return java_runtime_extract_error(error.path,
                                        fmt::format("Impossible de creer le dossier extrait: {}", error.detail));
    case ArchiveErrorKind::createParentFailed:
      return java_runtime_extract_error(error.path,
                                        fmt::format("Impossible de creer le dossier parent extrait: {}", error.detail));
    case ArchiveErrorKind::createFileFailed:
      return java_runtime_extract_error(error.path,
                                        fmt::format("Impossible de creer le fichier extrait: {}", error.detail));
    case ArchiveErrorKind::tooLarge:
      return java_runtime_extract_error(
          archive_path, fmt::format("L'archive {} du runtime Java depasse {} octets une fois extraite.", word,
                                    kRuntimeExtractedMaxBytes));
    case ArchiveErrorKind::entryDataFailed:
    case ArchiveErrorKind::writeFailed:
    case ArchiveErrorKind::stopped:
    case ArchiveErrorKind::entryMissing:
      break;
  }
  return java_runtime_extract_error(error.path, fmt::format("Impossible d'ecrire le fichier extrait: {}", error.detail));
}

}  // namespace

std::string_view runtime_archive_word(const platform::HostPlatform& host) {
  return host.runtime_archive == "zip" ? std::string_view("ZIP") : host.runtime_archive;
}

minecraft::MinecraftResult<void> extract_runtime_archive(const fs::path& archive_path, const fs::path& install_dir,
                                                        const platform::HostPlatform& host) {
  archive::ExtractOptions options;
  options.format = host.runtime_archive == "zip" ? archive::ArchiveFormat::zip : archive::ArchiveFormat::tarGz;
  options.links = archive::LinkPolicy::allowInside;
  // The package's checksum was proven before: only names that would leave the
  // install folder are refused, not odd ones ("jdk//legal", control characters).
  options.names = archive::NameRules::lenient;
  options.max_total_bytes = kRuntimeExtractedMaxBytes;
  auto extracted = archive::extract_archive(archive_path, install_dir, options);
  if (!extracted) {
    return std::unexpected(extraction_failure(extracted.error(), archive_path, install_dir, runtime_archive_word(host)));
  }
  return {};
}

}  // namespace quorvane::runtime
