#pragma once
// Everything a version needs besides its base: the library and native
// archives, then the asset objects, each list through a bounded pool of
// per-file tasks. The first failure stops every running transfer, starts
// nothing more and is the run's result; the asset pool never starts after a
// library failure, and the cache is saved only when everything succeeded.

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "concurrency/pool_counts.hpp"
#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/vanilla/vanilla_base.hpp"

namespace quorvane::minecraft {

using concurrency::PoolCounts;

// Runs `sync_vanilla_file` for every job, at most `limit` at once, starting
// them in list order. A file kept on a look alone (its length and cache
// entry, or no expected SHA-1) is settled before the pool starts, on the
// calling thread, with the same line and count.
MinecraftResult<PoolCounts> join_vanilla_tasks(std::vector<VanillaFileJob> jobs, std::size_t limit,
                                               const VanillaTransfer& transfer);
// The same for the asset list, each object's job written out only when its
// file needs more than a look.
MinecraftResult<PoolCounts> join_asset_object_tasks(const AssetObjectList& list, std::size_t limit,
                                                    const VanillaTransfer& transfer);

// The two pools' limits; by default from the processor count.
struct VanillaPoolLimits {
  std::size_t libraries = vanilla_library_concurrency();
  std::size_t assets = asset_object_concurrency();
};

// Where one dependencies run reads and writes, and how.
struct VanillaInstallSetup {
  documents::DirectoryLayout layout;
  VanillaSources sources;
  platform::HostPlatform host;
  net::HttpClientFactory http;  // builds the run's one client
  VanillaPoolLimits limits;
  // Test seam: called once every file is in place, before the run makes them
  // durable and saves the cache; an error ends the run there, as a run cut
  // off at that moment would.
  std::function<MinecraftResult<void>()> files_in_place;
};

// The base, then the libraries pool, then the assets pool, then the cache
// save. Builds its own client and loads its own cache.
MinecraftResult<documents::VanillaDependenciesResult> sync_vanilla_assets(const VanillaInstallSetup& setup,
                                                                          std::string_view version_id);

}  // namespace quorvane::minecraft
