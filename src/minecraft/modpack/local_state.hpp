#pragma once
// The folder `mods` compared with the modpack manifest: which official files
// are missing, which are there but wrong, and which local files do not belong
// to the modpack. The walk of the folder never follows a link and never
// leaves its file system: a link is itself a local file (an extra unless it
// bears an official name, and then never the official file), and a folder
// that is another mount is not the modpack's, so nothing the synchronisation
// removes lies outside `mods`.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/modpack/manifest.hpp"

namespace quorvane::minecraft {

struct LocalModFile {
  std::string relativePath;  // "mods/…" as found on disk, shown as UTF-8
  std::filesystem::path fullPath;
  bool link = false;  // a link in the folder, which nothing here follows
};

// Local files by key (the key of their exact on-disk path under the host
// profile).
using LocalModFileMap = std::map<std::string, LocalModFile, std::less<>>;

// Every file below `mods_dir`, links included as files of their own. A
// missing `mods_dir` gives an empty map; a folder that cannot be read fails
// with `modpackDirectoryScanFailed`. Download part files younger than a day
// are left out: they belong to a download still running.
MinecraftResult<LocalModFileMap> list_local_mod_files(const std::filesystem::path& mods_dir,
                                                      const platform::HostPlatform& host);

// The relative paths of the entries whose key is not official, in map order.
std::vector<std::string> collect_extra_mod_files(const LocalModFileMap& files,
                                                 const ResolvedModpackManifest& manifest);

// The entries whose key is not in `official_keys`, in map order.
std::vector<LocalModFile> collect_mod_files_to_remove(const LocalModFileMap& files,
                                                      const OfficialKeySet& official_keys);

// A manifest file whose way leads through a folder below `mods` that is
// another file system (a bind, overlay or FUSE mount) would be written there
// by the synchronisation and never found by the walk, which does not enter
// such a folder: the state check and the synchronisation both refuse it with
// `instanceStateInvalid` naming the folder, before either writes anything.
// Taking the mount as the modpack's instead would have the synchronisation
// remove whatever else it holds. A link on the way ends the look there: it is
// an extra, which the synchronisation removes before it makes a real folder
// in its place.
MinecraftResult<void> refuse_mounted_folders_on_the_way(const std::filesystem::path& mods_dir,
                                                        const ResolvedModpackManifest& manifest);

// The lower-case hexadecimal SHA-256 of a file.
std::expected<std::string, std::error_code> hash_modpack_file(const std::filesystem::path& path);

// The state of `mods` against the manifest. Personal mods' copies are never
// reported; files of the expected size are hashed, several at once.
MinecraftResult<documents::ModpackState> scan_mods_directory(const storage::LauncherPaths& paths,
                                                             const ResolvedModpackManifest& manifest,
                                                             const platform::HostPlatform& host);

}  // namespace quorvane::minecraft
