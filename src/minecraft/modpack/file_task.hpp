#pragma once
// One official file of the modpack made equal to its manifest entry: the file
// on disk is reused when its size and SHA-256 match, otherwise it is
// downloaded (verified, with up to three attempts for transient failures).

#include <cstdint>
#include <stop_token>

#include "download/download_file.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/modpack/manifest.hpp"
#include "net/http_client.hpp"
#include "platform/files.hpp"

namespace quorvane::minecraft {

// The most bytes one modpack file may have, far above any real mod; a
// manifest size above it is refused before anything is sent.
inline constexpr std::uint64_t kModpackFileMaxBytes = 512ull << 20;

struct ModpackFileJob {
  ResolvedModpackFile file;
  net::HttpClient client;  // shared by every job of one synchronisation
  std::stop_token stop;
  // How the download is flushed: the rule of the synchronisation's FlushScope.
  platform::FileSyncRule fileSync = platform::FileSyncRule::left_to_caller();
};

enum class ModpackFileOutcome { downloaded, reused };

// Whether the plain file at `targetPath` has the entry's size and digest. A
// link there is never reused: the download replaces the link itself.
MinecraftResult<bool> check_local_modpack_file(const ResolvedModpackFile& file);

MinecraftResult<ModpackFileOutcome> sync_modpack_file(const ModpackFileJob& job);

// The error a failed download of the job's file becomes.
MinecraftErrorPayload modpack_download_error(const download::DownloadError& error, const ModpackFileJob& job);

}  // namespace quorvane::minecraft
