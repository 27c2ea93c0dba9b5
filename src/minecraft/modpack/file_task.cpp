#include "minecraft/modpack/file_task.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "minecraft/download/download_failure.hpp"
#include "minecraft/download/download_retry.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/modpack/local_state.hpp"
#include "platform/file_entries.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace {

void log_download(const ModpackFileJob& job) {
  // One write per line, so lines of parallel tasks never mix.
  const std::string line = fmt::format("[modpack] Downloading {} from {}\n", storage::display_path(job.file.targetPath),
                                       job.file.url);
  std::fputs(line.c_str(), stderr);
}

download::DownloadRequest modpack_download_request(const ModpackFileJob& job) {
  download::DownloadRequest request;
  request.url = job.file.url;
  request.destination = job.file.targetPath;
  // Also the cap of a body without a length: nothing past it is written.
  request.expectedSize = job.file.size;
  request.expectedChecksum = download::ExpectedChecksum{job.file.sha256, download::ChecksumAlgorithm::Sha256};
  request.client = job.client;
  request.stop = job.stop;
  return request;
}

}  // namespace

MinecraftResult<bool> check_local_modpack_file(const ResolvedModpackFile& file) {
  auto status = platform::entry_status(file.targetPath);
  if (!status || status->type != platform::EntryType::regularFile) return false;
  if (status->size != file.size) return false;
  auto digest = hash_modpack_file(file.targetPath);
  if (!digest) {
    return std::unexpected(modpack_file_validation_error(file.targetPath, storage::io_error_text(digest.error())));
  }
  return ascii_iequals(*digest, file.sha256);
}

MinecraftResult<ModpackFileOutcome> sync_modpack_file(const ModpackFileJob& job) {
  auto reusable = check_local_modpack_file(job.file);
  if (!reusable) return std::unexpected(std::move(reusable.error()));
  if (*reusable) return ModpackFileOutcome::reused;
  log_download(job);
  auto downloaded = download::download_file_with_retry(modpack_download_request(job));
  if (!downloaded) return std::unexpected(modpack_download_error(downloaded.error(), job));
  return ModpackFileOutcome::downloaded;
}

MinecraftErrorPayload modpack_download_error(const download::DownloadError& error, const ModpackFileJob& job) {
  return download::modpack_file_download_failure_error(download::download_failure_group(error.kind), job.file.url,
                                                       job.file.targetPath, download::download_diagnostics(error));
}

}  // namespace quorvane::minecraft
