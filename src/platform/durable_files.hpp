#pragma once
// Making many files durable at once. An install that writes thousands of
// files renames each into place without flushing it, and flushes everything
// once at the end, before anything that vouches for the files (a validation
// cache, a manifest) is written and before it answers success. A flush per
// file would make the disk wait thousands of times; one flush at the end
// gives the same guarantee at the moment that counts: a run cut off before it
// vouched for nothing, and its files are checked again by hash next time.
//
// The flush must also see every write-back failure of the run. The system
// reports such a failure to a flush only through handles opened before
// anyone saw it: once another flush of the same file system (a second
// launcher, a backup tool) has seen it, a handle opened afterwards flushes
// with success over data that never reached the disk. So a run holds its
// handles from before its first write and flushes through them at its end.
//
// That one flush reports every failure only on the file systems known to
// report them to a flush of the whole file system since Linux 5.8 (ext4,
// XFS, Btrfs; tmpfs, which writes nothing back at all). An overlay does not
// (its flush is not told when the data fails to reach the disk below), nor do
// FUSE file systems (an NTFS partition, sshfs) or network ones, which do not
// pass such a flush on; nor does any file system under an older kernel. And
// the file system that holds a file decides, not the data folder's: a folder
// below it may be another mount, which the run did not hold from before its
// first write. So each writer asks, once per file and on the handle that
// wrote it, whether that file may be left to the one flush (FileSyncRule);
// where it may not, the file is flushed through that handle before it closes,
// which reports the failure of its own data whoever saw it first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.hpp"

namespace quorvane::platform {

// Whether a writer flushes a file it wrote through the handle that wrote it,
// before closing it, or leaves the flush to its caller, which flushes the
// file system of many files at once later (see FlushScope).
enum class FileSync { beforeClose, leftToCaller };

// How the files a writer writes reach the disk, asked of each file's own open
// handle once, before the writer closes it. Cheap to copy: the file tasks of
// one run share the rule of its FlushScope. A default rule flushes every file
// through its own handle: the way of a writer that no scope flushes after it.
class FileSyncRule {
 public:
  FileSyncRule() = default;
  // Every file left to the caller, which flushes them itself, or not at all.
  static FileSyncRule left_to_caller();

  // `leftToCaller` for a file on a file system its scope held from before the
  // run's first write, of a type whose flush reports every write-back failure
  // met there; `beforeClose` for any other file, and wherever the file's file
  // system cannot be told.
  FileSync for_file(const File& file) const;

  // Flushes `file` through its own handle when for_file() asks for it: the
  // one call a writer makes, once it has written the file and before it
  // closes it. A failure is the file's write-back failure.
  std::expected<void, std::error_code> flush_before_close(File& file) const;

 private:
  friend class FlushScope;
  enum class Way { eachFile, byFileSystem, callers };
  Way way_ = Way::eachFile;
  // With `byFileSystem`: the devices of the file systems held from before the
  // first write whose flush reports every failure.
  std::shared_ptr<const std::vector<std::uint64_t>> reporting_;
};

// A flush that failed, and the file or folder it was about.
struct FlushFailure {
  std::filesystem::path path;
  std::error_code error;
};

// The handles one run flushes through: one per file system that holds its
// folders. Move-only; the handles are closed when it goes away.
class FlushScope {
 public:
  FlushScope();
  FlushScope(FlushScope&&) noexcept;
  FlushScope& operator=(FlushScope&&) noexcept;
  FlushScope(const FlushScope&) = delete;
  FlushScope& operator=(const FlushScope&) = delete;
  ~FlushScope();

  // Holds the file systems of `folders`, to be called before the run writes
  // anything there. A folder the run has not created yet is held through the
  // nearest folder above it that exists: the file system it will be created
  // on. Fails on a folder that cannot be opened for another reason.
  static std::expected<FlushScope, FlushFailure> hold(std::span<const std::filesystem::path> folders);

  // Holds the file system of `folder` too, unless one of the held handles is
  // already on it, so that flush() writes it back. Opened this late, its
  // handle reports only the write-back failures nobody has seen yet: the
  // rule never leaves a file there to the flush.
  std::expected<void, FlushFailure> add(const std::filesystem::path& folder);

  // The rule the run's writers follow for each file they write. Only the
  // file systems held by hold() count: those add() held came too late.
  FileSyncRule file_sync_rule() const;

  // Forces to disk everything written on the held file systems: the content
  // of the files, their names and the renames that put them there. One flush
  // per file system, whatever the number of files; nothing at all when none
  // is held. Reports a write-back failure met there since the handle was
  // opened, also one that another flush has seen first, where the file
  // system can (see the top of this file).
  std::expected<void, FlushFailure> flush();

 private:
  struct Held;
  std::expected<void, FlushFailure> hold_one(const std::filesystem::path& folder, bool before_first_write);
  std::vector<Held> held_;
};

// How files written on a file system reach the disk, from its type (statfs's
// f_type) and the kernel's release (uname's): `leftToCaller` where a flush of
// the whole file system through a handle held from before the writes reports
// every write-back failure met there, `beforeClose` where it may not.
FileSync file_sync_for(long file_system_type, std::string_view kernel_release);

// Test seam: a write-back failure on the file system that holds `folder`, as
// the system records it when dirty data cannot be written, already seen by
// another process's flush of that file system. Like the real one, it is
// reported by the handles opened before it, each once, and never by a handle
// opened after it: a held handle's flush, and the flush of a file (File::sync)
// through the handle that wrote it. A flush through a handle opened at flush
// time misses it.
// Fails when no folder at or above `folder` can be opened.
std::expected<void, std::error_code> inject_seen_write_back_failure(const std::filesystem::path& folder,
                                                                   std::error_code error);

// Test seam: the file system that holds `folder` taken for one of type `type`
// (statfs's f_type) wherever the flush way is chosen: by hold() and by each
// writer's FileSyncRule; none gives it back its own type.
// Fails when no folder at or above `folder` can be opened.
std::expected<void, std::error_code> inject_file_system_type(const std::filesystem::path& folder,
                                                            std::optional<long> type);

}  // namespace quorvane::platform
