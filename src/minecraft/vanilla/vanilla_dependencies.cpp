#include "minecraft/vanilla/vanilla_dependencies.hpp"

#include <atomic>
#include <optional>

#include "concurrency/job_runner.hpp"
#include "minecraft/errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/validation_cache.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft {

namespace {

namespace fs = std::filesystem;

MinecraftErrorPayload task_ended_abnormally(const concurrency::AbnormalEnd& end) {
  return vanilla_dependency_resolution_error("Une tache de synchronisation vanilla s'est arretee de maniere inattendue.",
                                             std::nullopt, end.description);
}

// A file that its length and the cache (or the lack of an expected SHA-1)
// vouch for costs one look and no transfer: it is settled on the calling
// thread, in list order, with the line the check would write, and only the
// files that need reading or the network become tasks. An unchanged
// installation thus starts no thread at all. The look changes nothing, so a
// job handed on is checked by its task exactly as if it had not been looked at.
struct Settled {
  std::uint64_t kept = 0;
  std::vector<VanillaFileJob> pending;  // in list order
};

// `ref_of(item)` gives the look at an item's file, `job_of(item)` its job.
template <class Items, class RefOf, class JobOf>
Settled settle_on_a_look(Items& items, const VanillaTransfer& transfer, RefOf&& ref_of, JobOf&& job_of) {
  Settled settled;
  VanillaLineBatch lines;
  for (auto& item : items) {
    // Once stopped, the pool answers for every item left.
    if (!transfer.stop.stop_requested()) {
      const LocalFileRef file = ref_of(item);
      if (const std::optional<KeptUnread> how = keep_without_reading(file, *transfer.cache)) {
        lines.add(kept_unread_line(file, *how));
        ++settled.kept;
        continue;
      }
    }
    settled.pending.push_back(job_of(item));
  }
  return settled;
}

// The bounded pool over the jobs left after the look.
MinecraftResult<PoolCounts> run_pool(Settled settled, std::size_t limit, const VanillaTransfer& transfer) {
  if (settled.pending.empty()) return PoolCounts{0, settled.kept};
  std::atomic<std::uint64_t> downloaded{0};
  std::atomic<std::uint64_t> reused{settled.kept};
  std::vector<concurrency::Job<MinecraftErrorPayload>> tasks;
  tasks.reserve(settled.pending.size());
  for (VanillaFileJob& job : settled.pending) {
    tasks.emplace_back([job = std::move(job), &transfer, &downloaded, &reused](
                           std::stop_token stop) -> std::expected<void, MinecraftErrorPayload> {
      // Each task holds its own references to the client and the cache, and
      // the pool's stop: the first failure ends the transfers still running.
      const VanillaTransfer own{transfer.client, transfer.cache, std::move(stop), transfer.renamed};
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

}  // namespace

MinecraftResult<PoolCounts> join_vanilla_tasks(std::vector<VanillaFileJob> jobs, std::size_t limit,
                                               const VanillaTransfer& transfer) {
  if (jobs.empty()) return PoolCounts{};
  Settled settled = settle_on_a_look(
      jobs, transfer,
      [](const VanillaFileJob& job) { return local_file_ref(job); },
      [](VanillaFileJob& job) { return std::move(job); });
  return run_pool(std::move(settled), limit, transfer);
}

MinecraftResult<PoolCounts> join_asset_object_tasks(const AssetObjectList& list, std::size_t limit,
                                                    const VanillaTransfer& transfer) {
  if (list.objects.empty()) return PoolCounts{};
  // One path text, rewritten for each object: no job is written out for an
  // object settled on its look. Each look starts from the objects folder, so
  // only the object's own two names are walked.
  fs::path::string_type path = list.objects_dir.native();
  const std::size_t folder_length = path.size();
  const auto objects_folder = platform::OpenFolder::open(list.objects_dir);
  const platform::OpenFolder* from = objects_folder ? &*objects_folder : nullptr;
  Settled settled = settle_on_a_look(
      list.objects, transfer,
      [&](const documents::AssetObject* object) {
        path.resize(folder_length);
        append_asset_object_name(path, object->hash);
        return LocalFileRef{VanillaFileKind::assetObject, path, object->hash, object->size, from, folder_length + 1};
      },
      [&](const documents::AssetObject* object) { return asset_object_job(list, *object); });
  return run_pool(std::move(settled), limit, transfer);
}

MinecraftResult<documents::VanillaDependenciesResult> sync_vanilla_assets(const VanillaInstallSetup& setup,
                                                                          std::string_view version_id) {
  VanillaRun run{setup.layout, setup.sources, setup.host,
                 VanillaTransfer{setup.http(), load_vanilla_validation_cache(setup.layout, setup.host), {},
                                 std::make_shared<RenamedFolders>()}};
  TRY_ASSIGN(base, ensure_vanilla_base(run, version_id));
  TRY_ASSIGN(version, load_local_version_json(base.versionJsonPath));
  TRY_ASSIGN(index, load_local_asset_index(base.assetsIndexPath));
  TRY_ASSIGN(library_jobs, resolve_vanilla_libraries(setup.layout.libraries, version.libraries,
                                                     LibrarySource{setup.sources.libraries_base, setup.host}));
  TRY_ASSIGN(asset_objects, list_asset_objects(setup.layout, index, setup.sources.assets_base, setup.host));
  TRY_ASSIGN(libraries, join_vanilla_tasks(std::move(library_jobs), setup.limits.libraries, run.transfer));
  TRY_ASSIGN(assets, join_asset_object_tasks(asset_objects, setup.limits.assets, run.transfer));
  run.transfer.renamed->sync_all();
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
