/*
 * Compares the mods folder with the manifest and reports what is missing, outdated or extra. The
 * scan refuses folders it must not work in, collects the personal mods' keys, walks the folder
 * into a map by key, drops the personal copies, then checks each manifest file by size and, where
 * that fits, by digest. Every manifest file has a verdict that these stages fill in, and the
 * verdicts become the sorted lists and the overall status.
 */
#include "minecraft/modpack/local_state.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "concurrency/job_runner.hpp"
#include "documents/unicode_text.hpp"
#include "download/file_digest.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/local_folders.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/modpack/modpack_concurrency.hpp"
#include "platform/file_entries.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

using platform::EntryType;

// ".{name}.part-{pid}-{nanos}": the sibling a download writes into; its
// writer's process id, none for any other name.
std::optional<std::uint32_t> download_part_writer(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  // For ".foo.jar.part-4242-1700" the marker is at 8, the rest is "4242-1700", the dash is at 4
  // and the writer is 4242. Searching from the end copes with a file name that itself contains
  // ".part-"; a marker at 0 means there is no file name before it.
  const std::size_t marker = name.rfind(".part-");
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const std::string_view rest = name.substr(marker + 6);
  const std::size_t dash = rest.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
    return std::nullopt;
  }
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  // The text is known to be digits by now, so the failure left is a number too large for 32 bits,
  // such as 4294967296.
  if (ec != std::errc{}) return std::nullopt;
  return pid;
}

// A part file younger than the stale age whose writer still runs belongs to a
// download that may still go on (a synchronisation while the state is
// checked); older ones, and those of a launcher that was killed, are leftovers.
bool is_running_download_part(std::string_view name, const platform::EntryStatus& status,
                              std::chrono::system_clock::time_point now) {
  const auto writer = download_part_writer(name);
  // The age limit comes before the process check because process ids are reused: an old leftover
  // must not be kept just because another process now has its writer's id. A modification time in
  // the future counts as young.
  if (!writer || now - status.modified >= storage::kStaleTempFileAge) return false;
  return *writer == platform::current_process_id() || platform::process_exists(*writer);
}

// A folder still to be walked. Both forms of its path are carried along because keys need the
// exact bytes, while the lossy UTF-8 text can make two different names look the same.
struct PendingFolder {
  fs::path folder;
  std::string raw_relative;    // "mods/…" with the names' own bytes
  std::string shown_relative;  // the same as UTF-8 text
};

// One manifest file as the scan found it.
struct FileCheck {
  // missing is the starting value, so a file the walk did not find needs no further step. toHash
  // is temporary: the digest loop of the scan turns it into upToDate, outdated or failed. Only
  // failed comes with an error.
  enum class Verdict { missing, outdated, upToDate, toHash, failed };
  Verdict verdict = Verdict::missing;
  fs::path fullPath;
  std::optional<MinecraftErrorPayload> error;
};

MinecraftErrorPayload unreadable_file(const fs::path& path, const std::error_code& error) {
  return modpack_file_validation_error(path, storage::io_error_text(error));
}

// The digests of the files, several at once; each result in the file's place.
std::vector<std::expected<std::string, std::error_code>> hash_files(const std::vector<fs::path>& files) {
  // Sized in full up front, so each job writes its own element and the vector never reallocates
  // under the running jobs; no lock is needed.
  std::vector<std::expected<std::string, std::error_code>> digests(
      files.size(), std::unexpected(std::make_error_code(std::errc::operation_canceled)));
  std::vector<concurrency::Job<std::monostate>> jobs;
  jobs.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the two vectors are
    // captured by reference and must outlive the jobs. The job reports success even when hashing
    // failed, as the error is kept in digests[i].
    jobs.emplace_back([&, i](std::stop_token) -> std::expected<void, std::monostate> {
      digests[i] = hash_modpack_file(files[i]);
      return {};
    });
  }
  concurrency::JobRunOptions options;
  options.limit = modpack_concurrency(reported_processor_count(), files.size());
  options.policy = concurrency::StopPolicy::LetRunningFinish;
  // A job that could not run leaves its "cancelled" result in place.
  (void)concurrency::run_jobs(std::move(jobs), options, [](const concurrency::AbnormalEnd&) { return std::monostate{}; });
  return digests;
}

}  // namespace

MinecraftResult<LocalModFileMap> list_local_mod_files(const fs::path& mods_dir, const platform::HostPlatform& host) {
  LocalModFileMap files;
  auto root = platform::followed_entry_status(mods_dir);
  if (!root) return files;
  const auto now = std::chrono::system_clock::now();
  // Folders are never reached through a link, so each is seen once; the set
  // also ends a walk through folders mounted into themselves.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen{{root->device, root->inode}};
  // Both paths start with the mods prefix, so the keys built from them have the same form as those
  // of manifest paths.
  std::vector<PendingFolder> pending{{mods_dir, std::string(kModsPrefix), std::string(kModsPrefix)}};
  while (!pending.empty()) {
    // Moved out before its subfolders are pushed, since a push may reallocate the vector and leave
    // a reference to its last element dangling.
    PendingFolder current = std::move(pending.back());
    pending.pop_back();
    // No folder of the walk is reached through a link, `mods` itself included.
    TRY_ASSIGN(entries, platform::list_folder(current.folder, false), [&](const std::error_code& error) {
      return modpack_directory_scan_error(current.folder, storage::io_error_text(error));
    });
    for (platform::FolderEntry& entry : entries) {
      // An entry that came without a status is passed over and does not fail the walk.
      if (!entry.status) continue;
      const platform::EntryStatus& status = *entry.status;
      std::string raw = current.raw_relative + entry.name;
      std::string shown = current.shown_relative + storage::lossy_utf8(entry.name);
      fs::path full = current.folder / entry.name;
      switch (status.type) {
        case EntryType::folder:
          // Another file system mounted below `mods` is not the modpack's.
          if (status.device != root->device || !seen.insert({status.device, status.inode}).second) break;
          // The slash is added for the children: folder "lib" in "mods/" is pushed as "mods/lib/",
          // so a.jar inside it becomes "mods/lib/a.jar".
          pending.push_back({std::move(full), raw + '/', shown + '/'});
          break;
        case EntryType::regularFile:
          if (is_running_download_part(entry.name, status, now)) break;
          // When two paths give the same key, the one visited later takes the place of the
          // earlier.
          files.insert_or_assign(modpack_key(raw, host), LocalModFile{std::move(shown), std::move(full), false});
          break;
        case EntryType::link:
          // A link to a folder is also recorded here as a single entry, and nothing behind it is
          // listed.
          files.insert_or_assign(modpack_key(raw, host), LocalModFile{std::move(shown), std::move(full), true});
          break;
        case EntryType::other:
          break;
      }
    }
  }
  return files;
}

std::vector<std::string> collect_extra_mod_files(const LocalModFileMap& files, const ResolvedModpackManifest& manifest) {
  std::vector<std::string> extras;
  for (const auto& [key, file] : files) {
    if (!manifest.officialKeys.contains(key)) extras.push_back(file.relativePath);
  }
  return extras;
}

// Answers whole entries, not just the shown paths, because the shown text may be lossy and then
// would not lead back to the file; fullPath does.
std::vector<LocalModFile> collect_mod_files_to_remove(const LocalModFileMap& files,
                                                      const OfficialKeySet& official_keys) {
  std::vector<LocalModFile> selected;
  for (const auto& [key, file] : files) {
    if (!official_keys.contains(key)) selected.push_back(file);
  }
  return selected;
}

MinecraftResult<void> refuse_mounted_folders_on_the_way(const fs::path& mods_dir,
                                                        const ResolvedModpackManifest& manifest) {
  // Without `mods` every folder on the way is made there, on its file system.
  auto root = platform::followed_entry_status(mods_dir);
  if (!root) return {};
  std::set<fs::path> plain_folders;
  for (const ResolvedModpackFile& file : manifest.files) {
    fs::path folder = mods_dir;
    // Relies on each manifest path starting with the mods prefix. For "mods/a/b/c.jar" the rest is
    // "a/b/c.jar": the loop looks at mods/a, then mods/a/b, and stops at c.jar, which has no slash
    // after it.
    std::string_view rest = std::string_view(file.relativePath).substr(kModsPrefix.size());
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
      folder /= rest.substr(0, slash);
      rest.remove_prefix(slash + 1);
      // Cleared for an earlier file already. The prefix was removed above, so the loop still moves
      // on to the next level.
      if (plain_folders.contains(folder)) continue;
      // Missing (made on the way), a link (an extra, removed first) or no
      // folder at all: nothing below it is there to look at.
      auto status = platform::entry_status(folder);
      // Ends the look for this file only; the other manifest files are still checked.
      if (!status || status->type != EntryType::folder) break;
      if (status->device != root->device) {
        return std::unexpected(instance_state_invalid_error(
            fmt::format("Le dossier '{}' est un autre systeme de fichiers monte dans mods: le launcher refuse d'y "
                        "placer les fichiers du modpack.",
                        storage::display_path(folder)),
            folder,
            fmt::format("Le modpack doit y placer '{}'. Demontez ce dossier, puis relancez l'operation.",
                        file.relativePath)));
      }
      plain_folders.insert(folder);
    }
  }
  return {};
}

std::expected<std::string, std::error_code> hash_modpack_file(const fs::path& path) {
  return download::hash_file_hex(path, download::ChecksumAlgorithm::Sha256);
}

MinecraftResult<documents::ModpackState> scan_mods_directory(const storage::LauncherPaths& paths,
                                                             const ResolvedModpackManifest& manifest,
                                                             const platform::HostPlatform& host) {
  TRY(refuse_linked_folders({paths.gameDir, paths.modsDir, paths.userModsDir}));
  TRY(refuse_mounted_folders_on_the_way(paths.modsDir, manifest));
  // Creates user-mods when it is missing, so both refusals above have to come first.
  TRY_ASSIGN(user_mod_keys, collect_user_mod_keys(paths, manifest.officialKeys, host));
  TRY_ASSIGN(local, list_local_mod_files(paths.modsDir, host));
  // Without this the injected copies would be reported as extras. A personal mod with an official
  // name is not among these keys, so the file in mods under that name is still compared with the
  // manifest.
  std::erase_if(local, [&](const auto& item) { return user_mod_keys.contains(item.first); });

  // Sizes first, so only files of the expected size are read.
  std::vector<FileCheck> checks(manifest.files.size());
  // to_hash[k] and hashed_index[k] describe the same file. If only files 1 and 3 of the manifest
  // have the right size, hashed_index is {1, 3} and digests[0] belongs to checks[1].
  std::vector<fs::path> to_hash;
  std::vector<std::size_t> hashed_index;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const ResolvedModpackFile& file = manifest.files[i];
    FileCheck& check = checks[i];
    auto found = local.find(modpack_key(file.relativePath, host));
    if (found == local.end()) continue;  // missing
    check.fullPath = found->second.fullPath;
    // Read again without following links. A file that vanished since the walk therefore gives an
    // error here and is not counted as missing.
    auto status = platform::entry_status(check.fullPath);
    if (!status) {
      check.verdict = FileCheck::Verdict::failed;
      check.error = unreadable_file(check.fullPath, status.error());
    } else if (status->type != EntryType::regularFile || status->size != file.size) {
      // A link is never the official file, whatever it leads to.
      check.verdict = FileCheck::Verdict::outdated;
    } else {
      check.verdict = FileCheck::Verdict::toHash;
      to_hash.push_back(check.fullPath);
      hashed_index.push_back(i);
    }
  }
  auto digests = hash_files(to_hash);
  for (std::size_t k = 0; k < hashed_index.size(); ++k) {
    FileCheck& check = checks[hashed_index[k]];
    const ResolvedModpackFile& file = manifest.files[hashed_index[k]];
    // A job that never ran lands here too, with its "cancelled" error, so an unhashed file cannot
    // pass as up to date.
    if (!digests[k]) {
      check.verdict = FileCheck::Verdict::failed;
      check.error = unreadable_file(check.fullPath, digests[k].error());
    } else {
      // The computed digest is lower case, while the manifest may write its own in upper case.
      check.verdict = documents::equals_ignoring_ascii_case(*digests[k], file.sha256) ? FileCheck::Verdict::upToDate
                                                              : FileCheck::Verdict::outdated;
    }
  }

  documents::ModpackState state;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    switch (checks[i].verdict) {
      // One unreadable file fails the whole scan, and the first in manifest order is the one
      // reported.
      case FileCheck::Verdict::failed:
        return std::unexpected(std::move(*checks[i].error));
      case FileCheck::Verdict::missing:
        state.missingFiles.push_back(manifest.files[i].relativePath);
        break;
      case FileCheck::Verdict::outdated:
        state.outdatedFiles.push_back(manifest.files[i].relativePath);
        break;
      case FileCheck::Verdict::upToDate:
      // No verdict is still toHash at this point; the case keeps the switch complete.
      case FileCheck::Verdict::toHash:
        break;
    }
  }
  state.extraFiles = collect_extra_mod_files(local, manifest);
  sort_by_bytes(state.missingFiles);
  sort_by_bytes(state.outdatedFiles);
  sort_by_bytes(state.extraFiles);
  using documents::ModpackStatus;
  // Wrong or extra files outweigh missing ones: one missing and one extra file give Outdated,
  // missing files alone give Missing, and three empty lists give Ready.
  if (!state.outdatedFiles.empty() || !state.extraFiles.empty()) {
    state.status = ModpackStatus::Outdated;
  } else {
    state.status = state.missingFiles.empty() ? ModpackStatus::Ready : ModpackStatus::Missing;
  }
  state.manifestUrl = manifest.manifestUrl;
  state.manifestVersion = manifest.manifestVersion;
  state.packName = manifest.packName;
  state.packVersion = manifest.packVersion;
  state.channel = manifest.channel;
  state.minecraftVersion = manifest.minecraftVersion;
  state.forgeVersion = manifest.forgeVersion;
  state.baseUrl = manifest.baseUrl;
  state.modsDir = paths.modsDir;
  state.totalFiles = manifest.files.size();
  return state;
}

}  // namespace quorvane::minecraft
