#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process_info.hpp"
#include "result/try.hpp"

extern char** environ;

namespace quorvane::platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// What a final drain reads at most once the child is gone: a pipe holds at
// most 1 MiB, and a descendant that keeps writing must not hold the drain up.
constexpr std::size_t kFinalDrainLimit = 1024 * 1024 + kReadChunk;
// Without a pidfd the end of the child is noticed by looking this often.
constexpr int kExitPollMillis = 20;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::error_code os_error(int code) { return {code, std::system_category()}; }

SpawnError spawn_error(int code) { return {os_error(code), os_error(code).message()}; }

// Keeps descriptors away from 0, 1 and 2, so a launcher started with a closed
// standard stream never hands a pipe end to the child in the place of one.
std::expected<UniqueFd, int> above_standard_streams(int fd) {
  UniqueFd owned(fd);
  if (fd > 2) return owned;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(errno);
  return UniqueFd(moved);
}

struct Pipe {
  UniqueFd read_end;   // the launcher's, non-blocking
  UniqueFd write_end;  // the child's, blocking
};

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  auto read_end = above_standard_streams(fds[0]);
  auto write_end = above_standard_streams(fds[1]);
  if (!read_end) return std::unexpected(read_end.error());
  if (!write_end) return std::unexpected(write_end.error());
  const int flags = ::fcntl(read_end->get(), F_GETFL);
  if (flags < 0 || ::fcntl(read_end->get(), F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(errno);
  return Pipe{std::move(*read_end), std::move(*write_end)};
}

std::expected<UniqueFd, int> make_stop_event() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

void raise_event(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(fd, &one, sizeof one);
}

// A descriptor that becomes readable when the child ends; none when the
// kernel has no pidfd (the callers then look from time to time).
UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
#endif
  (void)pid;
  return {};
}

// The program and its environment, checked and ready for the spawn.
struct PreparedCommand {
  std::string executable;
  std::optional<std::vector<std::string>> environment;  // the launcher's when absent
};

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::expected<PreparedCommand, SpawnError> prepare_command(const ChildProcessRequest& request) {
  PreparedCommand command;
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::absolute(request.executable, ec);
  if (request.executable.empty() || ec) return std::unexpected(spawn_error(ec ? ec.value() : ENOENT));
  command.executable = executable.string();
  if (holds_nul(command.executable)) return std::unexpected(spawn_error(EINVAL));
  for (const std::string& argument : request.arguments) {
    if (holds_nul(argument)) return std::unexpected(spawn_error(EINVAL));
  }
  if (request.working_folder && holds_nul(request.working_folder->native())) {
    return std::unexpected(spawn_error(EINVAL));
  }

  if (request.environment_removed.empty() && request.environment_added.empty()) return command;
  auto bad_name = [](std::string_view name) { return name.empty() || name.find('=') != name.npos || holds_nul(name); };
  for (const auto& [name, value] : request.environment_added) {
    if (bad_name(name) || holds_nul(value)) return std::unexpected(spawn_error(EINVAL));
  }
  auto dropped = [&request](std::string_view name) {
    return std::ranges::find(request.environment_removed, name) != request.environment_removed.end() ||
           std::ranges::any_of(request.environment_added, [name](const auto& added) { return added.first == name; });
  };
  auto& environment = command.environment.emplace();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!dropped(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  for (const auto& [name, value] : request.environment_added) environment.push_back(name + "=" + value);
  return command;
}

bool leads_group(const ChildProcessRequest& request) { return request.grouping != ProcessGrouping::sameAsLauncher; }

// Starts the child with its standard output and error on the two write ends.
// glibc reports a failure of any step in the child (the working folder, the
// exec itself) as the spawn's own result.
std::expected<pid_t, SpawnError> start_child(const ChildProcessRequest& request, const PreparedCommand& command,
                                             int stdout_fd, int stderr_fd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.executable.c_str()));
  for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (command.environment) {
    for (const std::string& entry : *command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(spawn_error(rc));
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(spawn_error(rc));
  }

  int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  // Nothing else of the launcher reaches the child, whatever a library left
  // open without close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0 && request.working_folder) {
    rc = posix_spawn_file_actions_addchdir_np(&actions, request.working_folder->c_str());
  }

  // The child starts with every signal at its default action and none
  // blocked: the launcher ignores SIGPIPE, the child must not inherit that.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (request.grouping == ProcessGrouping::ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
  } else if (request.grouping == ProcessGrouping::ownSession) {
    flags |= POSIX_SPAWN_SETSID;
  }
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  if (rc == 0) {
    rc = ::posix_spawn(&pid, command.executable.c_str(), &actions, &attributes, argv.data(),
                       command.environment ? envp.data() : environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(spawn_error(rc));
  return pid;
}

// How the child ended, without reaping it; none while it runs. With `block`
// this waits for the end.
std::expected<std::optional<ExitStatus>, std::error_code> peek_exit(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (info.si_pid == 0) return std::nullopt;
    if (info.si_code == CLD_EXITED) return ExitStatus::exited(info.si_status);
    return ExitStatus::killed_by(info.si_status);
  }
}

// Waits for the child and releases its process id. Fails only when the child
// is no longer ours to wait for.
std::expected<ExitStatus, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (WIFEXITED(status)) return ExitStatus::exited(WEXITSTATUS(status));
  return ExitStatus::killed_by(WTERMSIG(status));
}

// The child is not reaped before its owner lets it go, so its process id and
// group id cannot have been reused by then.
std::expected<void, std::error_code> signal_child(pid_t pid, bool grouped, int signal_number) {
  if (::kill(grouped ? -pid : pid, signal_number) == 0 || errno == ESRCH) return {};
  return std::unexpected(os_error(errno));
}

// Kills and reaps the child unless released, so an early return never leaves
// a running child or a zombie behind.
class ChildGuard {
 public:
  ChildGuard(pid_t pid, bool grouped) : pid_(pid), grouped_(grouped) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (pid_ < 0) return;
    (void)signal_child(pid_, grouped_, SIGKILL);
    (void)reap(pid_);
  }
  std::expected<ExitStatus, int> reap_now() { return reap(std::exchange(pid_, -1)); }

 private:
  pid_t pid_;
  bool grouped_;
};

enum class ReadResult { data, again, end };

ReadResult read_some(int fd, std::vector<char>& buffer, std::string_view& bytes) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      bytes = std::string_view(buffer.data(), static_cast<std::size_t>(n));
      return ReadResult::data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return ReadResult::again;
    return ReadResult::end;  // end of the stream, or a read error that ends it all the same
  }
}

// Reads what a pipe holds right now, at most kFinalDrainLimit bytes.
template <typename Sink>
void drain_available(int fd, std::vector<char>& buffer, Sink&& sink) {
  std::size_t drained = 0;
  std::string_view bytes;
  while (drained < kFinalDrainLimit && read_some(fd, buffer, bytes) == ReadResult::data) {
    sink(bytes);
    drained += bytes.size();
  }
}

// Keeps the first `head` bytes and a ring of the last `tail` bytes.
class CaptureSink {
 public:
  explicit CaptureSink(OutputLimit limit) : limit_(limit) {}

  void add(std::string_view bytes) {
    total_ += bytes.size();
    const std::size_t to_head = std::min(bytes.size(), limit_.head - head_.size());
    head_.append(bytes.substr(0, to_head));
    bytes.remove_prefix(to_head);
    if (bytes.empty() || limit_.tail == 0) return;
    if (bytes.size() >= limit_.tail) {
      ring_.assign(bytes.substr(bytes.size() - limit_.tail));
      ring_start_ = 0;
      return;
    }
    if (ring_.size() < limit_.tail) {
      const std::size_t fill = std::min(limit_.tail - ring_.size(), bytes.size());
      ring_.append(bytes.substr(0, fill));
      bytes.remove_prefix(fill);
    }
    while (!bytes.empty()) {  // the ring is full: overwrite its oldest bytes
      const std::size_t n = std::min(bytes.size(), limit_.tail - ring_start_);
      std::memcpy(ring_.data() + ring_start_, bytes.data(), n);
      ring_start_ = (ring_start_ + n) % limit_.tail;
      bytes.remove_prefix(n);
    }
  }

  CapturedOutput finish() {
    CapturedOutput out;
    out.cut_at = head_.size();
    out.bytes = std::move(head_);
    out.bytes.append(ring_, ring_start_);
    out.bytes.append(ring_, 0, ring_start_);
    out.discarded = total_ - out.bytes.size();
    if (out.discarded == 0) out.cut_at = out.bytes.size();
    return out;
  }

 private:
  OutputLimit limit_;
  std::string head_;
  std::string ring_;
  std::size_t ring_start_ = 0;  // the oldest byte once the ring is full
  std::uint64_t total_ = 0;
};

int poll_timeout(std::optional<std::chrono::steady_clock::time_point> deadline, bool look_for_exit) {
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
  }
  if (look_for_exit) timeout = timeout < 0 ? kExitPollMillis : std::min(timeout, kExitPollMillis);
  return timeout;
}

// Splits a stream into lines for a callback: a line feed ends a line and a
// carriage return just before it is removed; a line longer than the cap keeps
// its first `cap` bytes and loses the rest.
class LineSplitter {
 public:
  LineSplitter(LineCallback callback, std::size_t cap) : callback_(std::move(callback)), cap_(std::clamp<std::size_t>(cap, 1, kReadChunk * 1024)) {}

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      append(bytes.substr(0, newline));
      if (newline == std::string_view::npos) return;
      deliver(true);
      bytes.remove_prefix(newline + 1);
    }
  }

  // The stream ended: a last line without a line feed is still a line.
  void finish() {
    if (!line_.empty() || overflow_) deliver(false);
  }

 private:
  // One byte more than the cap is kept, so a line of exactly `cap` bytes
  // followed by "\r\n" is not taken for a longer one.
  void append(std::string_view piece) {
    const std::size_t room = cap_ + 1 - line_.size();
    if (piece.size() > room) {
      line_.append(piece.substr(0, room));
      overflow_ = true;
    } else {
      line_.append(piece);
    }
  }

  void deliver(bool ended_by_newline) {
    if (ended_by_newline && !overflow_ && !line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > cap_) line_.resize(cap_);
    if (callback_) {
      try {
        callback_(line_);
      } catch (...) {
        // A failing consumer loses its line; the stream is still drained.
      }
    }
    line_.clear();
    overflow_ = false;
  }

  LineCallback callback_;
  std::size_t cap_;
  std::string line_;
  bool overflow_ = false;
};

// Body of a reader thread: lines until the end of the stream, or, once the
// handle is being destroyed, what the pipe holds at that moment.
void read_lines(int fd, int stop_fd, LineSplitter& lines) {
  std::vector<char> buffer(kReadChunk);
  std::string_view bytes;
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      drain_available(fd, buffer, [&lines](std::string_view chunk) { lines.feed(chunk); });
      break;
    }
    if (watched[0].revents == 0) continue;
    const ReadResult result = read_some(fd, buffer, bytes);
    if (result == ReadResult::end) break;
    if (result == ReadResult::data) lines.feed(bytes);
  }
  lines.finish();
}

}  // namespace

void ignore_broken_pipe_signal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

std::expected<CompletedProcess, SpawnError> run_and_capture(const ChildProcessRequest& request,
                                                            const CaptureOptions& options) {
  TRY_ASSIGN(command, prepare_command(request));
  TRY_ASSIGN(out_pipe, make_pipe(), spawn_error);
  TRY_ASSIGN(err_pipe, make_pipe(), spawn_error);
  UniqueFd stop_event;
  if (options.stop.stop_possible()) {
    TRY_ASSIGN(event, make_stop_event(), spawn_error);
    stop_event = std::move(event);
  }

  const auto deadline = options.time_limit
                            ? std::optional(std::chrono::steady_clock::now() + *options.time_limit)
                            : std::nullopt;
  TRY_ASSIGN(pid, start_child(request, command, out_pipe.write_end.get(), err_pipe.write_end.get()));
  const bool grouped = leads_group(request);
  ChildGuard guard(pid, grouped);
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();
  const UniqueFd pidfd = open_pidfd(pid);
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  if (stop_event) on_stop.emplace(options.stop, [fd = stop_event.get()] { raise_event(fd); });

  CaptureSink out(options.stdout_limit);
  CaptureSink err(options.stderr_limit);
  struct Stream {
    UniqueFd& fd;
    CaptureSink& sink;
  };
  Stream streams[2] = {{out_pipe.read_end, out}, {err_pipe.read_end, err}};
  std::vector<char> buffer(kReadChunk);
  std::string_view bytes;
  CompletedProcess result;
  bool exited = false;

  while (streams[0].fd || streams[1].fd || !exited) {
    const int timeout = poll_timeout(deadline, !exited && !pidfd);
    if (deadline && timeout == 0 && std::chrono::steady_clock::now() >= *deadline) {
      result.timed_out = true;
      break;
    }
    pollfd watched[4];
    int count = 0;
    for (const Stream& stream : streams) watched[count++] = {stream.fd.get(), POLLIN, 0};  // -1 is skipped
    watched[count++] = {exited ? -1 : pidfd.get(), POLLIN, 0};
    watched[count++] = {stop_event.get(), POLLIN, 0};
    if (::poll(watched, static_cast<nfds_t>(count), timeout) < 0) {
      if (errno == EINTR) continue;
      break;  // cannot happen with valid descriptors; end as after a stop
    }
    if (watched[3].revents != 0) {
      result.stopped = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (watched[i].revents == 0) continue;
      const ReadResult read = read_some(streams[i].fd.get(), buffer, bytes);
      if (read == ReadResult::data) streams[i].sink.add(bytes);
      if (read == ReadResult::end) streams[i].fd.reset();
    }
    if (!exited && (watched[2].revents != 0 || !pidfd)) {
      const auto seen = peek_exit(pid, false);
      exited = !seen || seen->has_value();
    }
  }

  if (result.timed_out || result.stopped || streams[0].fd || streams[1].fd) {
    (void)signal_child(pid, grouped, SIGKILL);
    (void)peek_exit(pid, true);
    for (Stream& stream : streams) {
      if (stream.fd) drain_available(stream.fd.get(), buffer, [&stream](std::string_view chunk) { stream.sink.add(chunk); });
    }
  }
  TRY_ASSIGN(status, guard.reap_now(), spawn_error);
  result.status = status;
  result.standard_output = out.finish();
  result.standard_error = err.finish();
  return result;
}

struct ChildProcess::State {
  State(pid_t child, bool grouped_child, LineCallback on_stdout, LineCallback on_stderr, std::size_t cap)
      : pid(child), grouped(grouped_child), stdout_lines(std::move(on_stdout), cap), stderr_lines(std::move(on_stderr), cap) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    stop_kill.reset();
    closing = true;
    if (const auto ended = peek_exit(pid, false); ended && !ended->has_value()) {
      (void)signal_child(pid, grouped, SIGKILL);
    }
    raise_event(stop_event.get());
    if (watcher.joinable()) watcher.join();
    (void)reap(pid);
    if (stdout_reader.joinable()) stdout_reader.join();
    if (stderr_reader.joinable()) stderr_reader.join();
  }

  void watch_exit() {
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
  std::optional<std::stop_callback<std::function<void()>>> stop_kill;
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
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
  if (!ended) return false;
  if (!ended->has_value()) return true;
  return state_->grouped && process_group_has_living_member(static_cast<std::uint32_t>(state_->pid));
}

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
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();
  state->pidfd = open_pidfd(pid);
  state->stop_event = std::move(stop_event);
  state->stdout_pipe = std::move(out_pipe.read_end);
  state->stderr_pipe = std::move(err_pipe.read_end);
  state->on_exit = std::move(options.on_exit);

  ChildProcess::State* s = state.get();
  try {
    s->stdout_reader = std::jthread([s] { read_lines(s->stdout_pipe.get(), s->stop_event.get(), s->stdout_lines); });
    s->stderr_reader = std::jthread([s] { read_lines(s->stderr_pipe.get(), s->stop_event.get(), s->stderr_lines); });
    if (s->on_exit) s->watcher = std::jthread([s] { s->watch_exit(); });
    s->stop_kill.emplace(options.stop, [s] { (void)signal_child(s->pid, s->grouped, SIGKILL); });
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{e.code(), e.code().message()});
  } catch (const std::bad_alloc&) {
    return std::unexpected(spawn_error(ENOMEM));
  }
  return ChildProcess(std::move(state));
}

std::expected<std::uint32_t, SpawnError> spawn_detached(const ChildProcessRequest& request) {
  ChildProcessRequest detached = request;
  detached.grouping = ProcessGrouping::ownSession;
  TRY_ASSIGN(command, prepare_command(detached));
  TRY_ASSIGN(pid, start_child(detached, command, STDOUT_FILENO, STDERR_FILENO));
  return static_cast<std::uint32_t>(pid);
}

}  // namespace quorvane::platform
