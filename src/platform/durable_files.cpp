#include "platform/durable_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/files.hpp"

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

// One syncfs of the file system that holds `folder`: it writes back every
// dirty file and commits the journal (renames included), and reports a
// write-back error met on that file system while the folder was open.
std::expected<void, FlushFailure> flush_file_system_of(const fs::path& folder, int fd) {
  if (::syncfs(fd) != 0) return std::unexpected(FlushFailure{folder, last_os_error()});
  return {};
}

class FolderHandle {
 public:
  explicit FolderHandle(const fs::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<void, FlushFailure> make_folders_durable(std::span<const fs::path> folders) {
  std::set<dev_t> flushed;
  for (const fs::path& folder : folders) {
    FolderHandle handle{folder};
    if (handle.fd() < 0) return std::unexpected(FlushFailure{folder, last_os_error()});
    struct stat info {};
    if (::fstat(handle.fd(), &info) != 0) return std::unexpected(FlushFailure{folder, last_os_error()});
    if (!flushed.insert(info.st_dev).second) continue;
    if (auto done = flush_file_system_of(folder, handle.fd()); !done) return done;
  }
  return {};
}

std::expected<void, FlushFailure> make_folder_durable(const fs::path& folder) {
  return make_folders_durable(std::span(&folder, 1));
}

}  // namespace quorvane::platform
