#pragma once
// Child processes: started from a path and an argument list (never through a
// shell), standard input empty, standard output and error piped back and always
// drained, so a child can never stall on a full pipe. Two ways to run one:
//  - run_and_capture: run to the end and keep what it printed (a runtime check,
//    an installer run), with an optional time limit, output limits and stop;
//  - spawn_with_line_callbacks: start it and hand each output line to a
//    callback while it runs (the game), through a handle that owns the child.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvane::platform {

// Makes a write to a pipe or socket whose reader is gone fail with EPIPE
// instead of ending the whole process. Called once at the start of every
// program of the project. Children still start with the default action.
void ignore_broken_pipe_signal();

// Where the child stands among process groups.
enum class ProcessGrouping {
  sameAsLauncher,  // stays in the launcher's group and session
  ownGroup,        // leads a new process group (signals reach what it starts too)
  ownSession,      // leads a new session and group: it outlives the terminal of the launcher
};

struct ChildProcessRequest {
  // The program to run. A relative path is taken from the launcher's working
  // folder (not the child's); no search through PATH happens.
  std::filesystem::path executable;
  // The arguments after the program name, passed exactly as they are. The
  // child's own first argument (argv[0]) is the executable path.
  std::vector<std::string> arguments;
  // The child's working folder; the launcher's when absent.
  std::optional<std::filesystem::path> working_folder;
  // The environment is the launcher's, without these names...
  std::vector<std::string> environment_removed;
  // ...and with these name/value pairs added (replacing a value it had).
  std::vector<std::pair<std::string, std::string>> environment_added;
  ProcessGrouping grouping = ProcessGrouping::sameAsLauncher;
};

// How a child ended: exactly one of the two is set.
struct ExitStatus {
  std::optional<int> exit_code;  // it exited with this code
  std::optional<int> signal;     // a signal ended it

  static ExitStatus exited(int code) { return {code, std::nullopt}; }
  static ExitStatus killed_by(int signal_number) { return {std::nullopt, signal_number}; }
  bool success() const { return exit_code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// The child could not be started or waited for (or, for the handle, its
// readers could not be started): the system's error and its own text (for
// example "No such file or directory" for a missing program or working folder,
// "Permission denied" for a file that is not executable). Arguments,
// environment names or values holding a NUL byte, and environment names that
// are empty or hold "=", fail with "Invalid argument" before anything starts.
struct SpawnError {
  std::error_code error;
  std::string message;
};

// How much of one output stream is kept: its first `head` bytes and its last
// `tail` bytes. Everything fits when the stream is at most head + tail bytes
// long; beyond that the middle is read and discarded.
struct OutputLimit {
  std::size_t head = std::numeric_limits<std::size_t>::max();
  std::size_t tail = 0;

  static OutputLimit whole() { return {}; }
  static OutputLimit first(std::size_t bytes) { return {bytes, 0}; }
  static OutputLimit first_and_last(std::size_t head_bytes, std::size_t tail_bytes) {
    return {head_bytes, tail_bytes};
  }
};

// What was kept of one output stream.
struct CapturedOutput {
  // The kept bytes: the head, then the tail, joined.
  std::string bytes;
  // How many bytes of the middle were discarded; 0 when the stream is whole.
  std::uint64_t discarded = 0;
  // Where in `bytes` the discarded middle was (the length of the head);
  // bytes.size() when nothing was discarded.
  std::size_t cut_at = 0;

  bool truncated() const { return discarded > 0; }
};

struct CaptureOptions {
  // When the run (reading included) lasts longer, the child is killed with
  // SIGKILL, its whole group when it leads one, and the result says timed_out.
  std::optional<std::chrono::milliseconds> time_limit;
  OutputLimit stdout_limit;
  OutputLimit stderr_limit;
  // A stop request kills the child the same way; the result says stopped.
  std::stop_token stop;
  // Once the child itself has exited, its output is read on for at most this
  // long; then the pipes are let go, so a descendant that holds them (one in a
  // session of its own included) cannot keep the run waiting, and what is left
  // of the child's group is killed, whether it still held them or not. The
  // result is the child's own. Without it the run waits until both streams
  // are closed.
  std::optional<std::chrono::milliseconds> read_after_exit;
};

struct CompletedProcess {
  ExitStatus status;
  bool timed_out = false;
  bool stopped = false;
  CapturedOutput standard_output;
  CapturedOutput standard_error;
};

// Runs the child to its end and returns how it ended with what it printed.
// Without a time limit, a stop or a reading time after the exit this waits
// until the child has exited and both of its output streams are closed (by it
// and by whatever it started).
// After a time-out or a stop, whatever is already in the pipes is kept and
// the result comes as soon as the child itself has ended.
std::expected<CompletedProcess, SpawnError> run_and_capture(const ChildProcessRequest& request,
                                                            const CaptureOptions& options = {});

// One output line, without its line feed (and without the carriage return
// just before it).
using LineCallback = std::function<void(std::string_view line)>;

struct LineSpawnOptions {
  // Longer lines are cut (the cap is at least 1 byte and at most 64 MiB):
  // their first max_line_bytes bytes are delivered as
  // the line and the rest, up to the line feed, is dropped. Dropping rather
  // than splitting means the tail of a long line never arrives as a line of
  // its own, cut away from whatever its start said.
  std::size_t max_line_bytes = 64 * 1024;
  // A stop request kills the child (see ChildProcess::kill).
  std::stop_token stop;
  // Called once, on a thread of the handle, when the child has ended (not
  // when the handle is destroyed first). Lines may still be arriving then.
  std::function<void(ExitStatus)> on_exit;
};

// A running (or ended) child started by spawn_with_line_callbacks.
//
// Two reader threads hand the lines of standard output and standard error to
// their callbacks, in order, each stream on its own thread; a last line
// without a line feed is delivered when the stream ends. A null callback still
// drains its stream.
//
// The ended child is reaped only when the handle is destroyed, so its process
// id (and group) stays reserved to it and a signal sent through the handle can
// never reach an unrelated process.
//
// Destroying the handle: a child still running is killed (SIGKILL, its group
// when it leads one) and reaped; the readers deliver what is already in the
// pipes, then stop (a descendant still holding a pipe does not hold them up)
// and are joined. Keep the handle for as long as the child should run, and
// never destroy it from inside one of its own callbacks.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::uint32_t pid() const;

  // Without waiting: none while the child runs, how it ended once it has.
  // Fails only when the system cannot tell (the child was reaped elsewhere).
  std::expected<std::optional<ExitStatus>, std::error_code> try_wait() const;
  // Blocks until the child has ended.
  std::expected<ExitStatus, std::error_code> wait() const;

  // Without waiting: whether the child, or, when it leads a process group,
  // any process of its group, still runs. What the child started lives on
  // after it in its group; the group stays the child's until the handle lets
  // the child go.
  bool group_running() const;
  // Waits until group_running() turns false, at most `limit`; true when it did.
  bool wait_for_group_end(std::chrono::milliseconds limit) const;

  // SIGTERM / SIGKILL / any signal, to the child's process group when it leads
  // one, else to the child alone. Signalling a child that has already ended
  // succeeds and does nothing.
  std::expected<void, std::error_code> terminate();
  std::expected<void, std::error_code> kill();
  std::expected<void, std::error_code> send_signal(int signal_number);

  struct State;

 private:
  explicit ChildProcess(std::unique_ptr<State> state);
  friend std::expected<ChildProcess, SpawnError> spawn_with_line_callbacks(const ChildProcessRequest&,
                                                                          LineCallback, LineCallback,
                                                                          LineSpawnOptions);
  std::unique_ptr<State> state_;
};

// Starts the child and returns its handle at once.
std::expected<ChildProcess, SpawnError> spawn_with_line_callbacks(const ChildProcessRequest& request,
                                                                  LineCallback on_stdout_line,
                                                                  LineCallback on_stderr_line,
                                                                  LineSpawnOptions options = {});

// Starts a program that outlives the launcher (a freshly installed launcher
// restarting itself): its own session, standard input from /dev/null, standard
// output and error shared with the launcher's, and nobody waits for it. Gives
// its process id.
std::expected<std::uint32_t, SpawnError> spawn_detached(const ChildProcessRequest& request);

}  // namespace quorvane::platform
