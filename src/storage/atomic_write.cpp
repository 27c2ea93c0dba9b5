#include "storage/atomic_write.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/json/text_reader.hpp"
#include "platform/files.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

// The target's file name when it can be used inside a sibling's name.
std::optional<std::string> usable_file_name(const fs::path& target) {
  if (!target.has_filename()) return std::nullopt;
  std::string name = target.filename().native();
  if (!json::is_valid_utf8(name)) return std::nullopt;
  return name;
}

// The system clock counts signed 64-bit nanoseconds, so the count always fits.
std::uint64_t nanos_since_epoch(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(since.count());
}

// The temporary sibling created, filled, synced and closed, then renamed over
// the target. `created` tells the caller whether the sibling is ours to remove.
std::expected<void, std::error_code> write_temp_and_replace(const fs::path& temp, const fs::path& target,
                                                            std::string_view bytes, fs::perms permissions,
                                                            bool& created) {
  TRY_ASSIGN(file, platform::File::create_new(temp, permissions));
  created = true;
  TRY(file.write_all(bytes));
  TRY(file.sync());
  TRY(file.close());
  return replace_file_atomically(temp, target);
}

// The writer named by the "{pid}-{nanos}" rest of a sibling's name: none when
// the rest is not of that form.
std::optional<std::uint32_t> sibling_writer(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  if (ec != std::errc{} || end != rest.data() + dash) return std::nullopt;
  const std::string_view nanos = rest.substr(dash + 1);
  if (nanos.empty() || nanos.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return pid;
}

// A sibling whose writer has ended (a launcher killed mid-write) is never
// renamed by anyone; left alone it would stay a day. With `own_too`, this
// process's own siblings count as well (a download whose destination no other
// task of this process writes).
bool is_abandoned(std::string_view rest, bool own_too) {
  const auto pid = sibling_writer(rest);
  if (!pid) return false;
  if (*pid == platform::current_process_id()) return own_too;
  return !platform::process_exists(*pid);
}

// Removes the regular files directly in `folder` (links themselves, never
// what they point to) whose UTF-8 name `candidate` accepts and whose name and
// last change `remove` accepts (the name is looked at before any file is).
template <typename Candidate, typename Decide>
void sweep_folder(const fs::path& folder, Candidate candidate, Decide remove) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path entry = it->path();
    const std::string entry_name = entry.filename().native();
    if (!json::is_valid_utf8(entry_name) || !candidate(std::string_view(entry_name))) continue;

    std::error_code status_error;
    const fs::file_status status = fs::status(entry, status_error);  // follows links
    if (status_error || !fs::is_regular_file(status)) continue;
    const auto modified = fs::last_write_time(entry, status_error);
    if (status_error) continue;
    if (!remove(std::string_view(entry_name), std::chrono::file_clock::to_sys(modified))) continue;

    if (auto removed = platform::remove_file(entry); !removed) {
      diagnostics::write_diagnostic_line("[file-io] Unable to remove stale temporary file '" + display_path(entry) +
                                         "': " + io_error_text(removed.error()));
    }
  }
}

}  // namespace

std::filesystem::path temp_sibling_path(const fs::path& target, std::string_view kind,
                                        std::chrono::system_clock::time_point now) {
  const std::string name = usable_file_name(target).value_or("file");
  const std::string sibling =
      fmt::format(".{}.{}-{}-{}", name, kind, platform::current_process_id(), nanos_since_epoch(now));
  return target.parent_path() / sibling;
}

std::filesystem::path temp_sibling_path(const fs::path& target, std::string_view kind) {
  return temp_sibling_path(target, kind, std::chrono::system_clock::now());
}

void remove_stale_temp_files(const fs::path& target, std::chrono::nanoseconds max_age) {
  remove_stale_temp_files(target, max_age, false);
}

void remove_stale_temp_files(const fs::path& target, std::chrono::nanoseconds max_age, bool orphaned_parts) {
  const fs::path folder = target.parent_path();
  const auto name = usable_file_name(target);
  if (folder.empty() || !name) return;
  const std::string part_prefix = fmt::format(".{}.part-", *name);
  const std::string tmp_prefix = fmt::format(".{}.tmp-", *name);
  const auto now = std::chrono::system_clock::now();
  const auto ours = [&](std::string_view entry_name) {
    return entry_name.starts_with(part_prefix) || entry_name.starts_with(tmp_prefix);
  };
  sweep_folder(folder, ours, [&](std::string_view entry_name, std::chrono::system_clock::time_point modified) {
    const bool is_part = entry_name.starts_with(part_prefix);
    const bool stale = modified <= now && now - modified >= max_age;
    return stale || is_abandoned(entry_name.substr(is_part ? part_prefix.size() : tmp_prefix.size()),
                                 orphaned_parts && is_part);
  });
}

void remove_abandoned_temp_files(const fs::path& folder) {
  const auto hidden = [](std::string_view entry_name) { return entry_name.starts_with('.'); };
  sweep_folder(folder, hidden, [](std::string_view entry_name, std::chrono::system_clock::time_point) {
    for (std::string_view marker : {std::string_view(".tmp-"), std::string_view(".part-")}) {
      const std::size_t at = entry_name.rfind(marker);
      if (at != std::string_view::npos && at > 0 && is_abandoned(entry_name.substr(at + marker.size()), false)) {
        return true;
      }
    }
    return false;
  });
}

std::expected<void, std::error_code> replace_file_atomically(const fs::path& temp, const fs::path& target,
                                                             platform::FolderSync sync) {
  return platform::rename_replacing(temp, target, sync);
}

std::expected<void, std::error_code> write_file_atomically(const fs::path& target, std::string_view bytes,
                                                           const AtomicWriteOptions& options) {
  if (const fs::path folder = target.parent_path(); !folder.empty()) {
    if (auto made = create_folder_chain(folder, options.folder_permissions); !made) return made;
  }
  remove_stale_temp_files(target, kStaleTempFileAge);
  const fs::path temp = temp_sibling_path(target, kTempKind, options.clock());
  bool created = false;
  auto written = write_temp_and_replace(temp, target, bytes, options.file_permissions, created);
  // A sibling we did not create may be another writer's file of the same name:
  // only our own is removed.
  if (!written && created) (void)platform::remove_file(temp);
  return written;
}

}  // namespace quorvane::storage
