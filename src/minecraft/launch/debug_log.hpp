#pragma once
// Debug mode of a launch: a log file that gets the launch's header and every
// line of the game's output, followed in a terminal window.
//
// The log lives in the user's temporary folder, shared with other users on
// Linux: its folders are made 0700 and must be real folders owned by the user,
// and the file is opened without following links, created 0600.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace quorvane::launch {

// One open log file shared by the launch and the game's two output threads;
// closed when the last holder lets go.
class DebugLogSink {
 public:
  explicit DebugLogSink(platform::File file) : file_(std::move(file)) {}

  // Appends the text and a line feed, whole; a failed write loses the line.
  void write_line(std::string_view text);

 private:
  std::mutex mutex_;
  platform::File file_;
};

using SharedDebugLog = std::shared_ptr<DebugLogSink>;

// {temp}/quorvane-launcher/debug/{version id}-{milliseconds}.log
std::filesystem::path debug_log_path(const std::filesystem::path& temp_dir, std::string_view version_id,
                                     std::uint64_t millis);

// Makes the two private folders and opens the file for appending.
std::expected<SharedDebugLog, std::error_code> open_debug_log(const std::filesystem::path& log_path);

// Opens a terminal window (x-terminal-emulator from PATH) that follows the log
// from its first line; nobody waits for it. Fails with the reason in French.
std::expected<void, std::string> start_debug_console(const std::filesystem::path& log_path);

}  // namespace quorvane::launch
