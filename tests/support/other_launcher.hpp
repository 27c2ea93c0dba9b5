#pragma once
// A second launcher process on the same data folder, for the files that two
// launchers share: this test program started again to run one of its
// registered steps (other_launcher_steps.hpp). Every wait on it has an end: a
// watchdog kills it once its lifetime is over, so a test whose other launcher
// is stuck (holding a lock the test waits for) fails instead of hanging. A
// test stopped at once, without its destructors (a sanitizer halting at a
// report, a crash), takes its other launchers with it: they watch its process.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "support/other_launcher_steps.hpp"

namespace quorvane::testing {

// Far above what any step takes, even under a sanitizer on a busy machine.
inline constexpr std::chrono::seconds kOtherLauncherLifetime{120};
inline constexpr std::chrono::seconds kOtherLauncherWait{60};

class OtherLauncher {
 public:
  static constexpr int kUntilStopped = 0;

  // Starts the step `name`, to be taken `times` times (or until finish()).
  OtherLauncher(std::string_view name, OtherLauncherArguments arguments, int times = kUntilStopped,
                std::chrono::seconds lifetime = kOtherLauncherLifetime)
      : shared_(std::make_shared<Shared>()) {
    platform::ChildProcessRequest request;
    request.executable = std::filesystem::read_symlink("/proc/self/exe");
    request.arguments = {std::string(kOtherLauncherFlag), std::string(name), std::to_string(times),
                         std::to_string(::getpid())};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    platform::LineSpawnOptions options;
    options.stop = killer_.get_token();
    options.on_exit = [shared = shared_](platform::ExitStatus status) {
      const std::lock_guard lock(shared->mutex);
      shared->ended = status;
      shared->changed.notify_all();
    };
    auto child = platform::spawn_with_line_callbacks(
        request,
        [shared = shared_](std::string_view line) {
          const std::lock_guard lock(shared->mutex);
          shared->lines.emplace_back(line);
          shared->changed.notify_all();
        },
        [shared = shared_](std::string_view line) {
          const std::lock_guard lock(shared->mutex);
          shared->errors.append(line).push_back('\n');
        },
        std::move(options));
    if (!child) {
      shared_->errors = "could not start: " + child.error().message;
      return;
    }
    child_.emplace(std::move(*child));
    watchdog_ = std::jthread([this, lifetime](std::stop_token stop) {
      std::unique_lock lock(shared_->mutex);
      if (shared_->changed.wait_for(lock, stop, lifetime, [&] { return shared_->ended.has_value(); })) return;
      if (stop.stop_requested()) return;
      shared_->errors += "killed: still running after its lifetime\n";
      lock.unlock();
      killer_.request_stop();
    });
  }
  OtherLauncher(const OtherLauncher&) = delete;
  OtherLauncher& operator=(const OtherLauncher&) = delete;
  // The watchdog goes first; then the handle kills the child if it still
  // runs, and reaps it.
  ~OtherLauncher() = default;

  bool started() const { return child_.has_value(); }
  std::uint32_t pid() const { return started() ? child_->pid() : 0; }

  bool running() const {
    const std::lock_guard lock(shared_->mutex);
    return started() && !shared_->ended;
  }

  // True once it has told the test `line`, waiting `limit` at most.
  bool wait_for_line(std::string_view line, std::chrono::milliseconds limit = kOtherLauncherWait) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] {
      for (const std::string& told : shared_->lines) {
        if (told == line) return true;
      }
      return shared_->ended.has_value();
    }) && std::ranges::find(shared_->lines, line) != shared_->lines.end();
  }

  // Waits `limit` at most for it to end by itself, then kills it: the number
  // of its failed steps, or -1 when it was killed or never started.
  int wait(std::chrono::milliseconds limit = kOtherLauncherWait) {
    if (!started()) return -1;
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, limit, [&] { return shared_->ended.has_value(); })) {
      shared_->errors += "killed: did not end in time\n";
      lock.unlock();
      killer_.request_stop();
      lock.lock();
      shared_->changed.wait_for(lock, kOtherLauncherWait, [&] { return shared_->ended.has_value(); });
    }
    return shared_->ended ? shared_->ended->exit_code.value_or(-1) : -1;
  }

  // Asks it to stop once the step under way is done, then waits as wait() does.
  int finish(std::chrono::milliseconds limit = kOtherLauncherWait) {
    if (started()) (void)child_->terminate();
    return wait(limit);
  }

  // Ends it at once (a launcher frozen while holding a lock).
  void kill() { killer_.request_stop(); }

  // What it wrote on its standard error, and why it was killed if it was.
  std::string errors() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->errors;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::string> lines;
    std::string errors;
    std::optional<platform::ExitStatus> ended;
  };

  std::shared_ptr<Shared> shared_;
  std::stop_source killer_;  // a stop request kills the child
  std::optional<platform::ChildProcess> child_;
  std::jthread watchdog_;
};

}  // namespace quorvane::testing
