#pragma once
// The four library commands of the page. Each resolves the data folder, does
// its one change and answers the library as the repairing load leaves it.

#include <expected>
#include <string>

#include "documents/command_arguments.hpp"
#include "services/services.hpp"
#include "skins/skin_library.hpp"

namespace quorvane::skins {

std::expected<SkinLibrarySummary, std::string> list_minecraft_skins(const Services& services);

// Copies the chosen PNG into the skins folder under a new id. The name is
// checked before anything is copied, so a refused name leaves no file behind.
std::expected<SkinLibrarySummary, std::string> import_minecraft_skin_to_library(
    const Services& services, const documents::MinecraftSkinImportPayload& payload);

std::expected<SkinLibrarySummary, std::string> rename_minecraft_skin(
    const Services& services, const documents::MinecraftSkinRenamePayload& payload);

// Removes the entry and its file. Only a regular file (or a link itself) is
// ever deleted, never a folder, and only directly inside the skins folder.
std::expected<SkinLibrarySummary, std::string> delete_minecraft_skin(
    const Services& services, const documents::MinecraftSkinDeletePayload& payload);

}  // namespace quorvane::skins
