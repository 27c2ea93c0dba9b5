/*
 * Reads one file entry of an archive into memory, going through the headers in order until a
 * stored name equals the wanted one. The first match decides: if it is not a file or is too large,
 * the call fails without looking at later entries of the same name.
 */
#include <vector>

#include "archive/archive.hpp"
#include "archive/reader.hpp"
#include "result/try.hpp"

namespace quorvane::archive {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

}  // namespace

std::expected<std::string, ArchiveError> read_archive_entry(const fs::path& source_file, std::string_view entry_name,
                                                            std::size_t max_bytes, ArchiveFormat format) {
  TRY_ASSIGN(reader, ArchiveReader::open(source_file, format));
  for (std::int64_t index = 0;; ++index) {
    TRY_ASSIGN(entry, reader.next(index));
    if (entry == nullptr) break;
    const auto stored = stored_name_of(entry);
    // Names are compared exactly as stored, so "./a" does not match "a". An entry whose name
    // cannot be read is passed over.
    if (!stored || *stored != entry_name) continue;

    auto fail = [&](ArchiveErrorKind kind, std::string detail) {
      return std::unexpected(ArchiveError{kind, source_file, *stored, index, std::move(detail)});
    };
    if (kind_of(entry, *stored) != EntryKind::file) return fail(ArchiveErrorKind::unsupportedEntry, "not a file");
    // An early refusal on the declared size; the sign is tested before the cast to unsigned.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > max_bytes) {
      return fail(ArchiveErrorKind::tooLarge, "entry larger than " + std::to_string(max_bytes) + " bytes");
    }
    std::string data;
    std::vector<char> buffer(kReadBlock);
    for (;;) {
      auto count = reader.read(buffer);
      if (!count) return fail(ArchiveErrorKind::entryDataFailed, count.error());
      if (*count == 0) return data;
      // Since `data` never grows past `max_bytes`, the subtraction cannot wrap. With a limit of
      // 100 and 60 bytes held, a block of 40 is taken and one of 41 is refused.
      if (*count > max_bytes - data.size()) {
        return fail(ArchiveErrorKind::tooLarge, "entry larger than " + std::to_string(max_bytes) + " bytes");
      }
      data.append(buffer.data(), *count);
    }
  }
  return std::unexpected(ArchiveError{ArchiveErrorKind::entryMissing, source_file, std::string(entry_name), -1,
                                      "no entry of that name"});
}

}  // namespace quorvane::archive
