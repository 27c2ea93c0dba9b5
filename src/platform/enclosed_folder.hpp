#pragma once
// An open folder that names are made in one component at a time, never
// following a link: the building block of extractions that must not write
// outside their target, whatever links an archive (or anyone else) planted in
// it before. Each name is one component; a name holding a separator, "." or
// ".." is refused with "invalid argument".

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace quorvane::platform {

class EnclosedFolder {
 public:
  EnclosedFolder() = default;
  EnclosedFolder(EnclosedFolder&& other) noexcept;
  EnclosedFolder& operator=(EnclosedFolder&& other) noexcept;
  EnclosedFolder(const EnclosedFolder&) = delete;
  EnclosedFolder& operator=(const EnclosedFolder&) = delete;
  ~EnclosedFolder();

  // An existing folder given by the caller's own path (links in that path are
  // the caller's business and are followed).
  static std::expected<EnclosedFolder, std::error_code> open(const std::filesystem::path& path);

  // The child folder `name`, made with `permissions` (before the umask) when
  // nothing has that name; an existing link or file there fails.
  std::expected<EnclosedFolder, std::error_code> child_folder(std::string_view name,
                                                               std::filesystem::perms permissions) const;

  // A new, empty file `name` for writing, created with `permissions` (before the
  // umask). Whatever already has that name and is not a folder (a file, a link)
  // is removed first, never followed; a folder there fails.
  std::expected<File, std::error_code> replace_file(std::string_view name,
                                                    std::filesystem::perms permissions) const;

  // A symbolic link `name` holding `target`, replacing what is not a folder as
  // replace_file does. The target is stored as given, not checked here.
  std::expected<void, std::error_code> replace_with_link(std::string_view name, std::string_view target) const;

 private:
  explicit EnclosedFolder(int fd) : fd_(fd) {}
  std::expected<void, std::error_code> remove_non_folder(std::string_view name) const;
  int fd_ = -1;
};

}  // namespace quorvane::platform
