#include "storage/folders.hpp"

#include <algorithm>
#include <iterator>

#include "platform/files.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

std::expected<void, std::error_code> create_folder_chain(const fs::path& folder, fs::perms permissions) {
  if (folder.empty()) return {};
  auto made = platform::make_folder(folder, permissions);
  if (made) return {};
  std::error_code error = made.error();
  std::error_code ec;
  if (error == std::errc::no_such_file_or_directory) {
    // A parent is missing: make the chain above, then this folder.
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return std::unexpected(error);
    if (auto chain = create_folder_chain(parent); !chain) return chain;
    made = platform::make_folder(folder, permissions);
    if (made) return {};
    error = made.error();
  }
  if (fs::is_directory(folder, ec)) return {};  // existing, or made by someone else meanwhile
  return std::unexpected(error);
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

bool names_regular_file(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

bool strictly_below(const fs::path& inside, const fs::path& folder) {
  if (folder.empty()) return false;  // no folder has nothing below it
  const fs::path a = inside.lexically_normal();
  const fs::path b = folder.lexically_normal();
  auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  if (end_b != b.end()) {
    // A trailing separator of `folder` leaves one empty component behind.
    if (std::next(end_b) != b.end() || !end_b->empty()) return false;
  }
  return end_a != a.end() && !end_a->empty();
}

}  // namespace quorvane::storage
