// Running a child to its end while keeping what it prints within limits.
#include "platform/child_process_impl.hpp"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stop_token>

#include "result/try.hpp"

namespace quorvane::platform {
namespace {

using namespace detail;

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

using TimePoint = std::chrono::steady_clock::time_point;

std::optional<TimePoint> earlier(std::optional<TimePoint> a, std::optional<TimePoint> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

int poll_timeout(std::optional<TimePoint> until, bool look_for_exit) {
  int timeout = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
    timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
  }
  if (look_for_exit) timeout = timeout < 0 ? kExitPollMillis : std::min(timeout, kExitPollMillis);
  return timeout;
}

}  // namespace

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
  std::optional<TimePoint> reading_ends;  // set once the child has exited

  while (streams[0].fd || streams[1].fd || !exited) {
    const std::optional<TimePoint> until = earlier(deadline, reading_ends);
    const int timeout = poll_timeout(until, !exited && !pidfd);
    if (until && timeout == 0) {
      const TimePoint now = std::chrono::steady_clock::now();
      if (now >= *until) {
        // Past the reading time after the exit the child's own end stands.
        result.timed_out = deadline && now >= *deadline;
        break;
      }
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
      if (exited && options.read_after_exit) reading_ends = std::chrono::steady_clock::now() + *options.read_after_exit;
    }
  }

  // With a reading time after the exit the run ends what is left of the
  // child's group even when nothing holds the pipes any more: a leftover that
  // closed its output would otherwise go on writing after the run. The leader
  // is not reaped yet, so the group id is still the child's.
  const bool end_group = grouped && options.read_after_exit;
  if (end_group || result.timed_out || result.stopped || streams[0].fd || streams[1].fd) {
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

}  // namespace quorvane::platform
