#pragma once
// The folders of the game that the launcher reads, fills and clears (the game
// folder, `mods`, `user-mods`, `resourcepacks`) must be real folders inside
// the data folder. A link in their place would take the launcher's deletions
// and copies to wherever it leads, so every operation on them looks at the
// folders themselves, without following a link, before it touches anything.

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "errors/minecraft_error.hpp"

namespace quorvane::minecraft {

enum class LocalFolderKind { missing, folder, link, other };

// What stands at `folder` itself: a link there is reported, never followed.
std::expected<LocalFolderKind, std::error_code> local_folder_kind(const std::filesystem::path& folder);

// Each of `folders`, in order, that is a link fails with `instanceStateInvalid`
// naming it. A missing folder passes (the operation creates it), and so does
// anything else: the operation's own checks speak about a file in the place
// of a folder.
MinecraftResult<void> refuse_linked_folders(std::initializer_list<std::filesystem::path> folders);

}  // namespace quorvane::minecraft
