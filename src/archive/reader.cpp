#include "archive/reader.hpp"

#include <utility>

#include "platform/files.hpp"
#include "result/try.hpp"

namespace quorvane::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

void enable_formats(::archive* handle, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::detect:
      archive_read_support_format_zip(handle);
      archive_read_support_format_tar(handle);
      archive_read_support_filter_gzip(handle);
      break;
    case ArchiveFormat::zip:
      archive_read_support_format_zip(handle);
      break;
    case ArchiveFormat::tarGz:
      archive_read_support_format_tar(handle);
      archive_read_support_filter_gzip(handle);
      break;
  }
}

}  // namespace

ArchiveReader::ArchiveReader(ArchiveReader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), source_(std::move(other.source_)) {}

ArchiveReader::~ArchiveReader() {
  if (handle_ != nullptr) archive_read_free(handle_);
}

std::string ArchiveReader::error_text() const {
  const char* text = archive_error_string(handle_);
  return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

std::expected<ArchiveReader, ArchiveError> ArchiveReader::open(const fs::path& source, ArchiveFormat format) {
  // The reader mixes "cannot open" with "not an archive" in its own errors;
  // opening the file first tells the two apart with the system's words.
  TRY(platform::File::open_read(source), [&](auto&& e) {
    return ArchiveError{ArchiveErrorKind::openFailed, source, {}, -1, e.message()};
  });
  ::archive* handle = archive_read_new();
  if (handle == nullptr) {
    return std::unexpected(ArchiveError{ArchiveErrorKind::openFailed, source, {}, -1, "out of memory"});
  }
  ArchiveReader reader(handle, source);
  enable_formats(handle, format);
  // The file-name opener can seek, which the ZIP reader needs to follow the
  // central directory rather than the local headers.
  if (archive_read_open_filename(handle, source.c_str(), kBlockSize) != ARCHIVE_OK) {
    return std::unexpected(ArchiveError{ArchiveErrorKind::unreadableArchive, source, {}, -1, reader.error_text()});
  }
  return reader;
}

std::expected<archive_entry*, ArchiveError> ArchiveReader::next(std::int64_t index) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(handle_, &entry);
  if (status == ARCHIVE_EOF) return nullptr;
  // A warning (a name in an unexpected character set, say) still gives a
  // usable header; anything worse does not.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    std::string name;
    if (entry != nullptr) name = stored_name_of(entry).value_or("");
    return std::unexpected(ArchiveError{ArchiveErrorKind::entryUnreadable, source_, name, index, error_text()});
  }
  if (archive_entry_is_encrypted(entry)) {
    return std::unexpected(ArchiveError{ArchiveErrorKind::entryUnreadable, source_, stored_name_of(entry).value_or(""),
                                        index, "encrypted entry"});
  }
  return entry;
}

std::expected<std::size_t, std::string> ArchiveReader::read(std::span<char> buffer) {
  const la_ssize_t count = archive_read_data(handle_, buffer.data(), buffer.size());
  if (count < 0) return std::unexpected(error_text());
  return static_cast<std::size_t>(count);
}

std::optional<std::string> stored_name_of(archive_entry* entry) {
  if (const char* name = archive_entry_pathname_utf8(entry)) return std::string(name);
  if (const char* name = archive_entry_pathname(entry)) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> link_target_of(archive_entry* entry) {
  if (const char* target = archive_entry_symlink_utf8(entry)) return std::string(target);
  if (const char* target = archive_entry_symlink(entry)) return std::string(target);
  return std::nullopt;
}

EntryKind kind_of(archive_entry* entry, std::string_view stored_name) {
  // A hard link is reported with the type of what it links to, so it is
  // recognised by its link name first.
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_hardlink_w(entry) != nullptr) {
    return EntryKind::hardLink;
  }
  const bool ends_with_separator =
      !stored_name.empty() && (stored_name.back() == '/' || stored_name.back() == '\\');
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      return EntryKind::folder;
    case AE_IFLNK:
      return EntryKind::link;
    case AE_IFREG:
    case 0:  // a ZIP written where no Unix mode is stored
      return ends_with_separator ? EntryKind::folder : EntryKind::file;
    default:
      return EntryKind::special;
  }
}

}  // namespace quorvane::archive
