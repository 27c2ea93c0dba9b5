#include "minecraft/vanilla/vanilla_dependencies.hpp"

#include <atomic>
#include <optional>

#include "concurrency/job_runner.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/validation_cache.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft {

namespace {

MinecraftErrorPayload task_ended_abnormally(const concurrency::AbnormalEnd& end) {
  return vanilla_dependency_resolution_error("Une tache de synchronisation vanilla s'est arretee de maniere inattendue.",
                                             std::nullopt, end.description);
}

}  // namespace

MinecraftResult<PoolCounts> join_vanilla_tasks(std::vector<VanillaFileJob> jobs, std::size_t limit,
                                               const VanillaTransfer& transfer) {
  if (jobs.empty()) return PoolCounts{};
  // A file that its length and the cache (or the lack of an expected SHA-1)
  // vouch for costs one look and no transfer: it is settled here, in list
  // order, with the line the check would write, and only the jobs that need
  // reading or the network start a task. An unchanged installation thus runs
  // no thread at all. The look changes nothing, so a job handed on is
  // checked by its task exactly as if it had not been looked at.
  std::uint64_t kept = 0;
  std::vector<VanillaFileJob> pending;
  {
    VanillaLineBatch lines;
    for (VanillaFileJob& job : jobs) {
      // Once stopped, the pool below answers for every job left.
      const std::optional<KeptUnread> how =
          transfer.stop.stop_requested() ? std::nullopt : keep_without_reading(job, *transfer.cache);
      if (how) {
        lines.add(kept_unread_line(job, *how));
        ++kept;
      } else {
        pending.push_back(std::move(job));
      }
    }
  }
  if (pending.empty()) return PoolCounts{0, kept};

  std::atomic<std::uint64_t> downloaded{0};
  std::atomic<std::uint64_t> reused{kept};
  std::vector<concurrency::Job<MinecraftErrorPayload>> tasks;
  tasks.reserve(pending.size());
  for (VanillaFileJob& job : pending) {
    tasks.emplace_back([job = std::move(job), &transfer, &downloaded, &reused](
                           std::stop_token stop) -> std::expected<void, MinecraftErrorPayload> {
      // Each task holds its own references to the client and the cache, and
      // the pool's stop: the first failure ends the transfers still running.
      const VanillaTransfer own{transfer.client, transfer.cache, std::move(stop)};
      TRY_ASSIGN(outcome, sync_vanilla_file(job, own));
      (outcome == VanillaFileOutcome::downloaded ? downloaded : reused).fetch_add(1, std::memory_order_relaxed);
      return {};
    });
  }
  concurrency::JobRunOptions options;
  options.limit = std::max<std::size_t>(limit, 1);
  options.policy = concurrency::StopPolicy::StopRunning;
  options.stop = transfer.stop;
  TRY(concurrency::run_jobs<MinecraftErrorPayload>(std::move(tasks), options, task_ended_abnormally));
  return PoolCounts{downloaded.load(), reused.load()};
}

MinecraftResult<documents::VanillaDependenciesResult> sync_vanilla_assets(const VanillaInstallSetup& setup,
                                                                          std::string_view version_id) {
  VanillaRun run{setup.layout, setup.sources, setup.host,
                 VanillaTransfer{setup.http(), load_vanilla_validation_cache(setup.layout, setup.host), {}}};
  TRY_ASSIGN(base, ensure_vanilla_base(run, version_id));
  TRY_ASSIGN(version, load_local_version_json(base.versionJsonPath));
  TRY_ASSIGN(index, load_local_asset_index(base.assetsIndexPath));
  TRY_ASSIGN(library_jobs, resolve_vanilla_libraries(setup.layout.libraries, version.libraries,
                                                     LibrarySource{setup.sources.libraries_base, setup.host}));
  TRY_ASSIGN(asset_jobs, resolve_asset_objects(setup.layout, index, setup.sources.assets_base, setup.host));
  TRY_ASSIGN(libraries, join_vanilla_tasks(std::move(library_jobs), setup.limits.libraries, run.transfer));
  TRY_ASSIGN(assets, join_vanilla_tasks(std::move(asset_jobs), setup.limits.assets, run.transfer));
  TRY(save_vanilla_validation_cache(*run.transfer.cache, setup.layout));

  documents::VanillaDependenciesResult result;
  result.versionId = base.versionId;
  result.assetsIndexId = base.assetsIndexId;
  result.librariesDir = setup.layout.libraries;
  result.assetsIndexPath = base.assetsIndexPath;
  result.assetsObjectsDir = setup.layout.assets / "objects";
  result.librariesDownloaded = libraries.downloaded;
  result.librariesReused = libraries.reused;
  result.librariesTotal = libraries.downloaded + libraries.reused;
  result.assetsDownloaded = assets.downloaded;
  result.assetsReused = assets.reused;
  result.assetsTotal = assets.downloaded + assets.reused;
  return result;
}

}  // namespace quorvane::minecraft
