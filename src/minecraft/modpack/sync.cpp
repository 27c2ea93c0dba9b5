/*
 * Brings `mods` in line with the server's manifest through a fixed chain of steps, where each one
 * relies on those before it and the first failure ends the run. Nothing is rolled back: what
 * earlier steps changed stays on disk, and a later run starts again from a new manifest. Extra
 * files are deleted only after the pool and the flush have succeeded, so a failed download costs
 * no local file in that pass. The folder is scanned twice, once to judge the official files and
 * once to describe the final state.
 */
#include "minecraft/modpack/sync.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "concurrency/job_runner.hpp"
#include "concurrency/pool_counts.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "errors/minecraft_error_messages.hpp"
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
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

void log_modpack_line(const std::string& text) {
  diagnostics::write_diagnostic_line(fmt::format("[modpack] {}", text));
}

// Every manifest file through its task, at most `limit` at once, in manifest
// order. The first failure is the result: no task starts after it, and the
// running ones are left to finish so that no download is cut off mid-write.
MinecraftResult<concurrency::PoolCounts> run_file_pool(const ResolvedModpackManifest& manifest,
                                                       const net::HttpClient& client,
                                                       std::optional<unsigned> processors,
                                                       const platform::FileSyncRule& file_sync) {
  // Keeps an empty manifest away from the runner, which would otherwise get a limit of 0.
  if (manifest.files.empty()) return concurrency::PoolCounts{};
  const std::size_t limit = modpack_concurrency(processors, manifest.files.size());
  log_modpack_line(fmt::format("Materializing {} file(s) with concurrency {}", manifest.files.size(), limit));
  // Tasks on several threads add to these totals at the same time, hence the atomics.
  std::atomic<std::uint64_t> downloaded = 0;
  std::atomic<std::uint64_t> reused = 0;
  std::vector<concurrency::Job<MinecraftErrorPayload>> jobs;
  jobs.reserve(manifest.files.size());
  for (const ResolvedModpackFile& file : manifest.files) {
    // `file` is a reference to an element of `manifest.files`, so the captured name still means
    // the right entry after the loop has moved on. The totals live in this function, so `run_jobs`
    // must be finished with the jobs before it returns.
    jobs.emplace_back([&](std::stop_token stop) -> MinecraftResult<void> {
      // A failed task leaves here and counts in neither total; any outcome other than `downloaded`
      // counts as reused.
      TRY_ASSIGN(outcome, sync_modpack_file(ModpackFileJob{file, client, std::move(stop), file_sync}));
      (outcome == ModpackFileOutcome::downloaded ? downloaded : reused) += 1;
      return {};
    });
  }
  concurrency::JobRunOptions options;
  options.limit = limit;
  options.policy = concurrency::StopPolicy::LetRunningFinish;
  // Turns an abnormal end into the error type the tasks themselves return, so the caller has one
  // kind of failure to handle.
  TRY(concurrency::run_jobs(std::move(jobs), options, [](const concurrency::AbnormalEnd& end) {
    return modpack_manifest_invalid_error("Une tache de synchronisation du modpack s'est arretee de maniere inattendue.",
                                          end.description);
  }));
  // Reached only when the whole pool succeeded, so the two totals add up to the number of manifest
  // files.
  return concurrency::PoolCounts{downloaded.load(), reused.load()};
}

MinecraftErrorPayload flush_error(const platform::FlushFailure& failure) {
  return modpack_file_write_error(failure.path, failure.error);
}

// The file system of `mods` held from before the synchronisation's first
// write there, so that its flush sees every write-back failure of the run.
MinecraftResult<platform::FlushScope> hold_mods_folder(const storage::LauncherPaths& paths) {
  // The span views the single path in place as a list of one.
  TRY_ASSIGN(held, platform::FlushScope::hold(std::span(&paths.modsDir, 1)), flush_error);
  return held;
}

// The pool renames its downloads into place without a flush each (but those
// `held`'s rule asks to flush); everything is flushed once here, before the
// synchronisation can answer success. The files it kept were checked by hash,
// and may have been left unflushed by a synchronisation cut off earlier: they
// are flushed alike.
MinecraftResult<void> make_pool_durable(const ResolvedModpackManifest& manifest, platform::FlushScope& held) {
  // With no manifest files the pool neither wrote nor kept anything, so there is nothing to flush.
  if (manifest.files.empty()) return {};
  TRY(held.flush(), flush_error);
  return {};
}

// Every local file the manifest does not list, in byte order of its path,
// each followed by the folders it leaves empty. A link is removed itself.
MinecraftResult<std::uint64_t> remove_extra_files(const storage::LauncherPaths& paths,
                                                  const ResolvedModpackManifest& manifest,
                                                  const platform::HostPlatform& host) {
  TRY_ASSIGN(local, list_local_mod_files(paths.modsDir, host));
  std::vector<LocalModFile> extras = collect_mod_files_to_remove(local, manifest.officialKeys);
  // Makes the order of deletions and log lines independent of the order in which the folder was
  // listed.
  std::ranges::stable_sort(extras, {}, &LocalModFile::relativePath);
  std::uint64_t deleted = 0;
  for (const LocalModFile& extra : extras) {
    log_modpack_line(fmt::format("Removing extra local mod {}", storage::display_path(extra.fullPath)));
    TRY(platform::remove_file(extra.fullPath),
        [&](const std::error_code& error) { return modpack_file_write_error(extra.fullPath, error); });
    // Done after each removal, not once at the end: with extras a/x.jar and a/y.jar, the first
    // call finds y.jar still in a and stops, the second finds a empty and removes it.
    TRY(prune_empty_mod_directories(extra.fullPath.parent_path(), paths.modsDir));
    ++deleted;
  }
  return deleted;
}

// Any status but Ready is an error; its details give the size of the three lists, to show which
// kind of mismatch remains.
MinecraftResult<void> require_ready(const documents::ModpackState& state) {
  if (state.status == documents::ModpackStatus::Ready) return {};
  return std::unexpected(modpack_manifest_invalid_error(
      "La synchronisation du modpack n'a pas permis d'obtenir un etat conforme.",
      fmt::format("missingFiles={}, outdatedFiles={}, extraFiles={}", state.missingFiles.size(),
                  state.outdatedFiles.size(), state.extraFiles.size())));
}

}  // namespace

MinecraftResult<void> prune_empty_mod_directories(const std::optional<fs::path>& start, const fs::path& mods_dir) {
  if (!start) return {};
  // Climbs one folder per turn. From mods/a/b, with b empty and a holding another file, b is
  // removed, then a is listed, found in use and left.
  for (fs::path current = *start; storage::strictly_below(current, mods_dir); current = current.parent_path()) {
    // Listed before the removal, so that a folder still in use is a normal end and not a failed
    // delete.
    TRY_ASSIGN(entries, platform::list_folder(current, false), [&](const std::error_code& error) {
      return modpack_directory_scan_error(current, storage::io_error_text(error));
    });
    if (!entries.empty()) return {};
    TRY(platform::remove_empty_folder(current),
        [&](const std::error_code& error) { return modpack_file_write_error(current, error); });
  }
  return {};
}

MinecraftResult<documents::ModpackSyncResult> synchronize_modpack_files(const Services& services,
                                                                        const storage::LauncherPaths& paths,
                                                                        const storage::InstanceConfig& instance,
                                                                        std::optional<unsigned> processors) {
  // Comes first, so a linked folder is refused before any network traffic or change on disk.
  TRY(refuse_linked_folders({paths.gameDir, paths.modsDir, paths.userModsDir}));
  const net::HttpClient client = services.http();
  TRY_ASSIGN(manifest, fetch_remote_modpack_manifest(services, client, paths, instance));
  // Needs the manifest and so cannot join the check above, but it still runs before `mods` is
  // changed.
  TRY(refuse_mounted_folders_on_the_way(paths.modsDir, manifest));
  log_modpack_line(fmt::format("Synchronizing modpack '{}' {} into {}", manifest.packName, manifest.packVersion,
                               storage::display_path(paths.modsDir)));
  TRY_ASSIGN(held, hold_mods_folder(paths));
  TRY(eject_injected_user_mods(paths, manifest.officialKeys, services.host));
  // The tasks follow the flush rule of `held`, which must therefore exist before the pool starts
  // and live until the flush after it.
  TRY_ASSIGN(counts, run_file_pool(manifest, client, processors, held.file_sync_rule()));
  TRY(make_pool_durable(manifest, held));
  TRY_ASSIGN(deleted, remove_extra_files(paths, manifest, services.host));
  TRY_ASSIGN(conforming, scan_mods_directory(paths, manifest, services.host));
  TRY(require_ready(conforming));
  // Must follow the removal of extras, which deletes what the manifest does not list, and the
  // readiness check, so that the official files are judged without the personal ones.
  TRY(inject_user_mods(paths, manifest.officialKeys, services.host));
  // The injection has changed the folder since the last scan. This second state goes into the
  // reply and is not put through `require_ready`.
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
  // Reported before the lock is tried, so a refused command has announced this stage as well.
  services.report_game_stage(GameStage::Preparing);
  // `work` is not read again, but it has to stay a named local: it holds the lock until the
  // synchronisation has returned.
  TRY_ASSIGN(work, begin_game_side_work());
  TRY_ASSIGN(main, load_main_instance(services));
  return synchronize_modpack_files(services, main.paths, main.instance);
}

}  // namespace quorvane::minecraft
