#include "minecraft/vanilla/vanilla_dependencies.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include "concurrency/job_runner.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/validation_cache.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "platform/files.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft {

namespace {

namespace fs = std::filesystem;

MinecraftErrorPayload task_ended_abnormally(const concurrency::AbnormalEnd& end) {
  return vanilla_dependency_resolution_error("Une tache de synchronisation vanilla s'est arretee de maniere inattendue.",
                                             std::nullopt, end.description);
}

// A file that its length and the cache (or the lack of an expected SHA-1)
// vouch for costs one look and no transfer: it is settled before the pool
// starts, with the line the check would write, and only the files that need
// reading or the network become tasks. An unchanged installation thus
// transfers nothing. The looks of a long list are shared between a few
// threads (a look waits on the file system, not on the processor); their
// lines are written in list order all the same. The look changes nothing, so
// a job handed on is checked by its task exactly as if it had not been looked
// at.
struct Settled {
  std::uint64_t kept = 0;
  std::vector<VanillaFileJob> pending;  // in list order
};

// A list shorter than this many files per thread is looked at on fewer threads.
constexpr std::size_t kLooksPerThread = 256;
// Looks at once: beyond a few, threads only wait on each other in the file system.
constexpr std::size_t kMaxLookThreads = 8;

std::size_t look_threads(std::size_t files) {
  const std::size_t processors = platform::usable_processor_count().value_or(1);
  return std::clamp<std::size_t>(files / kLooksPerThread, 1, std::min(processors, kMaxLookThreads));
}

// `ref_of(item, path_buffer)` gives the look at an item's file (a path it
// writes into the buffer stays valid until the next call with that buffer),
// `job_of(item)` its job.
template <class Items, class RefOf, class JobOf>
Settled settle_on_a_look(Items& items, const VanillaTransfer& transfer, RefOf&& ref_of, JobOf&& job_of) {
  const std::size_t count = items.size();
  const std::size_t shares = look_threads(count);
  std::vector<char> kept(count, 0);         // 1 for a file kept on its look
  std::vector<std::string> lines(shares);    // each share's lines, in list order
  auto look = [&](std::size_t share) {
    fs::path::string_type path_buffer;
    std::string& block = lines[share];
    const std::size_t begin = count * share / shares, end = count * (share + 1) / shares;
    for (std::size_t i = begin; i < end; ++i) {
      // Once stopped, the pool answers for every item left.
      if (transfer.stop.stop_requested()) return;
      const LocalFileRef file = ref_of(items[i], path_buffer);
      if (const std::optional<KeptUnread> how = keep_without_reading(file, *transfer.cache)) {
        kept[i] = 1;
        const bool first_line = block.empty();
        append_kept_unread_line(block, file, *how);
        // The lines of one list are about as long as each other: room for
        // them all at once spares copying the block as it grows.
        if (first_line) block.reserve(block.size() * (end - i) + block.size() / 2);
      }
    }
  };
  if (shares == 1) {
    look(0);
  } else {
    std::vector<concurrency::Job<MinecraftErrorPayload>> jobs;
    for (std::size_t share = 0; share < shares; ++share) {
      jobs.emplace_back([&look, share](std::stop_token) -> MinecraftResult<void> {
        look(share);
        return {};
      });
    }
    concurrency::JobRunOptions options;
    options.limit = shares;
    // A look cannot fail; a share that ended abnormally leaves its files to the pool.
    (void)concurrency::run_jobs<MinecraftErrorPayload>(std::move(jobs), options, task_ended_abnormally);
  }
  // Each share's block goes out whole, in one write, as it stands.
  for (const std::string& block : lines) diagnostics::write_diagnostic_lines(block);
  Settled settled;
  for (std::size_t i = 0; i < count; ++i) {
    if (kept[i] != 0) {
      ++settled.kept;
    } else {
      settled.pending.push_back(job_of(items[i]));
    }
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
      const VanillaTransfer own{transfer.client, transfer.cache, std::move(stop), transfer.renamed,
                                transfer.fileSync};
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
      [](const VanillaFileJob& job, fs::path::string_type&) { return local_file_ref(job); },
      [](VanillaFileJob& job) { return std::move(job); });
  return run_pool(std::move(settled), limit, transfer);
}

MinecraftResult<PoolCounts> join_asset_object_tasks(const AssetObjectList& list, std::size_t limit,
                                                    const VanillaTransfer& transfer) {
  if (list.objects.empty()) return PoolCounts{};
  // One path text per thread, rewritten for each object: no job is written
  // out for an object settled on its look. Each look starts from the objects
  // folder, so only the object's own two names are walked.
  const fs::path::string_type& folder_text = list.objects_dir.native();
  const std::size_t folder_length = folder_text.size();
  const auto objects_folder = platform::OpenFolder::open(list.objects_dir);
  const platform::OpenFolder* from = objects_folder ? &*objects_folder : nullptr;
  Settled settled = settle_on_a_look(
      list.objects, transfer,
      [&](const documents::AssetObject* object, fs::path::string_type& path) {
        path.assign(folder_text);
        append_asset_object_name(path, object->hash);
        return LocalFileRef{VanillaFileKind::assetObject, path, object->hash, object->size, from, folder_length + 1};
      },
      [&](const documents::AssetObject* object) { return asset_object_job(list, *object); });
  return run_pool(std::move(settled), limit, transfer);
}

MinecraftResult<documents::VanillaDependenciesResult> sync_vanilla_assets(const VanillaInstallSetup& setup,
                                                                          std::string_view version_id) {
  TRY_ASSIGN(held, hold_run_folders(setup.layout));
  VanillaRun run{setup.layout, setup.sources, setup.host,
                 VanillaTransfer{setup.http(), load_vanilla_validation_cache(setup.layout, setup.host), {},
                                 std::make_shared<RenamedFolders>(), held.file_sync_rule()}};
  TRY_ASSIGN(base, ensure_vanilla_base(run, version_id));
  TRY_ASSIGN(version, load_local_version_json(base.versionJsonPath));
  TRY_ASSIGN(index, load_local_asset_index(base.assetsIndexPath));
  TRY_ASSIGN(library_jobs, resolve_vanilla_libraries(setup.layout.libraries, version.libraries,
                                                     LibrarySource{setup.sources.libraries_base, setup.host}));
  TRY_ASSIGN(asset_objects, list_asset_objects(setup.layout, index, setup.sources.assets_base, setup.host));
  TRY_ASSIGN(libraries, join_vanilla_tasks(std::move(library_jobs), setup.limits.libraries, run.transfer));
  TRY_ASSIGN(assets, join_asset_object_tasks(asset_objects, setup.limits.assets, run.transfer));
  if (setup.files_in_place) {
    TRY(setup.files_in_place());
  }
  TRY(make_run_durable(*run.transfer.renamed, held));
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
