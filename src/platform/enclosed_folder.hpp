#pragma once
// An open folder that names are made in one component at a time, never
// following a link: the building block of extractions that must not write
// outside their target, whatever links an archive (or anyone else) planted in
// it before. Each name is one component; a name holding a separator, "." or
// ".." is refused with "invalid argument".

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

  // The folder at `path` opened without following a link that stands at its
  // last component (a link there fails with "too many levels of symbolic
  // links"); links in its parents are followed.
  static std::expected<EnclosedFolder, std::error_code> open_no_follow(const std::filesystem::path& path);

  // The child folder `name`, made with `permissions` (before the umask) when
  // nothing has that name; an existing link or file there fails.
  std::expected<EnclosedFolder, std::error_code> child_folder(std::string_view name,
                                                               std::filesystem::perms permissions) const;

  // A new, empty file `name` for writing, created with `permissions` (before the
  // umask). Whatever already has that name and is not a folder (a file, a link)
  // is removed first, never followed; a folder there fails.
  std::expected<File, std::error_code> replace_file(std::string_view name,
                                                    std::filesystem::perms permissions) const;

  // For files that only this user may see (a debug log in a shared temporary
  // folder): the child folder `name`, made 0700 when missing, which must be a
  // real folder owned by this user ("operation not permitted" otherwise)...
  std::expected<EnclosedFolder, std::error_code> private_child_folder(std::string_view name) const;
  // ...and the file `name` opened for appending, created 0600 when missing,
  // never through a link, which must be a regular file owned by this user.
  std::expected<File, std::error_code> append_private_file(std::string_view name) const;

  // The names of the folder's entries ("." and ".." left out), in listing order.
  std::expected<std::vector<std::string>, std::error_code> entry_names() const;

  enum class EntryType { file, folder, link, other };
  // What stands at `name`, links not followed.
  std::expected<EntryType, std::error_code> entry_type(std::string_view name) const;

  // Deletes the entry `name`: a folder with everything inside it, anything
  // else (a link included) as a name. Links are never followed, and a folder
  // on another file system than this one (a mount point) is never entered: it
  // fails with "invalid cross-device link" and stays. Stops at the first
  // failure, leaving what it had not deleted yet.
  std::expected<void, std::error_code> remove_entry(std::string_view name) const;

  // A symbolic link `name` holding `target`, replacing what is not a folder as
  // replace_file does. The target is stored as given, not checked here.
  std::expected<void, std::error_code> replace_with_link(std::string_view name, std::string_view target) const;

 private:
  explicit EnclosedFolder(int fd) : fd_(fd) {}
  std::expected<void, std::error_code> remove_non_folder(std::string_view name) const;
  int fd_ = -1;
};

}  // namespace quorvane::platform
