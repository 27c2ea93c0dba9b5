#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "documents/json/text_reader.hpp"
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

// An open descriptor that is closed when it goes out of scope (error paths).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  std::expected<void, std::error_code> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error());
    return {};
  }

 private:
  int fd_;
};

std::expected<int, std::error_code> create_new_file(const fs::path& path, fs::perms permissions) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (written == 0) return std::unexpected(make_error_code(FileLayerError::writeZero));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> sync_file(int fd) {
  if (::fsync(fd) != 0) return std::unexpected(last_os_error());
  return {};
}

// Makes the rename itself durable. Best effort: by now the new content is in
// place and visible, so a folder that cannot be synced must not turn the write
// into a reported failure.
void sync_folder(const fs::path& folder) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Steps 4 to 8 of a write: create, fill, sync, close, rename. `created` tells
// the caller whether the sibling is ours to remove.
std::expected<void, std::error_code> write_temp_and_replace(const fs::path& temp, const fs::path& target,
                                                            std::string_view bytes, fs::perms permissions,
                                                            bool& created) {
  auto fd = create_new_file(temp, permissions);
  if (!fd) return std::unexpected(fd.error());
  created = true;
  FileDescriptor file(*fd);
  if (auto ok = write_all(file.get(), bytes); !ok) return ok;
  if (auto ok = sync_file(file.get()); !ok) return ok;
  if (auto ok = file.close(); !ok) return ok;
  return replace_file_atomically(temp, target);
}

}  // namespace

std::filesystem::path temp_sibling_path(const fs::path& target, std::string_view kind,
                                        std::chrono::system_clock::time_point now) {
  const std::string name = usable_file_name(target).value_or("file");
  const std::string sibling =
      fmt::format(".{}.{}-{}-{}", name, kind, static_cast<long long>(::getpid()), nanos_since_epoch(now));
  return target.parent_path() / sibling;
}

std::filesystem::path temp_sibling_path(const fs::path& target, std::string_view kind) {
  return temp_sibling_path(target, kind, std::chrono::system_clock::now());
}

void remove_stale_temp_files(const fs::path& target, std::chrono::nanoseconds max_age) {
  const fs::path folder = target.parent_path();
  const auto name = usable_file_name(target);
  if (folder.empty() || !name) return;
  const std::string part_prefix = fmt::format(".{}.part-", *name);
  const std::string tmp_prefix = fmt::format(".{}.tmp-", *name);

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now = std::chrono::system_clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path entry = it->path();
    const std::string entry_name = entry.filename().native();
    if (!json::is_valid_utf8(entry_name)) continue;
    if (!entry_name.starts_with(part_prefix) && !entry_name.starts_with(tmp_prefix)) continue;

    std::error_code status_error;
    const fs::file_status status = fs::status(entry, status_error);  // follows links
    if (status_error || !fs::is_regular_file(status)) continue;
    const auto modified = fs::last_write_time(entry, status_error);
    if (status_error) continue;
    const auto modified_sys = std::chrono::file_clock::to_sys(modified);
    if (modified_sys > now) continue;
    if (now - modified_sys < max_age) continue;

    // unlink removes a link itself, never what it points to.
    if (::unlink(entry.c_str()) != 0) {
      const std::error_code error = last_os_error();
      std::fprintf(stderr, "[file-io] Unable to remove stale temporary file '%s': %s\n", display_path(entry).c_str(),
                   io_error_text(error).c_str());
    }
  }
}

std::expected<void, std::error_code> replace_file_atomically(const fs::path& temp, const fs::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(last_os_error());
  sync_folder(target.parent_path());
  return {};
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
  if (!written && created) ::unlink(temp.c_str());
  return written;
}

}  // namespace quorvane::storage
