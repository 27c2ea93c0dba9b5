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
// Some file systems cannot report it through that handle at all (an overlay,
// and every file system under a kernel before 5.8). There each file the run
// writes is flushed through the handle that wrote it, before that handle
// closes: the failure of its own data reaches the writer whoever saw it
// first. The scope tells the run's writers which way its file systems take.

#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.hpp"

namespace quorvane::platform {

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
  // already on it. Opened this late, its handle reports only the write-back
  // failures nobody has seen yet.
  std::expected<void, FlushFailure> add(const std::filesystem::path& folder);

  // How the run's writers treat each file they write on the held file
  // systems: `leftToCaller` when every one of them reports through its held
  // handle, `beforeClose` when one cannot. Read it before the first write.
  FileSync file_sync() const;

  // Forces to disk everything written on the held file systems: the content
  // of the files, their names and the renames that put them there. One flush
  // per file system, whatever the number of files; nothing at all when none
  // is held. Reports a write-back failure met there since the handle was
  // opened, also one that another flush has seen first, where the file
  // system can (see file_sync()).
  std::expected<void, FlushFailure> flush();

 private:
  struct Held;
  std::vector<Held> held_;
};

// How files written on a file system reach the disk, from its type (statfs's
// f_type) and the kernel's release (uname's): `leftToCaller` where a flush of
// the whole file system through a handle held from before the writes reports
// every write-back failure met there, `beforeClose` where it cannot.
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

}  // namespace quorvane::platform
