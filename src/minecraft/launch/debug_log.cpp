/*
 * Creates the debug log of a launch, serialises the writes to it and opens a terminal that follows
 * it. debug_log_path fixes the folder layout, and open_debug_log takes that layout apart again to
 * open each level from the one above it. The console is separate: it reads the log by path and
 * shares no state with the sink.
 */
#include "minecraft/launch/debug_log.hpp"

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "platform/enclosed_folder.hpp"
#include "platform/program_lookup.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;

void DebugLogSink::write_line(std::string_view text) {
  // The line is completed before the lock is taken, and a single write under the lock keeps lines
  // from different threads apart.
  std::string line(text);
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  (void)file_.write_all(line);
}

fs::path debug_log_path(const fs::path& temp_dir, std::string_view version_id, std::uint64_t millis) {
  return temp_dir / "quorvane-launcher" / "debug" / fmt::format("{}-{}.log", version_id, millis);
}

std::expected<SharedDebugLog, std::error_code> open_debug_log(const fs::path& log_path) {
  // temp / quorvane-launcher / debug / file: the temporary folder itself is
  // the user's choice and is followed; everything below is ours alone.
  const fs::path debug_dir = log_path.parent_path();
  // For /tmp/quorvane-launcher/debug/a-5.log this gives /tmp, so log_path must have the depth that
  // debug_log_path builds.
  const fs::path temp_dir = debug_dir.parent_path().parent_path();
  TRY(storage::create_folder_chain(temp_dir));
  TRY_ASSIGN(temp, platform::EnclosedFolder::open(temp_dir));
  TRY_ASSIGN(launcher, temp.private_child_folder(debug_dir.parent_path().filename().native()));
  TRY_ASSIGN(debug, launcher.private_child_folder(debug_dir.filename().native()));
  TRY_ASSIGN(file, debug.append_private_file(log_path.filename().native()));
  return std::make_shared<DebugLogSink>(std::move(file));
}

std::expected<void, std::string> start_debug_console(const fs::path& log_path) {
  auto terminal = platform::find_program_on_path("x-terminal-emulator");
  if (!terminal) return std::unexpected(std::string("aucun terminal x-terminal-emulator trouve dans le PATH"));
  platform::ChildProcessRequest request;
  request.executable = *terminal;
  request.arguments = {"-e", "tail", "-n", "+1", "-F", log_path.string()};
  TRY(platform::spawn_detached(request), [](auto&& error) { return std::move(error.message); });
  return {};
}

}  // namespace quorvane::launch
