/*
 * Keeps skins.json and the PNG files of the skins folder in step. The repairing load is the
 * centre: it filters the index against the disk, falls back to the folder's own files, sorts, and
 * stores the result. Looking up a skin starts with that load, and marking one active ends with it.
 * What the read returns has to be passed on to the write, which uses it to tell whether anything
 * changed and whether the old file must be set aside first.
 */
#include "skins/skin_library.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "result/try.hpp"
#include "skins/skin_files.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::skins {
namespace {

namespace fs = std::filesystem;

std::expected<void, std::string> create_skins_dir(const storage::LauncherPaths& paths) {
  TRY(storage::create_folder_chain(paths.skinsDir), [](const std::error_code& error) {
    return fmt::format("Impossible de creer la bibliotheque locale de skins: {}", storage::io_error_text(error));
  });
  return {};
}

std::uint64_t millis_since_1970(std::chrono::system_clock::time_point at) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // A negative count cast to unsigned would become a huge number and put the skin at the top of
  // the list.
  return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

// A regular file itself: a link is never listed, whatever it points to, since
// the page could not show what lies outside the folder.
bool is_plain_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The checks run from cheap to costly, and the last one reads the whole file. The link test has to
// be separate, because validate_skin_source_file follows links.
bool is_valid_entry(const storage::LauncherPaths& paths, const SavedMinecraftSkin& skin) {
  return validate_local_skin_id(skin.id) && is_inside_skins_dir(paths.skinsDir, skin.filePath) &&
         is_plain_regular_file(skin.filePath) && validate_skin_source_file(skin.filePath);
}

// The PNG files of the folder as classic skins, for an index that lists none.
std::expected<std::vector<SavedMinecraftSkin>, std::string> adopt_folder_files(const storage::LauncherPaths& paths,
                                                                               const Clock& clock) {
  TRY(create_skins_dir(paths));
  std::error_code ec;
  fs::directory_iterator entries(paths.skinsDir, ec);
  if (ec) {
    return std::unexpected(
        fmt::format("Impossible de lire la bibliotheque locale de skins: {}", storage::io_error_text(ec)));
  }
  std::vector<SavedMinecraftSkin> adopted;
  std::set<std::string> ids;
  // An error part-way ends the walk, and the files adopted so far are still returned.
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *entries;
    const fs::path& path = entry.path();
    if (!has_png_extension(path) || !is_inside_skins_dir(paths.skinsDir, path) || !is_plain_regular_file(path) ||
        !validate_skin_source_file(path)) {
      continue;
    }
    const std::string stem = path.stem().native();
    const bool stem_is_text = !stem.empty() && json::is_valid_utf8(stem);
    // "steve.png" gets the id "steve". A stem that is no valid id, such as "a..b", gets one made
    // from the clock.
    std::string id = stem_is_text && validate_local_skin_id(stem) ? stem : fmt::format("skin-{}", unix_millis(clock));
    // "a.png" and "a.PNG" share the stem "a". If one file is already adopted, the second gets
    // "skin-{ms}-1", where the count tells apart ids made in the same millisecond.
    if (ids.contains(id)) id = fmt::format("skin-{}-{}", unix_millis(clock), adopted.size());
    ids.insert(id);

    std::error_code time_ec;
    const auto written = entry.last_write_time(time_ec);
    std::uint64_t added_at = 0;
    // A write time that is missing or lies before 1970 is replaced by the current time. Going
    // through millis_since_1970 it would become 0 and sort last.
    const auto system_time = std::chrono::file_clock::to_sys(written);
    if (!time_ec && system_time.time_since_epoch().count() >= 0) {
      added_at = millis_since_1970(system_time);
    } else {
      added_at = unix_millis(clock);
    }
    adopted.push_back(SavedMinecraftSkin{
        std::move(id), stem_is_text ? default_skin_name(stem) : std::string(kDefaultSkinName), path,
        documents::MinecraftSkinVariant::Classic, added_at});
  }
  return adopted;
}

// Newest first, then by name. The cast puts "é", which starts with 0xC3, after "z", which is 0x7A;
// as signed chars it would come before. Full ties keep their order, so a repeated load does not
// shuffle them and rewrite the index.
void sort_library(std::vector<SavedMinecraftSkin>& skins) {
  std::ranges::stable_sort(skins, [](const SavedMinecraftSkin& a, const SavedMinecraftSkin& b) {
    if (a.addedAt != b.addedAt) return a.addedAt > b.addedAt;
    // Byte order: compare as unsigned bytes.
    return std::ranges::lexicographical_compare(a.name, b.name, [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
}

// Keeps an unreadable index beside the folder before it is replaced.
std::expected<void, std::string> keep_unreadable_index(const storage::LauncherPaths& paths, const Clock& clock) {
  const std::string base = fmt::format("skins.json.bak-{}", unix_millis(clock));
  fs::path backup = paths.skinsDir / base;
  // Tries the base name, then "-1", "-2" and so on, because the rename would replace an earlier
  // backup. The link test also catches a link whose target is gone.
  for (int n = 1; storage::path_exists(backup) || fs::is_symlink(backup); ++n) {
    backup = paths.skinsDir / fmt::format("{}-{}", base, n);
  }
  if (auto moved = platform::rename_replacing(paths.skinsIndexFile, backup); !moved) {
    // The index vanished after it was read, so there is nothing left to keep and the write can go
    // on.
    if (moved.error() == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(
        fmt::format("Impossible d'ecrire l'index local des skins: {}", storage::io_error_text(moved.error())));
  }
  return {};
}

}  // namespace

std::uint64_t unix_millis(const Clock& clock) { return millis_since_1970(clock()); }

StoredSkinIndex read_skin_library_index(const fs::path& index_file) {
  StoredSkinIndex stored;
  stored.index.version = 1;
  auto bytes = platform::read_whole_file(index_file);
  if (!bytes) {
    // A missing file is the normal first start and needs no backup; another read failure marks the
    // index as unreadable.
    stored.unreadable = bytes.error() != std::errc::no_such_file_or_directory;
    return stored;
  }
  auto index = json::read_json_record<SkinLibraryIndex>(std::string_view(*bytes), true);
  if (index) {
    stored.index = std::move(*index);
  } else {
    stored.unreadable = true;
  }
  // Moved only now, because the parser was given a view of these bytes.
  stored.text = std::move(*bytes);
  return stored;
}

// `stored` must come from a read of this same index file, or the comparison and the backup would
// rest on the wrong text.
std::expected<void, std::string> write_skin_library_index(const storage::LauncherPaths& paths,
                                                          const StoredSkinIndex& stored, SkinLibraryIndex index,
                                                          const Clock& clock) {
  index.version = 1;
  TRY_ASSIGN(text, json::write_json_pretty(index), [](const json::JsonError& error) {
    return fmt::format("Impossible de preparer l'index local des skins: {}", error.display());
  });
  // A missing file has no stored text, which never equals the new one, so the index is then
  // created.
  if (!stored.unreadable && stored.text == text) return {};
  if (stored.unreadable) {
    // The old file is moved away before the new one is written. If that fails, nothing is written
    // and the unreadable index stays in place.
    if (auto kept = keep_unreadable_index(paths, clock); !kept) return kept;
  }
  TRY(storage::write_file_atomically(paths.skinsIndexFile, text), [](const std::error_code& error) {
    return fmt::format("Impossible d'ecrire l'index local des skins: {}", storage::io_error_text(error));
  });
  return {};
}

std::expected<SkinLibrarySummary, std::string> load_skin_library(const storage::LauncherPaths& paths,
                                                                 const Clock& clock) {
  TRY(create_skins_dir(paths));
  const StoredSkinIndex stored = read_skin_library_index(paths.skinsIndexFile);

  std::vector<SavedMinecraftSkin> kept;
  for (const SavedMinecraftSkin& skin : stored.index.skins) {
    if (is_valid_entry(paths, skin)) kept.push_back(skin);
  }
  // This also applies when the index did list skins but none of them passed.
  if (kept.empty()) {
    TRY_ASSIGN(adopted, adopt_folder_files(paths, clock));
    kept = std::move(adopted);
  }
  sort_library(kept);

  std::optional<std::string> active = stored.index.activeSkinId;
  if (active && std::ranges::none_of(kept, [&](const SavedMinecraftSkin& s) { return s.id == *active; })) {
    active.reset();
  }

  // Copies go into the index because the summary below takes the originals.
  SkinLibraryIndex repaired{1, active, kept};
  TRY(write_skin_library_index(paths, stored, std::move(repaired), clock));
  return SkinLibrarySummary{paths.skinsDir, std::move(active), std::move(kept)};
}

std::expected<SavedMinecraftSkin, std::string> find_saved_skin(const storage::LauncherPaths& paths,
                                                               std::string_view id, const Clock& clock) {
  // A malformed id is refused before the folder or the index is touched.
  TRY(validate_local_skin_id(id));
  TRY_ASSIGN(library, load_skin_library(paths, clock));
  for (SavedMinecraftSkin& skin : library.skins) {
    if (skin.id == id) return std::move(skin);
  }
  return std::unexpected(std::string(kSkinGoneText));
}

std::expected<SkinLibrarySummary, std::string> set_active_library_skin(const storage::LauncherPaths& paths,
                                                                       std::string_view id, const Clock& clock) {
  TRY(validate_local_skin_id(id));
  const StoredSkinIndex stored = read_skin_library_index(paths.skinsIndexFile);
  // The id is looked up in the index as stored, so an adopted skin can be marked only after a load
  // has written it there. The load at the end clears the mark again if the entry no longer passes
  // its checks.
  if (std::ranges::none_of(stored.index.skins, [&](const SavedMinecraftSkin& s) { return s.id == id; })) {
    return std::unexpected(std::string(kSkinGoneText));
  }
  SkinLibraryIndex index = stored.index;
  index.activeSkinId = std::string(id);
  TRY(write_skin_library_index(paths, stored, std::move(index), clock));
  return load_skin_library(paths, clock);
}

}  // namespace quorvane::skins
