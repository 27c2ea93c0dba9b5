#pragma once
// ZIP and tar.gz archives: extraction into a folder that nothing escapes, and
// the bytes of one named entry.
//
// Extraction guarantees, whatever the archive holds:
// - every entry lands inside the target folder: names are checked as text
//   (see entry_name.hpp) and every file and folder is made relative to folders
//   opened one component at a time without following links, so a link planted
//   in the target (by this archive or before it) never redirects a write;
// - hard links, devices, FIFOs and sockets are refused; symbolic links are
//   refused, or accepted only when they lead inside (`LinkPolicy`), and are
//   made after every file and folder, so no entry is ever written through one;
//   an entry whose name passes through a link entry of the same archive is
//   refused;
// - files are made 0644 and folders 0755 (before the umask); the execute bits
//   of an entry's mode (tar mode, Unix mode of a ZIP entry) are kept; setuid,
//   setgid and sticky bits are dropped; owners and times are not restored;
// - a later entry with the same name replaces the file of an earlier one
//   (files and links; a folder is never replaced);
// - damaged data (CRC mismatch, truncated archive, undecodable compression) is
//   reported at the entry it was found in.
//
// Names are judged as the reader gives them: the ZIP reader turns backslashes
// into "/" and ends a name at a NUL byte, so what follows a NUL is never seen
// (the part before it is checked like any name). Links already in the target
// before the extraction are never written through, but where they lead is not
// judged: extract into a folder of the caller's own.
//
// A failed extraction leaves what it wrote before the failure inside the target
// folder (callers extract into a folder of their own and remove it on
// failure); nothing is ever written outside it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "archive/entry_name.hpp"
#include "platform/durable_files.hpp"
#include "platform/files.hpp"

namespace quorvane::archive {

enum class ArchiveFormat {
  detect,  // ZIP or tar (plain or gzip-compressed), recognised by content
  zip,
  tarGz,   // tar, gzip-compressed (a plain tar is read too)
};

enum class LinkPolicy {
  refuse,       // any symbolic link fails the extraction
  allowInside,  // relative links whose target stays inside (check_link_target)
};

enum class EntryKind {
  file,
  folder,    // a folder entry, or any entry whose name ends with a separator
  link,      // a symbolic link
  hardLink,  // always refused when not filtered out
  special,   // device, FIFO, socket: always refused when not filtered out
};

// What a filter sees of an entry whose name was accepted.
struct EntryInfo {
  std::int64_t index = 0;        // position in the archive, from 0
  std::string_view stored_name;  // the name as stored (the ZIP reader turns backslashes into "/")
  std::string_view path;         // the enclosed path, components joined with "/"
  EntryKind kind = EntryKind::file;
};

// Gives false to skip an entry (nothing of it is written).
using EntryFilter = std::function<bool(const EntryInfo&)>;

struct ExtractOptions {
  ArchiveFormat format = ArchiveFormat::detect;
  LinkPolicy links = LinkPolicy::refuse;
  NameRules names = NameRules::strict;
  // Consulted for every entry whose name is accepted, before its kind is
  // judged; an entry with an unsafe name fails even when a filter would skip it.
  EntryFilter filter;
  // Bound on the bytes of all extracted files together (a guard against
  // archives that expand enormously); none by default.
  std::optional<std::uint64_t> max_total_bytes;
  // Checked before every entry and between data blocks.
  std::stop_token stop;
  // Asked of each extracted file before its handle closes: where it says
  // `beforeClose`, the file is synced through that handle (a failure is
  // `writeFailed`); by default the caller flushes the extracted files itself,
  // or not at all.
  platform::FileSyncRule file_sync = platform::FileSyncRule::left_to_caller();
};

enum class ArchiveErrorKind {
  openFailed,          // the archive file cannot be opened
  unreadableArchive,   // not a ZIP or tar archive of the expected format, or its index is damaged
  entryUnreadable,     // an entry's header cannot be read (damage, truncation, encryption)
  unsafeName,          // an entry name that would leave the target, or holds forbidden characters
  unsafeLink,          // a link target that would lead outside the target
  unsupportedEntry,    // hard link, device, FIFO, socket, or a link refused by the policy
  targetUnavailable,   // the target folder cannot be opened
  createFolderFailed,  // a folder entry's own folder cannot be made
  createParentFailed,  // the parent folders of a file or link cannot be made
  createFileFailed,    // a file or link cannot be created
  entryDataFailed,     // an entry's data cannot be read: CRC mismatch, truncation, bad compression
  writeFailed,         // the data cannot be written to its file
  tooLarge,            // the size bound is exceeded
  stopped,             // the stop token was triggered
  entryMissing,        // read_archive_entry: no entry has that name
};

struct ArchiveError {
  ArchiveErrorKind kind = ArchiveErrorKind::unreadableArchive;
  // What the failure is about: the archive for whole-archive and name
  // failures, the target folder, or the file or folder being made.
  std::filesystem::path path;
  std::string entry_name;         // the stored name (as EntryInfo); empty when no entry is concerned
  std::int64_t entry_index = -1;  // position from 0; -1 when no entry is concerned
  std::string detail;             // the system's, the archive reader's or our own description
};

// The kind as a short lowerCamel word ("unsafeName").
std::string_view kind_name(ArchiveErrorKind kind);
// One line for diagnostics and test messages: kind, entry, path and detail.
std::string describe(const ArchiveError& error);

// How one kind of extraction words its failures for the player (the natives,
// the Java runtime). Each text starts the message; the failure's detail
// follows after ": ".
struct FailureWording {
  std::string open_failed;           // "{open_failed}: {detail}"
  std::string unreadable_archive;    // "{unreadable_archive}: {detail}"
  std::string entry_unreadable;      // "{entry_unreadable} #{index}: {detail}"
  std::string entry_kind;            // "L'entree {entry_kind} '{name}' est invalide pour une extraction securisee."
  std::string target_unavailable;    // "{target_unavailable}: {detail}"
  std::string create_folder_failed;  // "{create_folder_failed}: {detail}"
  std::string create_parent_failed;  // "{create_parent_failed}: {detail}"
  std::string create_file_failed;    // "{create_file_failed}: {detail}"
  std::string too_large;             // the whole message, about the archive
  std::string write_failed;          // every other failure: "{write_failed}: {detail}"
};

// A failure in the player's words, and the path it is about: `archive_path`
// for failures of reading the archive or its names, the error's own path for
// the target side.
struct FailureText {
  std::filesystem::path path;
  std::string message;
};
FailureText failure_text(const ArchiveError& error, const std::filesystem::path& archive_path,
                         const FailureWording& wording);

// Extracts every entry of `source_file` into `target_folder`, which must exist
// (callers create it, usually empty). Stops at the first failure.
std::expected<void, ArchiveError> extract_archive(const std::filesystem::path& source_file,
                                                  const std::filesystem::path& target_folder,
                                                  const ExtractOptions& options = {});

// The whole data of the first file entry whose stored name is exactly
// `entry_name`. Fails with entryMissing when none has that name,
// unsupportedEntry when that entry is not a file, tooLarge when its data
// exceeds `max_bytes` (checked before and while reading).
std::expected<std::string, ArchiveError> read_archive_entry(const std::filesystem::path& source_file,
                                                            std::string_view entry_name, std::size_t max_bytes,
                                                            ArchiveFormat format = ArchiveFormat::detect);

}  // namespace quorvane::archive
