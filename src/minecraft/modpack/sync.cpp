#include "minecraft/modpack/sync.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "concurrency/job_runner.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/instance/local_folders.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "minecraft/modpack/file_task.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/modpack/local_state.hpp"
#include "minecraft/modpack/manifest.hpp"
#include "platform/durable_files.hpp"
#include "platform/file_entries.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

void log_modpack_line(const std::string& text) {
  // One write per line, so lines of parallel tasks never mix.
  const std::string line = fmt::format("[modpack] {}\n", text);
  std::fputs(line.c_str(), stderr);
}

struct PoolCounts {
  std::uint64_t downloaded = 0;
  std::uint64_t reused = 0;
};

// Every manifest file through its task, at most `limit` at once, in manifest
// order. The first failure is the result: no task starts after it, and the
// running ones are left to finish so that no download is cut off mid-write.
MinecraftResult<PoolCounts> run_file_pool(const ResolvedModpackManifest& manifest, const net::HttpClient& client,
                                          std::optional<unsigned> processors) {
  if (manifest.files.empty()) return PoolCounts{};
  const std::size_t limit = modpack_concurrency(processors, manifest.files.size());
  log_modpack_line(fmt::format("Materializing {} file(s) with concurrency {}", manifest.files.size(), limit));
  std::atomic<std::uint64_t> downloaded = 0;
  std::atomic<std::uint64_t> reused = 0;
  std::vector<concurrency::Job<MinecraftErrorPayload>> jobs;
  jobs.reserve(manifest.files.size());
  for (const ResolvedModpackFile& file : manifest.files) {
    jobs.emplace_back([&](std::stop_token stop) -> MinecraftResult<void> {
      auto outcome = sync_modpack_file(ModpackFileJob{file, client, std::move(stop)});
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      (*outcome == ModpackFileOutcome::downloaded ? downloaded : reused) += 1;
      return {};
    });
  }
  concurrency::JobRunOptions options;
  options.limit = limit;
  options.policy = concurrency::StopPolicy::LetRunningFinish;
  TRY(concurrency::run_jobs(std::move(jobs), options, [](const concurrency::AbnormalEnd& end) {
    return modpack_manifest_invalid_error("Une tache de synchronisation du modpack s'est arretee de maniere inattendue.",
                                          end.description);
  }));
  return PoolCounts{downloaded.load(), reused.load()};
}

// The pool renames its downloads into place without a flush each; everything
// is flushed once here, before the synchronisation can answer success. The
// files it kept were checked by hash, and may have been left unflushed by a
// synchronisation cut off earlier: they are flushed alike.
MinecraftResult<void> make_pool_durable(const ResolvedModpackManifest& manifest, const storage::LauncherPaths& paths) {
  if (manifest.files.empty()) return {};
  auto synced = platform::make_folder_durable(paths.modsDir);
  if (!synced) return std::unexpected(modpack_file_write_error(synced.error().path, synced.error().error));
  return {};
}

// Every local file the manifest does not list, in byte order of its path,
// each followed by the folders it leaves empty. A link is removed itself.
MinecraftResult<std::uint64_t> remove_extra_files(const storage::LauncherPaths& paths,
                                                  const ResolvedModpackManifest& manifest,
                                                  const platform::HostPlatform& host) {
  TRY_ASSIGN(local, list_local_mod_files(paths.modsDir, host));
  std::vector<LocalModFile> extras = collect_mod_files_to_remove(local, manifest.officialKeys);
  std::ranges::stable_sort(extras, {}, &LocalModFile::relativePath);
  std::uint64_t deleted = 0;
  for (const LocalModFile& extra : extras) {
    log_modpack_line(fmt::format("Removing extra local mod {}", storage::display_path(extra.fullPath)));
    if (auto removed = platform::remove_file(extra.fullPath); !removed) {
      return std::unexpected(modpack_file_write_error(extra.fullPath, removed.error()));
    }
    TRY(prune_empty_mod_directories(extra.fullPath.parent_path(), paths.modsDir));
    ++deleted;
  }
  return deleted;
}

MinecraftResult<void> require_ready(const documents::ModpackState& state) {
  if (state.status == documents::ModpackStatus::Ready) return {};
  return std::unexpected(modpack_manifest_invalid_error(
      "La synchronisation du modpack n'a pas permis d'obtenir un etat conforme.",
      fmt::format("missingFiles={}, outdatedFiles={}, extraFiles={}", state.missingFiles.size(),
                  state.outdatedFiles.size(), state.extraFiles.size())));
}

// `inside` lies strictly below `folder`, compared component by component.
bool strictly_below(const fs::path& inside, const fs::path& folder) {
  const fs::path a = inside.lexically_normal();
  const fs::path b = folder.lexically_normal();
  auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  if (end_b != b.end()) {
    // A trailing separator of `folder` leaves one empty component behind.
    if (std::next(end_b) != b.end() || !end_b->empty()) return false;
  }
  return end_a != a.end() && !end_a->empty();
}

}  // namespace

MinecraftResult<void> prune_empty_mod_directories(const std::optional<fs::path>& start, const fs::path& mods_dir) {
  if (!start) return {};
  for (fs::path current = *start; strictly_below(current, mods_dir); current = current.parent_path()) {
    auto entries = platform::list_folder(current, false);
    if (!entries) {
      return std::unexpected(modpack_directory_scan_error(current, storage::io_error_text(entries.error())));
    }
    if (!entries->empty()) return {};
    if (auto removed = platform::remove_empty_folder(current); !removed) {
      return std::unexpected(modpack_file_write_error(current, removed.error()));
    }
  }
  return {};
}

MinecraftResult<documents::ModpackSyncResult> synchronize_modpack_files(const Services& services,
                                                                        const storage::LauncherPaths& paths,
                                                                        const storage::InstanceConfig& instance,
                                                                        std::optional<unsigned> processors) {
  TRY(refuse_linked_folders({paths.gameDir, paths.modsDir, paths.userModsDir}));
  const net::HttpClient client = services.http();
  TRY_ASSIGN(manifest, fetch_remote_modpack_manifest(services, client, paths, instance));
  log_modpack_line(fmt::format("Synchronizing modpack '{}' {} into {}", manifest.packName, manifest.packVersion,
                               storage::display_path(paths.modsDir)));
  TRY(eject_injected_user_mods(paths, manifest.officialKeys, services.host));
  TRY_ASSIGN(counts, run_file_pool(manifest, client, processors));
  TRY(make_pool_durable(manifest, paths));
  TRY_ASSIGN(deleted, remove_extra_files(paths, manifest, services.host));
  TRY_ASSIGN(conforming, scan_mods_directory(paths, manifest, services.host));
  TRY(require_ready(conforming));
  TRY(inject_user_mods(paths, manifest.officialKeys, services.host));
  TRY_ASSIGN(state, scan_mods_directory(paths, manifest, services.host));

  documents::ModpackSyncResult result;
  result.manifestUrl = manifest.manifestUrl;
  result.packName = manifest.packName;
  result.packVersion = manifest.packVersion;
  result.channel = manifest.channel;
  result.modsDir = paths.modsDir;
  result.totalFiles = manifest.files.size();
  result.downloadedFiles = counts.downloaded;
  result.reusedFiles = counts.reused;
  result.deletedFiles = deleted;
  result.state = std::move(state);
  return result;
}

MinecraftResult<documents::ModpackSyncResult> sync_main_instance_modpack(const Services& services) {
  services.report_game_stage(GameStage::Preparing);
  TRY_ASSIGN(work, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance(services));
  return synchronize_modpack_files(services, main.paths, main.instance);
}

}  // namespace quorvane::minecraft
