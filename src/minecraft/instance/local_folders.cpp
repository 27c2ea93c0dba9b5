/*
 * Classifies what stands at a path without following links, and uses that to stop an operation
 * whose folders include a link.
 */
#include "minecraft/instance/local_folders.hpp"

#include <fmt/format.h>

#include "errors/minecraft_error_messages.hpp"
#include "platform/file_entries.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

std::expected<LocalFolderKind, std::error_code> local_folder_kind(const fs::path& folder) {
  auto status = platform::entry_status(folder);
  if (!status) {
    // A parent that is a file leaves nothing there either.
    if (status.error() == std::errc::no_such_file_or_directory || status.error() == std::errc::not_a_directory) {
      return LocalFolderKind::missing;
    }
    return std::unexpected(status.error());
  }
  // A regular file lands in the default case and counts as other, which is a value and not an
  // error.
  switch (status->type) {
    case platform::EntryType::folder:
      return LocalFolderKind::folder;
    case platform::EntryType::link:
      return LocalFolderKind::link;
    default:
      return LocalFolderKind::other;
  }
}

MinecraftResult<void> refuse_linked_folders(std::initializer_list<fs::path> folders) {
  for (const fs::path& folder : folders) {
    // The result may hold an error instead of a kind, and that compares unequal to link. A path
    // that cannot be looked at therefore passes here, and only a confirmed link is refused.
    if (local_folder_kind(folder) != LocalFolderKind::link) continue;
    return std::unexpected(instance_state_invalid_error(
        fmt::format("Le dossier '{}' est un lien symbolique: le launcher refuse de travailler a travers un lien.",
                    storage::display_path(folder)),
        folder, "Remplacez ce lien par un vrai dossier, puis relancez l'operation."));
  }
  return {};
}

}  // namespace quorvane::minecraft
