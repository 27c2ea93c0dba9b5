#pragma once
// The child-process runner's own pieces, shared by the files that make it up:
// pipes and events (child_pipes.cpp), spawning (child_spawn.cpp), waiting for
// and signalling a child or its group (child_signals.cpp), capture with limits
// (child_capture.cpp), line splitting and readers (child_lines.cpp) and the
// running child's handle (child_process.cpp). Nothing outside src/platform
// includes it.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/unique_fd.hpp"

namespace quorvane::platform::detail {

constexpr std::size_t kReadChunk = 64 * 1024;
// What a final drain reads at most once the child is gone: a pipe holds at
// most 1 MiB, and a descendant that keeps writing must not hold the drain up.
constexpr std::size_t kFinalDrainLimit = 1024 * 1024 + kReadChunk;
// Without a pidfd the end of the child is noticed by looking this often.
constexpr int kExitPollMillis = 20;

inline std::error_code os_error(int code) { return {code, std::system_category()}; }

SpawnError spawn_error(int code);

// Pipes and events.

struct Pipe {
  UniqueFd read_end;   // the launcher's, non-blocking
  UniqueFd write_end;  // the child's, blocking
};

// A pipe for one output stream, both ends above the standard streams.
std::expected<Pipe, int> make_pipe();
// The event that tells the readers and the capture loop to stop.
std::expected<UniqueFd, int> make_stop_event();
void raise_event(int fd);
// A descriptor that becomes readable when the child ends; none when the
// kernel has no pidfd (the callers then look from time to time).
UniqueFd open_pidfd(pid_t pid);

enum class ReadResult { data, again, end };

// One read from a non-blocking pipe: some bytes, nothing yet, or its end.
ReadResult read_some(int fd, std::vector<char>& buffer, std::string_view& bytes);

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

// Spawning.

// The program and its environment, checked and ready for the spawn.
struct PreparedCommand {
  std::string executable;
  std::optional<std::vector<std::string>> environment;  // the launcher's when absent
};

std::expected<PreparedCommand, SpawnError> prepare_command(const ChildProcessRequest& request);

inline bool leads_group(const ChildProcessRequest& request) { return request.grouping != ProcessGrouping::sameAsLauncher; }

// Starts the child with its standard output and error on the two write ends.
// glibc reports a failure of any step in the child (the working folder, the
// exec itself) as the spawn's own result.
std::expected<pid_t, SpawnError> start_child(const ChildProcessRequest& request, const PreparedCommand& command,
                                             int stdout_fd, int stderr_fd);

// Waiting and signals.

// How the child ended, without reaping it; none while it runs. With `block`
// this waits for the end.
std::expected<std::optional<ExitStatus>, std::error_code> peek_exit(pid_t pid, bool block);

// Waits for the child and releases its process id. Fails only when the child
// is no longer ours to wait for.
std::expected<ExitStatus, int> reap(pid_t pid);

// The child is not reaped before its owner lets it go, so its process id and
// group id cannot have been reused by then.
std::expected<void, std::error_code> signal_child(pid_t pid, bool grouped, int signal_number);

// Lines.

// Splits a stream into lines for a callback: a line feed ends a line and a
// carriage return just before it is removed; a line longer than the cap keeps
// its first `cap` bytes and loses the rest.
class LineSplitter {
 public:
  LineSplitter(LineCallback callback, std::size_t cap)
      : callback_(std::move(callback)), cap_(std::clamp<std::size_t>(cap, 1, kReadChunk * 1024)) {}

  void feed(std::string_view bytes);
  // The stream ended: a last line without a line feed is still a line.
  void finish();

 private:
  // One byte more than the cap is kept, so a line of exactly `cap` bytes
  // followed by "\r\n" is not taken for a longer one.
  void append(std::string_view piece);
  void deliver(bool ended_by_newline);

  LineCallback callback_;
  std::size_t cap_;
  std::string line_;
  bool overflow_ = false;
};

// Body of a reader thread: lines until the end of the stream, or, once the
// handle is being destroyed, what the pipe holds at that moment.
void read_lines(int fd, int stop_fd, LineSplitter& lines);

}  // namespace quorvane::platform::detail
