#include "discord_rpc/log_and_threads.hpp"

#include <system_error>

#include "concurrency/task_threads.hpp"
#include "platform/process_info.hpp"

namespace quorvane::discord_rpc {
namespace {

// The threads of the presence. Never destroyed, so never waited for: the
// process may end while one of them still waits on Discord.
concurrency::TaskThreads& presence_threads() {
  static auto* threads = new concurrency::TaskThreads();
  return *threads;
}

}  // namespace

std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body) {
  try {
    presence_threads().start([thread_name = std::string(name), body = std::move(body)]() mutable {
      platform::name_current_thread(thread_name);
      try {
        body();
      } catch (...) {
        // A thread of the presence ends quietly; its owner notices the closed channel.
      }
    });
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  }
}

}  // namespace quorvane::discord_rpc
