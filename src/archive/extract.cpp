/*
 * Unpacks an archive below a target folder, one entry at a time in archive order. For each entry
 * the name is checked first, then the caller's filter is asked, then the entry is made according
 * to its kind through folder handles opened step by step from the target. Symbolic links are only
 * recorded on the way and made after the last entry, so no file or folder is written through a
 * link from the same archive. The first failure ends the run, and entries finished before it are
 * not undone.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.hpp"
#include "archive/entry_name.hpp"
#include "archive/reader.hpp"
#include "platform/enclosed_folder.hpp"
#include "result/try.hpp"

namespace quorvane::archive {

namespace fs = std::filesystem;

namespace {

constexpr auto kFolderMode = static_cast<fs::perms>(0755);
constexpr unsigned kFileMode = 0644;
// The only stored permission bits that are kept. A stored 0775 gives 0644 | 0111 = 0755, a stored
// 0600 gives 0644, and set-user-ID or write bits for others never get through.
constexpr unsigned kExecuteBits = 0111;
constexpr std::size_t kCopyBlock = 64 * 1024;

// A link entry, made once every file and folder is in place.
struct PendingLink {
  // Path below the target, the link's own name last. It is never empty, so taking its last part is
  // valid.
  std::vector<std::string> components;
  std::string target;
  // Kept with the index so that a failure in make_links names this entry and not the last one
  // read.
  std::string stored_name;
  std::int64_t index = 0;
};

// State of a single run. The reader and the options are held by reference and must outlive it, and
// since the reader only moves forward, run() is meant to be called once.
class Extraction {
 public:
  Extraction(ArchiveReader& reader, platform::EnclosedFolder root, fs::path target, const ExtractOptions& options)
      : reader_(reader), root_(std::move(root)), target_(std::move(target)), options_(options),
        buffer_(kCopyBlock) {}

  std::expected<void, ArchiveError> run() {
    for (std::int64_t index = 0;; ++index) {
      index_ = -1;  // a stop here concerns no entry
      stored_name_.clear();
      if (options_.stop.stop_requested()) return std::unexpected(fail(ArchiveErrorKind::stopped, target_, "stopped"));
      TRY_ASSIGN(entry, reader_.next(index));
      if (entry == nullptr) break;
      if (auto done = extract_entry(entry, index); !done) return done;
    }
    return make_links();
  }

 private:
  // Takes the entry's name and index from the members, so both must be set before anything that
  // can fail.
  ArchiveError fail(ArchiveErrorKind kind, fs::path path, std::string detail) const {
    return ArchiveError{kind, std::move(path), stored_name_, index_, std::move(detail)};
  }

  // Serves the error values; the writing itself goes through folder handles, not through this
  // path.
  fs::path target_path(std::span<const std::string> components) const {
    fs::path path = target_;
    for (const auto& component : components) path /= component;
    return path;
  }

  // The folder made of `components` below the target, each one made where
  // missing and opened without following a link; nullopt is the target itself.
  std::expected<std::optional<platform::EnclosedFolder>, std::error_code> folder_at(
      std::span<const std::string> components) const {
    std::optional<platform::EnclosedFolder> current;
    for (const auto& component : components) {
      // This reference may point into `current`, so the child has to be opened before `current` is
      // replaced by it.
      const platform::EnclosedFolder& parent = current ? *current : root_;
      TRY_ASSIGN(child, parent.child_folder(component, kFolderMode));
      current = std::move(child);
    }
    return current;
  }

  // Tests the folders above the name, not the name itself. With a link at "a/b", the name "a/b/c"
  // is tested as "a" then "a/b" and is caught, while "a/b" itself passes and may replace the link.
  std::optional<std::string> earlier_link_on_the_way(const std::vector<std::string>& components) const {
    if (link_paths_.empty()) return std::nullopt;
    std::string prefix;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      if (!prefix.empty()) prefix += '/';
      prefix += components[i];
      if (link_paths_.contains(prefix)) return prefix;
    }
    return std::nullopt;
  }

  // A later entry with a link's name takes its place.
  void forget_link(const std::vector<std::string>& components) {
    // The set and the list describe the same links and change together; a path absent from the set
    // spares the scan of the list.
    if (link_paths_.erase(EnclosedName{components, false}.text()) == 0) return;
    std::erase_if(links_, [&](const PendingLink& link) { return link.components == components; });
  }

  std::expected<void, ArchiveError> extract_entry(archive_entry* entry, std::int64_t index) {
    index_ = index;
    auto stored = stored_name_of(entry);
    stored_name_ = stored.value_or("");
    if (!stored) return std::unexpected(fail(ArchiveErrorKind::unsafeName, reader_.source(), "unreadable name"));
    TRY_ASSIGN(name, enclosed_name(*stored, options_.names),
               [&](auto&& e) { return fail(ArchiveErrorKind::unsafeName, reader_.source(), std::move(e)); });
    if (auto link = earlier_link_on_the_way(name.components)) {
      return std::unexpected(
          fail(ArchiveErrorKind::unsafeName, reader_.source(), "name passes through the link '" + *link + "'"));
    }
    const EntryKind kind = kind_of(entry, *stored);
    const std::string path_text = name.text();
    // Asked after the name checks, so an unsafe name fails even where the filter would skip it,
    // but before the kind is judged, so a filter can pass over a hard link or a device. A skipped
    // entry leaves an earlier link of the same name recorded.
    if (options_.filter && !options_.filter(EntryInfo{index, *stored, path_text, kind})) return {};

    switch (kind) {
      case EntryKind::hardLink:
        return std::unexpected(fail(ArchiveErrorKind::unsupportedEntry, reader_.source(), "hard link"));
      case EntryKind::special:
        return std::unexpected(
            fail(ArchiveErrorKind::unsupportedEntry, reader_.source(), "device, FIFO or socket"));
      case EntryKind::folder:
        return make_folder(name.components);
      case EntryKind::file:
        return make_file(entry, name.components);
      case EntryKind::link:
        return record_link(entry, std::move(name.components));
    }
    return {};
  }

  std::expected<void, ArchiveError> make_folder(const std::vector<std::string>& components) {
    forget_link(components);
    // An entry naming the target itself has no components: nothing is made and it succeeds.
    TRY(folder_at(components),
        [&](auto&& e) { return fail(ArchiveErrorKind::createFolderFailed, target_path(components), e.message()); });
    return {};
  }

  std::expected<void, ArchiveError> make_file(archive_entry* entry, const std::vector<std::string>& components) {
    if (components.empty()) {
      return std::unexpected(fail(ArchiveErrorKind::unsafeName, reader_.source(), "name of the target folder itself"));
    }
    forget_link(components);
    const fs::path path = target_path(components);
    // Refuses on the declared size before the old file is replaced. With a bound of 100 and 60
    // bytes already written, 40 passes and 41 fails. A negative size counts as 0 instead of
    // turning into a huge unsigned number, and the subtraction cannot wrap because copy_data ends
    // the run once the total exceeds the bound.
    if (options_.max_total_bytes && archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) >
            *options_.max_total_bytes - total_bytes_) {
      return std::unexpected(fail(ArchiveErrorKind::tooLarge, path, "size bound exceeded"));
    }
    const auto parent_components = std::span(components).first(components.size() - 1);
    TRY_ASSIGN(parent, folder_at(parent_components), [&](auto&& e) {
      return fail(ArchiveErrorKind::createParentFailed, target_path(parent_components), e.message());
    });
    const platform::EnclosedFolder& folder = parent ? *parent : root_;
    const unsigned mode = kFileMode | (static_cast<unsigned>(archive_entry_perm(entry)) & kExecuteBits);
    TRY_ASSIGN(file, folder.replace_file(components.back(), static_cast<fs::perms>(mode)),
               [&](auto&& e) { return fail(ArchiveErrorKind::createFileFailed, path, std::move(e).message()); });
    // Data is copied, flushed as the options ask, then closed, and each step is checked: a failure
    // in flush or close is reported as a failed write.
    if (auto copied = copy_data(file, path); !copied) return copied;
    TRY(options_.file_sync.flush_before_close(file),
        [&](auto&& e) { return fail(ArchiveErrorKind::writeFailed, path, e.message()); });
    TRY(file.close(), [&](auto&& e) { return fail(ArchiveErrorKind::writeFailed, path, e.message()); });
    return {};
  }

  std::expected<void, ArchiveError> copy_data(platform::File& file, const fs::path& path) {
    for (;;) {
      // Asked before every block, so a stop takes effect in the middle of a large entry.
      if (options_.stop.stop_requested()) return std::unexpected(fail(ArchiveErrorKind::stopped, path, "stopped"));
      TRY_ASSIGN(count, reader_.read(buffer_),
                 [&](auto&& e) { return fail(ArchiveErrorKind::entryDataFailed, path, std::move(e)); });
      if (count == 0) return {};
      total_bytes_ += count;
      // The declared size may be absent or too small, so the bytes really unpacked are counted
      // too, before the block is written. Reaching the bound exactly is allowed.
      if (options_.max_total_bytes && total_bytes_ > *options_.max_total_bytes) {
        return std::unexpected(fail(ArchiveErrorKind::tooLarge, path, "size bound exceeded"));
      }
      TRY(file.write_all(std::string_view(buffer_.data(), count)),
          [&](auto&& e) { return fail(ArchiveErrorKind::writeFailed, path, e.message()); });
    }
  }

  std::expected<void, ArchiveError> record_link(archive_entry* entry, std::vector<std::string> components) {
    if (options_.links == LinkPolicy::refuse) {
      return std::unexpected(fail(ArchiveErrorKind::unsupportedEntry, reader_.source(), "symbolic link"));
    }
    if (components.empty()) {
      return std::unexpected(fail(ArchiveErrorKind::unsafeName, reader_.source(), "name of the target folder itself"));
    }
    auto target = link_target_of(entry);
    if (!target) return std::unexpected(fail(ArchiveErrorKind::unsafeLink, reader_.source(), "unreadable link target"));
    // The first argument is the number of folders between the target and the link: 2 for "a/b/c",
    // 0 for a link directly in the target.
    TRY(check_link_target(components.size() - 1, *target),
        [&](auto&& e) { return fail(ArchiveErrorKind::unsafeLink, reader_.source(), std::move(e) + ": " + *target); });
    // Done once all checks have passed. Dropping an earlier link of this name keeps one record per
    // path, and the key is inserted before `components` is moved away.
    forget_link(components);
    link_paths_.insert(EnclosedName{components, false}.text());
    links_.push_back(PendingLink{std::move(components), std::move(*target), stored_name_, index_});
    return {};
  }

  std::expected<void, ArchiveError> make_links() {
    for (const auto& link : links_) {
      // Puts the link's own entry back as the current one, since fail() reads it from the members.
      index_ = link.index;
      stored_name_ = link.stored_name;
      const auto parent_components = std::span(link.components).first(link.components.size() - 1);
      TRY_ASSIGN(parent, folder_at(parent_components), [&](auto&& e) {
        return fail(ArchiveErrorKind::createParentFailed, target_path(parent_components), e.message());
      });
      const platform::EnclosedFolder& folder = parent ? *parent : root_;
      TRY(folder.replace_with_link(link.components.back(), link.target), [&](auto&& e) {
        return fail(ArchiveErrorKind::createFileFailed, target_path(link.components), e.message());
      });
    }
    return {};
  }

  ArchiveReader& reader_;
  platform::EnclosedFolder root_;
  fs::path target_;
  const ExtractOptions& options_;
  std::vector<char> buffer_;
  std::vector<PendingLink> links_;
  std::set<std::string> link_paths_;  // the links' paths joined with "/"
  // Unpacked bytes over all entries, not per file; between entries it is at most the bound, where
  // one is set.
  std::uint64_t total_bytes_ = 0;
  // The entry being handled, for the error values.
  std::int64_t index_ = -1;
  std::string stored_name_;
};

}  // namespace

std::expected<void, ArchiveError> extract_archive(const fs::path& source_file, const fs::path& target_folder,
                                                  const ExtractOptions& options) {
  // The target is opened before the archive, so an unavailable target is reported without the
  // archive being read.
  TRY_ASSIGN(root, platform::EnclosedFolder::open(target_folder), [&](auto&& e) {
    return ArchiveError{ArchiveErrorKind::targetUnavailable, target_folder, {}, -1, e.message()};
  });
  TRY_ASSIGN(reader, ArchiveReader::open(source_file, options.format));
  return Extraction(reader, std::move(root), target_folder, options).run();
}

}  // namespace quorvane::archive
