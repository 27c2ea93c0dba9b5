#include "storage/file_copy.hpp"

#include <array>

#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kCopyPermissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

constexpr std::size_t kCopyBlockSize = 131072;

// Source bytes into an open target, then synced and closed.
std::expected<void, std::error_code> fill(const fs::path& source, platform::File& out) {
  TRY_ASSIGN(in, platform::File::open_read(source));
  std::array<char, kCopyBlockSize> buffer{};
  for (;;) {
    TRY_ASSIGN(count, in.read_some(buffer));
    if (count == 0) break;
    TRY(out.write_all(std::string_view(buffer.data(), count)));
  }
  TRY(out.sync());
  return out.close();
}

// A new file at `path` (created exclusively) holding the source's bytes;
// `created` tells the caller whether a file was made there.
std::expected<void, std::error_code> copy_into_new(const fs::path& source, const fs::path& path, bool& created) {
  TRY_ASSIGN(out, platform::File::create_new(path, kCopyPermissions));
  created = true;
  return fill(source, out);
}

}  // namespace

std::expected<void, std::error_code> copy_file_atomically(const fs::path& source, const fs::path& target) {
  remove_stale_temp_files(target, kStaleTempFileAge);
  const fs::path temp = temp_sibling_path(target, kTempKind);
  bool created = false;
  auto copied = copy_into_new(source, temp, created);
  if (copied) copied = replace_file_atomically(temp, target);
  if (!copied && created) (void)platform::remove_file(temp);
  return copied;
}

std::expected<void, std::error_code> copy_file_exclusively(const fs::path& source, const fs::path& target) {
  // Filled beside the target and only then given its name: a copy cut short
  // (the launcher killed) never shows as a whole file under the target's name.
  remove_stale_temp_files(target, kStaleTempFileAge);
  const fs::path temp = temp_sibling_path(target, kTempKind);
  bool created = false;
  auto copied = copy_into_new(source, temp, created);
  if (copied) copied = platform::rename_without_replacing(temp, target);
  if (!copied && created) (void)platform::remove_file(temp);
  return copied;
}

}  // namespace quorvane::storage
