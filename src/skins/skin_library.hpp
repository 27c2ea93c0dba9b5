#pragma once
// The skin library: the PNG files of the skins folder and their index,
// skins.json. Every operation reads the index afresh, drops what no longer
// holds (a missing file, one outside the folder, one that fails the checks)
// and writes it back only when that changed something, so the index never
// names a file the page could not show.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"

namespace quorvane::skins {

using documents::SavedMinecraftSkin;
using documents::SkinLibraryIndex;

// The library as the page sees it.
struct SkinLibrarySummary {
  std::filesystem::path skinsDir;
  std::optional<std::string> activeSkinId;
  std::vector<SavedMinecraftSkin> skins;
  friend bool operator==(const SkinLibrarySummary&, const SkinLibrarySummary&) = default;
};

// skins.json as it was found: the index (empty when the file is missing or
// unreadable), the text it was read from, and whether that text was there
// but unreadable (so that it is kept aside before being replaced).
struct StoredSkinIndex {
  SkinLibraryIndex index;
  std::optional<std::string> text;
  bool unreadable = false;
};

// Milliseconds since 1970 by the given clock; 0 before 1970.
std::uint64_t unix_millis(const Clock& clock);

// Never fails: a missing, non-UTF-8 or unparsable file yields the empty index.
StoredSkinIndex read_skin_library_index(const std::filesystem::path& index_file);

// Writes `index` (version 1, the file form) unless the stored text already
// says exactly that. An unreadable index is first renamed to
// "skins.json.bak-{ms}" beside it, so a hand-edited file is never lost.
std::expected<void, std::string> write_skin_library_index(const storage::LauncherPaths& paths,
                                                          const StoredSkinIndex& stored, SkinLibraryIndex index,
                                                          const Clock& clock);

// The repairing load: keeps the valid entries, adopts the PNG files of the
// folder when none is left, sorts, drops an active id that names no entry.
std::expected<SkinLibrarySummary, std::string> load_skin_library(const storage::LauncherPaths& paths,
                                                                 const Clock& clock);

// The listed skin with that id (after the repairing load).
std::expected<SavedMinecraftSkin, std::string> find_saved_skin(const storage::LauncherPaths& paths,
                                                               std::string_view id, const Clock& clock);

// Marks the skin as the one on the profile; answers the library after the load.
std::expected<SkinLibrarySummary, std::string> set_active_library_skin(const storage::LauncherPaths& paths,
                                                                       std::string_view id, const Clock& clock);

}  // namespace quorvane::skins

namespace quorvane::json {

template <>
struct Record<skins::SkinLibrarySummary> {
  using T = skins::SkinLibrarySummary;
  static constexpr std::string_view name = "SkinLibrarySummary";
  static constexpr auto fields = std::tuple{
      field("skinsDir", &T::skinsDir),
      field("activeSkinId", &T::activeSkinId, Presence::Default),
      field("skins", &T::skins),
  };
};

}  // namespace quorvane::json
