#pragma once
// The synchronisation of the modpack: `mods` made equal to the server's
// manifest. The personal mods' copies are taken out, every official file is
// checked or downloaded by a bounded pool, every other local file of `mods`
// is removed once all downloads have ended, a fresh scan proves the folder
// conforms, and the personal mods are put back.

#include <filesystem>
#include <optional>

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/modpack/modpack_concurrency.hpp"
#include "services/services.hpp"
#include "storage/config_files.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

// The command body: the preparing stage reported, the game-side work lock (refused
// while the game runs), the main instance, then the synchronisation.
MinecraftResult<documents::ModpackSyncResult> sync_main_instance_modpack(const Services& services);

// The synchronisation itself, for an instance already loaded and checked by
// the caller, who holds the game-side work lock (the command above, the
// reset). `processors` sets the size of the download pool.
MinecraftResult<documents::ModpackSyncResult> synchronize_modpack_files(
    const Services& services, const storage::LauncherPaths& paths, const storage::InstanceConfig& instance,
    std::optional<unsigned> processors = reported_processor_count());

// Removes `start` and then each parent while it is empty, stopping at `mods_dir`
// (never removed) or at a folder outside it.
MinecraftResult<void> prune_empty_mod_directories(const std::optional<std::filesystem::path>& start,
                                                  const std::filesystem::path& mods_dir);

}  // namespace quorvane::minecraft
