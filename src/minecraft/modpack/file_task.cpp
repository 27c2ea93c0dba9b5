#include "minecraft/modpack/file_task.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/unicode_text.hpp"
#include "download/download_failure.hpp"
#include "download/download_retry.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/modpack/local_state.hpp"
#include "platform/file_entries.hpp"
#include "result/try.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace {

void log_download(const ModpackFileJob& job) {
  diagnostics::write_diagnostic_line(
      fmt::format("[modpack] Downloading {} from {}", storage::display_path(job.file.targetPath), job.file.url));
}

download::DownloadRequest modpack_download_request(const ModpackFileJob& job) {
  download::DownloadRequest request;
  request.url = job.file.url;
  request.destination = job.file.targetPath;
  // Also the cap of a body without a length: nothing past it is written.
  request.expectedSize = job.file.size;
  request.expectedChecksum = download::ExpectedChecksum{job.file.sha256, download::ChecksumAlgorithm::Sha256};
  // The manifest's size is outside input too: one above the bound is refused.
  request.sizeLimit = kModpackFileMaxBytes;
  request.client = job.client;
  request.stop = job.stop;
  // The synchronisation makes every file durable at once when its pool ends;
  // each file through its own handle first where that flush cannot report
  // everything.
  request.fileSync = job.fileSync;
  request.folderSync = platform::FolderSync::leftToCaller;
  return request;
}

// A link in place of one of the folders that lead to the file (the player's
// "mods/lib" pointing elsewhere) would have the check read, and the download
// write, outside `mods`. Such a link is an extra like any other link in
// `mods`: it is removed itself, before the file is looked at, and what it led
// to stays as it was.
void remove_links_on_the_way(const ResolvedModpackFile& file) {
  const auto separators = std::ranges::count(file.relativePath, '/');
  std::vector<std::filesystem::path> folders;
  std::filesystem::path folder = file.targetPath.parent_path();
  for (std::ptrdiff_t i = 1; i < separators; ++i, folder = folder.parent_path()) folders.push_back(folder);
  // From the one nearest `mods` down: a removed link takes its path with it.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    auto status = platform::entry_status(*it);
    if (!status || status->type != platform::EntryType::link) continue;
    diagnostics::write_diagnostic_line(
        fmt::format("[modpack] Removing extra local mod {}", storage::display_path(*it)));
    (void)platform::remove_file(*it);  // a failure shows when the download writes there
    return;
  }
}

}  // namespace

MinecraftResult<bool> check_local_modpack_file(const ResolvedModpackFile& file) {
  auto status = platform::entry_status(file.targetPath);
  if (!status || status->type != platform::EntryType::regularFile) return false;
  if (status->size != file.size) return false;
  TRY_ASSIGN(digest, hash_modpack_file(file.targetPath), [&](const std::error_code& error) {
    return modpack_file_validation_error(file.targetPath, storage::io_error_text(error));
  });
  return documents::equals_ignoring_ascii_case(digest, file.sha256);
}

MinecraftResult<ModpackFileOutcome> sync_modpack_file(const ModpackFileJob& job) {
  remove_links_on_the_way(job.file);
  TRY_ASSIGN(reusable, check_local_modpack_file(job.file));
  if (reusable) return ModpackFileOutcome::reused;
  log_download(job);
  TRY(download::download_file_with_retry(modpack_download_request(job)),
      [&](const download::DownloadError& error) { return modpack_download_error(error, job); });
  return ModpackFileOutcome::downloaded;
}

MinecraftErrorPayload modpack_download_error(const download::DownloadError& error, const ModpackFileJob& job) {
  return download::modpack_file_download_failure_error(download::download_failure_group(error.kind), job.file.url,
                                                       job.file.targetPath, download::download_diagnostics(error));
}

}  // namespace quorvane::minecraft
