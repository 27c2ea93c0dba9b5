/*
 * Strips group and other permissions from a folder through one open descriptor and reports whether
 * the mode changed.
 */
#include "platform/owner_only.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace quorvane::platform {

std::expected<bool, std::error_code> restrict_folder_to_owner(const std::filesystem::path& folder) {
  // Opened without following a link, so the mode checked is the mode changed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Missing, not a folder, or a link: nothing to narrow, so not an error.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
    return std::unexpected(last_os_error());
  }
  struct stat st {};
  bool changed = false;
  std::error_code failure;
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    failure = last_os_error();
  } else if ((st.st_mode & 077) != 0) {
    // Keeps the owner's and the special bits: 0755 becomes 0700.
    if (::fchmod(fd, st.st_mode & 07700) != 0) {
      failure = last_os_error();
    } else {
      changed = true;
    }
  }
  ::close(fd);
  if (failure) return std::unexpected(failure);
  return changed;
}

}  // namespace quorvane::platform
