/*
 * Fills a launch's natives folder from its archives, or reads the archives without writing when
 * the folder must stay untouched. Both ways start from the same extraction options and turn
 * archive failures into the same error wording, so they differ mainly in the entry filter.
 * Extraction deletes the folder first, so the caller must make sure that no running game depends
 * on it.
 */
#include "minecraft/launch/natives.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "archive/archive.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using archive::ArchiveError;
using minecraft::natives_extraction_error;

namespace {

// Zip names may use either slash, so the path is normalised before the prefix test:
// 'META-INF\a.txt' matches the exclusion 'META-INF/'. The prefixes are used as written and case
// counts. With no exclusions nothing is excluded.
bool is_excluded(std::string_view path, const NativeArchive& native) {
  std::string slashed(path);
  std::ranges::replace(slashed, '\\', '/');
  return std::ranges::any_of(native.exclusions,
                             [&](const std::string& prefix) { return slashed.starts_with(prefix); });
}

// The wording table is static and built once, as it depends on constants alone. The size limit
// appears in it as 268435456 bytes (256 × 2^20).
MinecraftErrorPayload extraction_error(const NativeArchive& native, const ArchiveError& error) {
  static const archive::FailureWording kWording{
      .open_failed = "Impossible d'ouvrir l'archive native",
      .unreadable_archive = "Impossible de lire l'archive native ZIP",
      .entry_unreadable = "Impossible de lire l'entree native ZIP",
      .entry_kind = "ZIP",
      .target_unavailable = "Impossible de creer le dossier de natives",
      .create_folder_failed = "Impossible de creer le dossier parent des natives",
      .create_parent_failed = "Impossible de creer le dossier parent des natives",
      .create_file_failed = "Impossible de creer le fichier natif extrait",
      .too_large = fmt::format("L'archive native depasse {} octets une fois extraite.", kNativesExtractedMaxBytes),
      .write_failed = "Impossible d'ecrire le fichier natif extrait",
  };
  auto text = archive::failure_text(error, native.archive_path, kWording);
  return natives_extraction_error(text.path, std::move(text.message));
}

// Files only: folders come as parents of files, excluded prefixes never.
archive::ExtractOptions native_extract_options(const NativeArchive& native) {
  archive::ExtractOptions options;
  options.format = archive::ArchiveFormat::zip;
  options.links = archive::LinkPolicy::refuse;
  // The options are built afresh for each archive, so the limit applies per archive and not to the
  // folder's total.
  options.max_total_bytes = kNativesExtractedMaxBytes;
  // The filter keeps a reference to the archive description, which must outlive the options.
  options.filter = [&native](const archive::EntryInfo& entry) {
    return entry.kind != archive::EntryKind::folder && !is_excluded(entry.path, native);
  };
  return options;
}

}  // namespace

MinecraftResult<fs::path> extract_natives(const fs::path& natives_dir, std::span<const NativeArchive> archives) {
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling link is still found and removed. A
  // status that could not be read is not not_found either: it goes on to remove_all, which reports
  // its own error.
  if (fs::symlink_status(natives_dir, error).type() != fs::file_type::not_found) {
    // remove_all deletes links themselves, never what they lead to.
    fs::remove_all(natives_dir, error);
    // Stops before extracting, so old natives are not mixed with new ones.
    if (error) {
      return std::unexpected(natives_extraction_error(
          natives_dir, fmt::format("Impossible de nettoyer l'ancien dossier de natives: {}", error.message())));
    }
  }
  TRY(storage::create_folder_chain(natives_dir), [&](const std::error_code& made) {
    return natives_extraction_error(natives_dir,
                                    fmt::format("Impossible de creer le dossier de natives: {}", made.message()));
  });
  for (const NativeArchive& native : archives) {
    TRY(archive::extract_archive(native.archive_path, natives_dir, native_extract_options(native)),
        [&](const ArchiveError& error) { return extraction_error(native, error); });
  }
  return natives_dir;
}

MinecraftResult<void> check_native_archives(std::span<const NativeArchive> archives, const fs::path& scratch_dir) {
  for (const NativeArchive& native : archives) {
    archive::ExtractOptions options = native_extract_options(native);
    // Must replace the filter after the shared options are built. It turns down each entry, so
    // nothing is extracted, while the zip format and the refusal of links stay in force.
    options.filter = [](const archive::EntryInfo&) { return false; };
    TRY(archive::extract_archive(native.archive_path, scratch_dir, options),
        [&](const ArchiveError& error) { return extraction_error(native, error); });
  }
  return {};
}

}  // namespace quorvane::launch
