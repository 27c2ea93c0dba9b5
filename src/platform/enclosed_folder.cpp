#include "platform/enclosed_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace quorvane::platform {

namespace fs = std::filesystem;

namespace {

bool is_one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::error_code invalid_name() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace

EnclosedFolder::EnclosedFolder(EnclosedFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

EnclosedFolder& EnclosedFolder::operator=(EnclosedFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

EnclosedFolder::~EnclosedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return EnclosedFolder(fd);
}

std::expected<EnclosedFolder, std::error_code> EnclosedFolder::child_folder(std::string_view name,
                                                                             fs::perms permissions) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  const std::string child(name);
  if (::mkdirat(fd_, child.c_str(), static_cast<mode_t>(permissions)) != 0 && errno != EEXIST) {
    return std::unexpected(last_os_error());
  }
  // O_NOFOLLOW with O_DIRECTORY: a link standing at that name fails here
  // instead of taking the next component somewhere else.
  const int fd = ::openat(fd_, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return EnclosedFolder(fd);
}

std::expected<void, std::error_code> EnclosedFolder::remove_non_folder(std::string_view name) const {
  const std::string child(name);
  struct stat info {};
  if (::fstatat(fd_, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(last_os_error());
  }
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (::unlinkat(fd_, child.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  return {};
}

std::expected<File, std::error_code> EnclosedFolder::replace_file(std::string_view name, fs::perms permissions) const {
  if (!is_one_component(name)) return std::unexpected(invalid_name());
  if (auto removed = remove_non_folder(name); !removed) return std::unexpected(removed.error());
  // O_EXCL with O_NOFOLLOW: anything that reappeared at the name meanwhile,
  // a link included, makes the creation fail rather than be written through.
  const std::string child(name);
  const int fd = ::openat(fd_, child.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(last_os_error());
  return File(fd);
}

std::expected<void, std::error_code> EnclosedFolder::replace_with_link(std::string_view name,
                                                                       std::string_view target) const {
  if (!is_one_component(name) || target.empty() || target.find('\0') != std::string_view::npos) {
    return std::unexpected(invalid_name());
  }
  if (auto removed = remove_non_folder(name); !removed) return std::unexpected(removed.error());
  const std::string child(name);
  const std::string link_target(target);
  if (::symlinkat(link_target.c_str(), fd_, child.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace quorvane::platform
