#include "storage/folders.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "storage/io_error.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

std::expected<void, std::error_code> create_folder_chain(const fs::path& folder, fs::perms permissions) {
  if (folder.empty()) return {};
  const auto mode = static_cast<mode_t>(permissions);
  if (::mkdir(folder.c_str(), mode) == 0) return {};
  std::error_code error = last_os_error();
  std::error_code ec;
  if (error.value() == ENOENT) {
    // A parent is missing: make the chain above, then this folder.
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return std::unexpected(error);
    if (auto made = create_folder_chain(parent); !made) return made;
    if (::mkdir(folder.c_str(), mode) == 0) return {};
    error = last_os_error();
  }
  if (fs::is_directory(folder, ec)) return {};  // existing, or made by someone else meanwhile
  return std::unexpected(error);
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

}  // namespace quorvane::storage
