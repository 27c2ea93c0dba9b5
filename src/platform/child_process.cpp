/*
 * Starts a child whose two output streams are read on threads, and keeps what belongs to it in one
 * heap-allocated State until the handle goes. The spawn function prepares the command, pipes and
 * stop event, starts the child, hands the descriptors to State, and only then starts the readers,
 * the optional exit watcher and the stop callback, which share that State. Queries look at the
 * exit without reaping, so they can be repeated and the process id stays valid for signals.
 * Reaping is left to ~State, once the stop callback and the watcher are finished with the id.
 */
#include "platform/child_process.hpp"

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/child_process_impl.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"

namespace quorvane::platform {

using namespace detail;

struct ChildProcess::State {
  State(pid_t child, bool grouped_child, LineCallback on_stdout, LineCallback on_stderr, std::size_t cap)
      : pid(child), grouped(grouped_child), stdout_lines(std::move(on_stdout), cap), stderr_lines(std::move(on_stderr), cap) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    // Destroying the callback waits for one already running on another thread, so no stop request
    // can signal the process id after the reap.
    stop_kill.reset();
    // Set before the kill, so a watcher woken by it skips on_exit.
    closing = true;
    if (const auto ended = peek_exit(pid, false); ended && !ended->has_value()) {
      (void)signal_child(pid, grouped, SIGKILL);
    }
    // Nobody reads the event's counter, so it stays readable and one write wakes both readers and
    // the watcher.
    raise_event(stop_event.get());
    // The watcher may be blocked on this process id, so it must finish before the reap releases
    // it.
    if (watcher.joinable()) watcher.join();
    (void)reap(pid);
    if (stdout_reader.joinable()) stdout_reader.join();
    if (stderr_reader.joinable()) stderr_reader.join();
  }

  void watch_exit() {
    // Without a pidfd the blocking peek below does all the waiting; the destructor's kill is what
    // ends it then.
    if (pidfd) {
      for (;;) {
        pollfd watched[2] = {{pidfd.get(), POLLIN, 0}, {stop_event.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) >= 0 || errno != EINTR) break;
      }
    }
    const auto ended = peek_exit(pid, true);
    if (closing || !ended || !ended->has_value()) return;
    try {
      on_exit(**ended);
    } catch (...) {
      // The notification is best effort; the handle still knows the status.
    }
  }

  pid_t pid;
  bool grouped;
  std::atomic<bool> closing{false};
  UniqueFd pidfd;
  UniqueFd stop_event;
  UniqueFd stdout_pipe;
  UniqueFd stderr_pipe;
  LineSplitter stdout_lines;
  LineSplitter stderr_lines;
  std::function<void(ExitStatus)> on_exit;
  std::jthread stdout_reader;
  std::jthread stderr_reader;
  std::jthread watcher;
  // An optional, because a stop_callback cannot be moved or made empty and may be registered only
  // once the child exists.
  std::optional<std::stop_callback<std::function<void()>>> stop_kill;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
// Assigning over a handle destroys the State it held, so a child still running there is killed.
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::uint32_t ChildProcess::pid() const { return state_ ? static_cast<std::uint32_t>(state_->pid) : 0; }

std::expected<std::optional<ExitStatus>, std::error_code> ChildProcess::try_wait() const {
  if (!state_) return std::unexpected(os_error(ECHILD));
  return peek_exit(state_->pid, false);
}

std::expected<ExitStatus, std::error_code> ChildProcess::wait() const {
  if (!state_) return std::unexpected(os_error(ECHILD));
  TRY_ASSIGN(ended, peek_exit(state_->pid, true));
  if (!ended.has_value()) return std::unexpected(os_error(ECHILD));
  return *ended;
}

bool ChildProcess::group_running() const {
  if (!state_) return false;
  const auto ended = peek_exit(state_->pid, false);
  // An error counts as not running, which keeps wait_for_group_end from polling until its limit.
  if (!ended) return false;
  if (!ended->has_value()) return true;
  return state_->grouped && process_group_has_living_member(static_cast<std::uint32_t>(state_->pid));
}

// The group is checked before the deadline, so a zero limit still gets one look. The last sleep
// may overrun: with 50 ms, the looks come at about 0, 20, 40 and 60 ms.
bool ChildProcess::wait_for_group_end(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (group_running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kExitPollMillis));
  }
  return true;
}

std::expected<void, std::error_code> ChildProcess::terminate() { return send_signal(SIGTERM); }
std::expected<void, std::error_code> ChildProcess::kill() { return send_signal(SIGKILL); }

std::expected<void, std::error_code> ChildProcess::send_signal(int signal_number) {
  if (!state_) return std::unexpected(os_error(ESRCH));
  return signal_child(state_->pid, state_->grouped, signal_number);
}

std::expected<ChildProcess, SpawnError> spawn_with_line_callbacks(const ChildProcessRequest& request,
                                                                  LineCallback on_stdout_line,
                                                                  LineCallback on_stderr_line,
                                                                  LineSpawnOptions options) {
  TRY_ASSIGN(command, prepare_command(request));
  TRY_ASSIGN(out_pipe, make_pipe(), spawn_error);
  TRY_ASSIGN(err_pipe, make_pipe(), spawn_error);
  TRY_ASSIGN(stop_event, make_stop_event(), spawn_error);

  TRY_ASSIGN(pid, start_child(request, command, out_pipe.write_end.get(), err_pipe.write_end.get()));
  // From here on the state owns the child: leaving early kills and reaps it.
  auto state = std::make_unique<ChildProcess::State>(pid, leads_group(request), std::move(on_stdout_line),
                                                     std::move(on_stderr_line), options.max_line_bytes);
  // The launcher's copies must go, or the readers would not see the end of the streams after the
  // child closes its own.
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();
  state->pidfd = open_pidfd(pid);
  state->stop_event = std::move(stop_event);
  state->stdout_pipe = std::move(out_pipe.read_end);
  state->stderr_pipe = std::move(err_pipe.read_end);
  state->on_exit = std::move(options.on_exit);

  // The State stays at this address when the unique_ptr moves into the handle.
  ChildProcess::State* s = state.get();
  try {
    s->stdout_reader = std::jthread([s] { read_lines(s->stdout_pipe.get(), s->stop_event.get(), s->stdout_lines); });
    s->stderr_reader = std::jthread([s] { read_lines(s->stderr_pipe.get(), s->stop_event.get(), s->stderr_lines); });
    if (s->on_exit) s->watcher = std::jthread([s] { s->watch_exit(); });
    // If a stop was already requested, the callback runs right here and kills the child at once.
    s->stop_kill.emplace(options.stop, [s] { (void)signal_child(s->pid, s->grouped, SIGKILL); });
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{e.code(), e.code().message()});
  } catch (const std::bad_alloc&) {
    return std::unexpected(spawn_error(ENOMEM));
  }
  return ChildProcess(std::move(state));
}

}  // namespace quorvane::platform
