#pragma once
// The vanilla base of a version: its version JSON, client jar and asset index,
// present and equal to the official metadata. The official version manifest
// is always fetched; the three files are then checked or downloaded one after
// the other by the per-file task.

#include <string>
#include <string_view>

#include "documents/command_replies.hpp"
#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/vanilla/vanilla_file_task.hpp"
#include "platform/host_platform.hpp"
#include "settings/settings.hpp"

namespace quorvane::minecraft {

inline constexpr std::string_view kVersionManifestPath = "/mc/game/version_manifest_v2.json";
inline constexpr std::string_view kVersionManifestFileName = "version_manifest_v2.json";

// Where the official files come from.
struct VanillaSources {
  std::string version_manifest_url;  // origin + kVersionManifestPath
  std::string libraries_base;        // default libraries repository
  std::string assets_base;           // asset object store
};

VanillaSources vanilla_sources(const settings::Settings& settings);

// What one installation run shares with every step: where the files go, where
// they come from, how this host reads rules and paths, the client, the cache.
struct VanillaRun {
  documents::DirectoryLayout layout;
  VanillaSources sources;
  platform::HostPlatform host;
  VanillaTransfer transfer;
};

// Makes the three base files of `version_id` present and valid. Neither loads
// nor saves the cache: the caller does.
MinecraftResult<documents::VanillaBaseInstallResult> ensure_vanilla_base(const VanillaRun& run,
                                                                         std::string_view version_id);

}  // namespace quorvane::minecraft
