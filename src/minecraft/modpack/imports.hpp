#pragma once
// The player adds content of their own: personal mods go to `user-mods` (the
// injection copies them into `mods` later), a resource pack straight into
// `resourcepacks`. A file already there under the same name is replaced only
// once the new copy is whole; a selected file that is itself the target is
// left as it is.

#include <filesystem>
#include <vector>

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::minecraft {

MinecraftResult<documents::UserModsImportResult> import_main_instance_user_mods(
    const Services& services, std::vector<std::filesystem::path> source_paths);

MinecraftResult<documents::ResourcePackImportResult> add_custom_resource_pack(const Services& services,
                                                                              std::filesystem::path source_path);

}  // namespace quorvane::minecraft
