#include "discord_rpc/log_and_threads.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/process_info.hpp"

namespace quorvane::discord_rpc {

void write_stderr_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body) {
  try {
    std::thread([thread_name = std::string(name), body = std::move(body)]() mutable {
      platform::name_current_thread(thread_name);
      try {
        body();
      } catch (...) {
        // A thread of the presence ends quietly; its owner notices the closed channel.
      }
    }).detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  }
}

}  // namespace quorvane::discord_rpc
