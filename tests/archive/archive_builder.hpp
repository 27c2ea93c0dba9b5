/*
 * Turns a list of entry descriptions into one archive file: the container picks libarchive's
 * format and filter, then the entries go through one writer, header first and content after it.
 * List order is archive order, so a list can name the same path twice or put a link before its
 * target. A libarchive failure reaches the caller as a std::runtime_error, which can leave a
 * partly written file behind.
 */
#pragma once
// Writes ZIP and tar.gz archives with libarchive's writer, names and types
// exactly as given, so hostile entries can be made at test time.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::testing {

enum class EntryType { file, folder, link, hardLink, fifo, device };

struct TestEntry {
  std::string name;
  std::string data;  // a file's content, a link's target
  EntryType type = EntryType::file;
  unsigned mode = 0644;
};

// storedZip is a ZIP without compression, so a file's content appears in the archive byte for byte
// and can be found and altered there.
enum class Container { zip, storedZip, tarGz };

inline void write_archive(const std::filesystem::path& file, Container container, const std::vector<TestEntry>& entries,
                          const char* passphrase = nullptr) {
  std::unique_ptr<::archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
  ::archive* a = writer.get();
  auto check = [&](int status, const char* what) {
    // Statuses get worse as they fall: ARCHIVE_WARN is -20, ARCHIVE_FAILED -25 and ARCHIVE_FATAL
    // -30. A warning therefore passes and the two failures throw.
    if (status < ARCHIVE_WARN) {
      const char* text = archive_error_string(a);
      throw std::runtime_error(std::string(what) + ": " + (text ? text : "?"));
    }
  };
  if (container == Container::tarGz) {
    check(archive_write_set_format_pax_restricted(a), "format");
    check(archive_write_add_filter_gzip(a), "gzip");
  } else {
    check(archive_write_set_format_zip(a), "format");
    if (container == Container::storedZip) check(archive_write_set_format_option(a, "zip", "compression", "store"), "store");
    // Only the ZIP branch reads the passphrase; with tarGz it is ignored.
    if (passphrase) {
      check(archive_write_set_format_option(a, "zip", "encryption", "zipcrypt"), "encryption");
      check(archive_write_set_passphrase(a, passphrase), "passphrase");
    }
  }
  check(archive_write_open_filename(a, file.c_str()), "open");
  for (const auto& spec : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry* e = entry.get();
    archive_entry_copy_pathname(e, spec.name.c_str());
    archive_entry_set_perm(e, spec.mode);
    archive_entry_set_mtime(e, 1700000000, 0);
    bool with_data = false;
    switch (spec.type) {
      case EntryType::file:
        archive_entry_set_filetype(e, AE_IFREG);
        // The size goes in before the header is written, because a tar header carries it ahead of
        // the data.
        archive_entry_set_size(e, static_cast<la_int64_t>(spec.data.size()));
        with_data = true;
        break;
      case EntryType::folder:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case EntryType::link:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_copy_symlink(e, spec.data.c_str());
        break;
      case EntryType::hardLink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_copy_hardlink(e, spec.data.c_str());
        archive_entry_set_size(e, 0);
        break;
      case EntryType::fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
      case EntryType::device:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
    }
    check(archive_write_header(a, e), "header");
    if (with_data && !spec.data.empty()) {
      // A short count and a negative error code both differ from the size; passing ARCHIVE_FATAL
      // makes check throw in either case.
      if (archive_write_data(a, spec.data.data(), spec.data.size()) != static_cast<la_ssize_t>(spec.data.size())) {
        check(ARCHIVE_FATAL, "data");
      }
    }
  }
  // Closing writes the archive's ending. Done here, a failure throws; left to the unique_ptr's
  // deleter, its status would be lost.
  check(archive_write_close(a), "close");
}

}  // namespace quorvane::testing
