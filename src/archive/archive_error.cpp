/*
 * Turns an ArchiveError into text for two readers. For diagnostics, describe joins the kind's name
 * with whichever fields are set and escapes control characters in the entry name and detail. For
 * the player, failure_text chooses by kind both the wording and the path to report. Both work from
 * the error's fields alone.
 */
#include "archive/archive.hpp"

namespace quorvane::archive {

std::string_view kind_name(ArchiveErrorKind kind) {
  switch (kind) {
    case ArchiveErrorKind::openFailed: return "openFailed";
    case ArchiveErrorKind::unreadableArchive: return "unreadableArchive";
    case ArchiveErrorKind::entryUnreadable: return "entryUnreadable";
    case ArchiveErrorKind::unsafeName: return "unsafeName";
    case ArchiveErrorKind::unsafeLink: return "unsafeLink";
    case ArchiveErrorKind::unsupportedEntry: return "unsupportedEntry";
    case ArchiveErrorKind::targetUnavailable: return "targetUnavailable";
    case ArchiveErrorKind::createFolderFailed: return "createFolderFailed";
    case ArchiveErrorKind::createParentFailed: return "createParentFailed";
    case ArchiveErrorKind::createFileFailed: return "createFileFailed";
    case ArchiveErrorKind::entryDataFailed: return "entryDataFailed";
    case ArchiveErrorKind::writeFailed: return "writeFailed";
    case ArchiveErrorKind::tooLarge: return "tooLarge";
    case ArchiveErrorKind::stopped: return "stopped";
    case ArchiveErrorKind::entryMissing: return "entryMissing";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new kind has no name here.
  return "unknown";
}

namespace {

// Entry names come from the archive: control characters are shown as \xNN so
// a diagnostic stays on one line.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the "below 0x20"
    // test; unsigned, it is kept as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      // High half first, always two digits: a newline (0x0a) is shown as \x0a.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string describe(const ArchiveError& error) {
  std::string text(kind_name(error.kind));
  // Index 0 is the first entry, so only a negative index is left out. An unsafeName error for
  // entry 3, "../x", in /tmp/a.zip reads: unsafeName #3 '../x' at '/tmp/a.zip', then the detail
  // after a colon.
  if (error.entry_index >= 0) text += " #" + std::to_string(error.entry_index);
  if (!error.entry_name.empty()) text += " '" + printable(error.entry_name) + "'";
  if (!error.path.empty()) text += " at '" + error.path.string() + "'";
  if (!error.detail.empty()) text += ": " + printable(error.detail);
  return text;
}

FailureText failure_text(const ArchiveError& error, const std::filesystem::path& archive_path,
                         const FailureWording& wording) {
  // The ": " is added even when the detail is empty.
  const auto with_detail = [&](const std::string& start) { return start + ": " + error.detail; };
  switch (error.kind) {
    case ArchiveErrorKind::openFailed:
      return {archive_path, with_detail(wording.open_failed)};
    case ArchiveErrorKind::unreadableArchive:
      return {archive_path, with_detail(wording.unreadable_archive)};
    case ArchiveErrorKind::entryUnreadable:
      return {archive_path, with_detail(wording.entry_unreadable + " #" + std::to_string(error.entry_index))};
    // These three kinds share one sentence that carries the entry's name but not the detail; the
    // precise reason appears only in describe.
    case ArchiveErrorKind::unsafeName:
    case ArchiveErrorKind::unsafeLink:
    case ArchiveErrorKind::unsupportedEntry:
      return {archive_path, "L'entree " + wording.entry_kind + " '" + error.entry_name +
                                "' est invalide pour une extraction securisee."};
    case ArchiveErrorKind::targetUnavailable:
      return {error.path, with_detail(wording.target_unavailable)};
    case ArchiveErrorKind::createFolderFailed:
      return {error.path, with_detail(wording.create_folder_failed)};
    case ArchiveErrorKind::createParentFailed:
      return {error.path, with_detail(wording.create_parent_failed)};
    case ArchiveErrorKind::createFileFailed:
      return {error.path, with_detail(wording.create_file_failed)};
    case ArchiveErrorKind::tooLarge:
      return {archive_path, wording.too_large};
    // Named one by one instead of under a default, so that a compiler can point out a new kind
    // that has not been given a wording.
    case ArchiveErrorKind::entryDataFailed:
    case ArchiveErrorKind::writeFailed:
    case ArchiveErrorKind::stopped:
    case ArchiveErrorKind::entryMissing:
      break;
  }
  return {error.path, with_detail(wording.write_failed)};
}

}  // namespace quorvane::archive
