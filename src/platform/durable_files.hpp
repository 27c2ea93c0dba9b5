#pragma once
// Making many files durable at once. An install that writes thousands of
// files renames each into place without flushing it, and flushes everything
// once at the end, before anything that vouches for the files (a validation
// cache, a manifest) is written and before it answers success. A flush per
// file would make the disk wait thousands of times; one flush at the end
// gives the same guarantee at the moment that counts: a run cut off before it
// vouched for nothing, and its files are checked again by hash next time.

#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace quorvane::platform {

// A flush that failed, and the file or folder it was about.
struct FlushFailure {
  std::filesystem::path path;
  std::error_code error;
};

// Forces to disk everything written on the file systems that hold `folders`:
// the content of the files written into them, their names and the renames
// that put them there. One flush per file system, whatever the number of
// files (a flush of each file is what makes a disk wait thousands of times);
// nothing at all when `folders` is empty. A write-back failure is reported.
std::expected<void, FlushFailure> make_folders_durable(std::span<const std::filesystem::path> folders);
std::expected<void, FlushFailure> make_folder_durable(const std::filesystem::path& folder);

}  // namespace quorvane::platform
