#pragma once
// The per-file task of the vanilla install: decide whether the copy on disk
// can be kept (its size, then the validation cache, then its SHA-1), and when
// it cannot, download it through the verified download with up to three
// attempts. Keeps the run's validation cache current and writes the
// "[vanilla] ..." lines. The target is only ever changed by the final rename
// of a verified download.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "errors/minecraft_error.hpp"
#include "minecraft/vanilla/validation_cache.hpp"
#include "minecraft/vanilla/vanilla_locations.hpp"
#include "net/http_client.hpp"
#include "platform/durable_files.hpp"
#include "platform/files.hpp"

namespace quorvane::minecraft {

// Used as the index of the pools' counters: downloaded first.
enum class VanillaFileOutcome { downloaded = 0, reused = 1 };

enum class LocalFileDecision { keep, download };

struct DownloadedVanillaFile {
  std::string sha1;  // lower-case hexadecimal
  std::uint64_t size = 0;
};

// The folders that received files during one run that nothing has made
// durable yet: every download is renamed into place without a flush of its
// own, and a file found valid by hashing may be such a file left by a run that
// was cut off. They are made durable all at once at the end of the run, before
// the validation cache vouches for them and before the run answers success: a
// flush per file would make the disk wait thousands of times.
class RenamedFolders {
 public:
  void note(const std::filesystem::path& file);
  // Makes everything written into the noted folders durable through the
  // run's held file systems (one flush each, those of noted folders held
  // nowhere added) and forgets them; nothing to do when none was noted.
  std::expected<void, platform::FlushFailure> sync_all(platform::FlushScope& held);
  // The folders noted and not yet synced.
  std::set<std::filesystem::path::string_type> folders() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path::string_type> folders_;
};

// The start of a run, before its first write: the file systems of the data
// root and of its libraries, assets and versions held for the flush at its
// end; `vanillaFileWriteFailed` naming a folder that cannot be held.
MinecraftResult<platform::FlushScope> hold_run_folders(const documents::DirectoryLayout& layout);

// The end of a run: everything it wrote made durable; `vanillaFileWriteFailed`
// naming the folder whose flush failed.
MinecraftResult<void> make_run_durable(RenamedFolders& written, platform::FlushScope& held);

// What every task of one run shares: one client, one cache, the stop of the
// pool it runs in (a stopped task ends at its next transfer step and leaves
// no temporary file), the folders its downloads renamed files into, and how
// each download is flushed: the rule of the run's FlushScope.
struct VanillaTransfer {
  net::HttpClient client;
  VanillaValidationCacheHandle cache;
  std::stop_token stop;
  std::shared_ptr<RenamedFolders> renamed;  // one per run, shared by its tasks
  platform::FileSyncRule fileSync = platform::FileSyncRule::left_to_caller();
};

// Whole milliseconds since 1970 of a modification time; 0 before 1970.
std::uint64_t modified_at_millis(std::chrono::system_clock::time_point modified);

// Keep or download; fails only on a target that is not a regular file and on
// a failed hash. Never changes the file. A file kept after hashing is noted in
// `unflushed`, when given: the cache is about to vouch for it.
MinecraftResult<LocalFileDecision> check_local_vanilla_file(const VanillaFileJob& job,
                                                            SharedVanillaValidationCache& cache,
                                                            RenamedFolders* unflushed = nullptr);

// How the check keeps a file without reading its content.
enum class KeptUnread { withoutChecksum, cachedValid };

// A job's file as a look at it needs it, its path as native text: a list of
// thousands of files can be looked at without writing out their jobs.
struct LocalFileRef {
  VanillaFileKind kind;
  const std::filesystem::path::string_type& path;
  std::optional<std::string_view> sha1;
  std::optional<std::uint64_t> size;
  // When set, the path is looked at from this open folder, which holds it,
  // with the rest of its text from `relative_at` on.
  const platform::OpenFolder* folder = nullptr;
  std::size_t relative_at = 0;
};
// The look at a job's file; refers to the job.
LocalFileRef local_file_ref(const VanillaFileJob& job);

// The check's answer when it keeps the file on its length and the cache (or
// the lack of an expected SHA-1) alone; none when only the whole check can
// decide. Writes nothing and changes nothing: a none leaves the whole check
// to run as if this had not been asked.
std::optional<KeptUnread> keep_without_reading(const VanillaFileJob& job, const SharedVanillaValidationCache& cache);
std::optional<KeptUnread> keep_without_reading(const LocalFileRef& file, const SharedVanillaValidationCache& cache);

// The line the check writes for such a keep, without the "[vanilla] " prefix.
std::string kept_unread_line(const VanillaFileJob& job, KeptUnread how);
std::string kept_unread_line(const LocalFileRef& file, KeptUnread how);
// That line with its prefix and line feed, added to a block of lines.
void append_kept_unread_line(std::string& block, const LocalFileRef& file, KeptUnread how);

// Downloads the job's file over its target, verified against its size and
// SHA-1, with up to three attempts for transient failures (waits of 250 ms,
// then 500 ms); records the new file in the cache.
MinecraftResult<DownloadedVanillaFile> download_vanilla_file(const VanillaFileJob& job,
                                                             const VanillaTransfer& transfer);

// The check, then the download when the check asks for it.
MinecraftResult<VanillaFileOutcome> sync_vanilla_file(const VanillaFileJob& job, const VanillaTransfer& transfer);

// Writes one whole "[vanilla] ..." line on stderr.
void log_vanilla_line(std::string_view text);

}  // namespace quorvane::minecraft
