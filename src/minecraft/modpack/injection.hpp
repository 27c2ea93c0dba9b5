#pragma once
// The player's own mods live in `user-mods`; the game loads only `mods`, which
// belongs to the modpack. The injection copies each personal mod into `mods`
// without ever replacing a file there; the ejection removes those copies
// before the modpack is compared or synchronised.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "errors/minecraft_error.hpp"
#include "minecraft/modpack/mod_paths.hpp"
#include "platform/host_platform.hpp"
#include "storage/layout.hpp"

namespace quorvane::minecraft {

struct UserModFile {
  std::filesystem::path path;  // in `user-mods`
  std::string name;
};

// The ".jar" files (any case of the extension) directly in `user_mods_dir`,
// links followed, sorted by name in byte order. A name breaking the name
// rules fails the whole listing.
MinecraftResult<std::vector<UserModFile>> list_user_mods(const std::filesystem::path& user_mods_dir,
                                                         const platform::HostPlatform& host);

// The folders the personal mods move between (the game folder, `user-mods`,
// `mods`), refused with `instanceStateInvalid` when one is a link: the
// injection, and so the launch, works through none of them.
MinecraftResult<void> refuse_linked_mod_folders(const storage::LauncherPaths& paths);

// "mods/{name}" under the host profile's key rule.
std::string user_mod_key(std::string_view name, const platform::HostPlatform& host);

// The keys of the personal mods that do not bear an official name. Creates
// `user-mods` when it is missing.
MinecraftResult<OfficialKeySet> collect_user_mod_keys(const storage::LauncherPaths& paths,
                                                      const OfficialKeySet& official_keys,
                                                      const platform::HostPlatform& host);

// Deletes the regular file `mods/{name}` of every personal mod that does not
// bear an official name, then records that nothing is injected. Answers the
// number of files deleted.
MinecraftResult<std::size_t> eject_injected_user_mods(const storage::LauncherPaths& paths,
                                                      const OfficialKeySet& official_keys,
                                                      const platform::HostPlatform& host);

// Ejects, then copies every personal mod into `mods`, each target created
// exclusively; records and answers the injected names in byte order.
MinecraftResult<std::vector<std::string>> inject_user_mods(const storage::LauncherPaths& paths,
                                                           const OfficialKeySet& official_keys,
                                                           const platform::HostPlatform& host);

}  // namespace quorvane::minecraft
