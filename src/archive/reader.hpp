#pragma once
// libarchive's reader behind a small owning type, limited to the formats the
// launcher handles (ZIP, tar, gzip), so nothing else it knows is ever parsed.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "archive/archive.hpp"

namespace quorvane::archive {

class ArchiveReader {
 public:
  ArchiveReader(ArchiveReader&& other) noexcept;
  ArchiveReader& operator=(ArchiveReader&&) = delete;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();

  static std::expected<ArchiveReader, ArchiveError> open(const std::filesystem::path& source, ArchiveFormat format);

  // The header of entry `index` (counted by the caller), nullptr after the last
  // one. The entry stays valid until the next call.
  std::expected<archive_entry*, ArchiveError> next(std::int64_t index);

  // The next bytes of the current entry's data, 0 at its end; the reader's
  // description of the failure otherwise.
  std::expected<std::size_t, std::string> read(std::span<char> buffer);

  const std::filesystem::path& source() const { return source_; }

 private:
  ArchiveReader(::archive* handle, std::filesystem::path source) : handle_(handle), source_(std::move(source)) {}
  std::string error_text() const;

  ::archive* handle_ = nullptr;
  std::filesystem::path source_;
};

// The stored name of an entry (UTF-8 where the archive says how to get it,
// the bytes as stored otherwise); none when it cannot be had.
std::optional<std::string> stored_name_of(archive_entry* entry);
// The stored target of a symbolic link entry, read the same way.
std::optional<std::string> link_target_of(archive_entry* entry);
// What the entry is; `stored_name` decides for files whose name ends with a separator.
EntryKind kind_of(archive_entry* entry, std::string_view stored_name);

}  // namespace quorvane::archive
