/*
 * Passes program arguments to Java through a uniquely named file whose lifetime follows a shared
 * owner. write_argument_file prepares the folder, sweeps old files, creates the new one, then
 * fills it with the quoted text and closes it before returning the owner, whose destructor deletes
 * it. The sweep recognises files by the same prefix and extension that the writer puts in the
 * name, so both must change together.
 */
#include "minecraft/launch/argument_file.hpp"

#include <fmt/format.h>

#include <chrono>

#include "platform/files.hpp"
#include "platform/owner_only.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;

std::string java_argument_file_text(std::span<const std::string> args) {
  std::string text;
  for (const std::string& argument : args) {
    // Quotes go around every argument, so an empty one still yields a line: a"b becomes "a\"b" and
    // an empty string becomes "".
    text.push_back('"');
    for (char c : argument) {
      switch (c) {
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        case '\f': text += "\\f"; break;
        default: text.push_back(c);
      }
    }
    text += "\"\n";
  }
  return text;
}

namespace {

constexpr std::string_view kFilePrefix = "quorvane-game-";
constexpr std::string_view kFileExtension = ".args";
// The Java launcher reads its argument file before the game starts; a file
// older than this belongs to a game whose launcher ended without removing it.
constexpr auto kLeftoverAge = std::chrono::minutes(1);

// Best effort: a listing error ends the sweep, and a file whose age can't be read is kept. Links
// are skipped because symlink_status doesn't follow them.
void remove_leftover_argument_files(const fs::path& folder) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kFilePrefix) || !name.ends_with(kFileExtension)) continue;
    std::error_code ignored;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), ignored))) continue;
    const auto written = fs::last_write_time(it->path(), ignored);
    if (!ignored && now - written > kLeftoverAge) (void)platform::remove_file(it->path());
  }
}

}  // namespace

ArgumentFile::~ArgumentFile() { (void)platform::remove_file(path_); }

std::string ArgumentFile::java_argument() const { return "@" + path_.string(); }

std::expected<std::shared_ptr<ArgumentFile>, std::error_code> write_argument_file(const fs::path& folder,
                                                                                std::span<const std::string> args,
                                                                                std::uint64_t unique) {
  TRY(storage::create_folder_chain(folder, fs::perms::owner_all));
  // Best effort: the data root above it is already private to the user.
  (void)platform::restrict_folder_to_owner(folder);
  remove_leftover_argument_files(folder);
  // Process id 4321 and unique 17 give quorvane-game-4321-17.args.
  const fs::path path =
      folder / fmt::format("{}{}-{}{}", kFilePrefix, platform::current_process_id(), unique, kFileExtension);
  TRY_ASSIGN(file, platform::File::create_new(path, fs::perms::owner_read | fs::perms::owner_write));
  // Taken before the write, so that a failed write or close destroys the owner and removes the
  // partial file.
  auto owned = std::make_shared<ArgumentFile>(path);
  TRY(file.write_all(java_argument_file_text(args)));
  TRY(file.close());
  return owned;
}

}  // namespace quorvane::launch
