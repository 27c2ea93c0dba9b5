// Child processes: exact arguments, environment and working folder, both
// pipes drained together, limits on time and output, exit codes apart from
// signals, start failures with the system's text, and the line-by-line handle
// (order, line ends, long lines, signals, stop, exit notice, safe destruction).
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/process_end.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::testing::ended_within_seconds;

constexpr std::size_t kMiB = 1024 * 1024;

// Lines collected from a reader thread.
class LineLog {
 public:
  LineCallback callback() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The first line, once one has arrived (generous bound).
  std::optional<std::string> first_line() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [this] { return !lines_.empty(); })) return std::nullopt;
    return lines_.front();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// try_wait's answer, which must not be a failure.
std::optional<ExitStatus> polled(const ChildProcess& child) {
  const auto status = child.try_wait();
  EXPECT_TRUE(status) << status.error().message();
  return status ? *status : std::nullopt;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ignore_broken_pipe_signal(); }

  // A shell script in the scratch folder, executable.
  fs::path script(const std::string& name, const std::string& body) const {
    const fs::path file = folder_ / name;
    quorvane::testing::write_bytes(file, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  static ChildProcessRequest shell(const std::string& command) { return {"/bin/sh", {"-c", command}}; }

  static CompletedProcess run(const ChildProcessRequest& request, const CaptureOptions& options = {}) {
    auto result = run_and_capture(request, options);
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : CompletedProcess{};
  }

  quorvane::testing::TempFolder folder_{"quorvane-child"};
};

TEST_F(ChildProcessTest, BothPipesFloodedAreDrainedWholeWhicheverComesFirst) {
  const std::string eight_mib = std::to_string(8 * kMiB);
  const std::string to_stdout = "head -c " + eight_mib + " /dev/zero | tr '\\0' o";
  const std::string to_stderr = "head -c " + eight_mib + " /dev/zero | tr '\\0' e >&2";
  for (const std::string& order : {to_stderr + "; " + to_stdout, to_stdout + "; " + to_stderr,
                                   "(" + to_stderr + ") & " + to_stdout + "; wait"}) {
    SCOPED_TRACE(order);
    CaptureOptions options;
    options.time_limit = 60s;  // a deadlock fails here instead of hanging the suite
    const CompletedProcess done = run(shell(order), options);
    EXPECT_FALSE(done.timed_out);
    EXPECT_EQ(done.status, ExitStatus::exited(0));
    EXPECT_EQ(done.standard_output.bytes.size(), 8 * kMiB);
    EXPECT_EQ(done.standard_error.bytes.size(), 8 * kMiB);
    EXPECT_TRUE(std::ranges::all_of(done.standard_output.bytes, [](char c) { return c == 'o'; }));
    EXPECT_TRUE(std::ranges::all_of(done.standard_error.bytes, [](char c) { return c == 'e'; }));
    EXPECT_FALSE(done.standard_output.truncated());
  }
}

TEST_F(ChildProcessTest, TimeLimitKillsTheChildAndItsGroupPromptly) {
  const auto started = std::chrono::steady_clock::now();
  CaptureOptions options;
  options.time_limit = 200ms;
  const CompletedProcess sleeper = run({"/bin/sleep", {"100"}}, options);
  EXPECT_TRUE(sleeper.timed_out);
  EXPECT_EQ(sleeper.status, ExitStatus::killed_by(SIGKILL));

  // A shell that waits for a sleeper of its own: the whole group goes.
  const fs::path pid_file = folder_ / "sleeper.pid";
  ChildProcessRequest group = shell("sleep 100 & echo $! > '" + pid_file.string() + "'; echo started; wait");
  group.grouping = ProcessGrouping::ownGroup;
  // Long enough for the shell to have started its sleeper on a loaded machine.
  options.time_limit = 2s;
  const CompletedProcess waited = run(group, options);
  EXPECT_TRUE(waited.timed_out);
  EXPECT_EQ(waited.status, ExitStatus::killed_by(SIGKILL));
  EXPECT_EQ(waited.standard_output.bytes, "started\n");
  const pid_t grandchild = std::stoi(quorvane::testing::read_bytes(pid_file));
  EXPECT_TRUE(ended_within_seconds(grandchild, 5));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// Without a group of its own only the child can be killed; a descendant
// that keeps the pipes open must not hold the result past the time limit.
TEST_F(ChildProcessTest, TimeLimitEndsTheRunEvenWhenAnEscapedDescendantHoldsThePipes) {
  const auto started = std::chrono::steady_clock::now();
  CaptureOptions options;
  // Long enough for the shell to have exited on a loaded machine.
  options.time_limit = 2s;
  const CompletedProcess done = run(shell("sleep 100 & echo $!; exit 4"), options);
  EXPECT_TRUE(done.timed_out);
  EXPECT_EQ(done.status, ExitStatus::exited(4));  // it had ended by itself
  const pid_t descendant = std::stoi(done.standard_output.bytes);
  ::kill(descendant, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// With a reading time after the exit, the run ends with the child: what it
// left holding its output (in its group, or in a session of its own) is read
// for that long, then the group is killed and the pipes let go. What it left
// in its group with its output closed is killed as soon as it has exited. The
// child's own exit is the result, not a time-out.
TEST_F(ChildProcessTest, ReadingAfterTheExitEndsWhatTheChildLeftBehind) {
  const fs::path pid_file = folder_ / "left.pid";
  const std::string leftover = "sh -c 'echo $$ > \"" + pid_file.string() + "\"; sleep 0.3; echo late; exec sleep 100'";
  const struct {
    const char* name;
    std::string command;
    const char* output;
    bool reads_on;  // something held the output past the exit
    bool killed;    // what stayed in the group ends with the run
  } cases[] = {
      {"in the group", leftover + " & echo early; exit 3", "early\nlate\n", true, true},
      {"in a session of its own", "setsid " + leftover + " & echo early; exit 3", "early\nlate\n", true, false},
      {"in the group, its output closed",
       "sleep 100 >/dev/null 2>&1 & echo $! > \"" + pid_file.string() + "\"; echo early; exit 3", "early\n", false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    ChildProcessRequest request = shell(c.command);
    request.grouping = ProcessGrouping::ownGroup;
    CaptureOptions options;
    options.time_limit = 30s;  // without the reading time the run lasts this long
    // Well past the late line, on a loaded machine too.
    options.read_after_exit = 2s;
    const auto started = std::chrono::steady_clock::now();
    const CompletedProcess done = run(request, options);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(done.timed_out);
    EXPECT_EQ(done.status, ExitStatus::exited(3));
    EXPECT_EQ(done.standard_output.bytes, c.output);
    if (c.reads_on) {
      EXPECT_GE(took, 2s);
    }
    EXPECT_LT(took, 10s);
    const pid_t left = std::stoi(quorvane::testing::read_bytes(pid_file));
    EXPECT_EQ(ended_within_seconds(left, c.killed ? 5 : 0), c.killed);
    ::kill(left, SIGKILL);
  }
}

TEST_F(ChildProcessTest, ExitCodeAndSignalAreReportedApart) {
  const struct {
    const char* command;
    ExitStatus expected;
  } cases[] = {
      {"exit 0", ExitStatus::exited(0)},
      {"exit 3", ExitStatus::exited(3)},
      {"exit 255", ExitStatus::exited(255)},
      {"kill -TERM $$", ExitStatus::killed_by(SIGTERM)},
      {"kill -KILL $$", ExitStatus::killed_by(SIGKILL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CompletedProcess done = run(shell(c.command));
    EXPECT_EQ(done.status, c.expected);
    EXPECT_EQ(done.status.success(), c.expected.exit_code == 0);
    EXPECT_FALSE(done.timed_out);
    EXPECT_FALSE(done.stopped);
  }
}

TEST_F(ChildProcessTest, StartFailuresCarryTheSystemsText) {
  const fs::path not_executable = folder_ / "plain.txt";
  quorvane::testing::write_bytes(not_executable, "echo never\n");
  ::chmod(not_executable.c_str(), 0644);
  ChildProcessRequest missing_folder{"/bin/true"};
  missing_folder.working_folder = folder_ / "no-such-folder";
  ChildProcessRequest file_as_folder{"/bin/true"};
  file_as_folder.working_folder = not_executable;
  ChildProcessRequest bad_environment{"/bin/true"};
  bad_environment.environment_added = {{"A=B", "c"}};

  const struct {
    const char* name;
    ChildProcessRequest request;
    int error;
  } cases[] = {
      {"missing executable", {folder_ / "no-such-program"}, ENOENT},
      {"not executable", {not_executable}, EACCES},
      {"folder as executable", {folder_.path()}, EACCES},
      {"missing working folder", missing_folder, ENOENT},
      {"file as working folder", file_as_folder, ENOTDIR},
      {"argument with a NUL byte", {"/bin/echo", {std::string("a\0b", 3)}}, EINVAL},
      {"environment name with '='", bad_environment, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto captured = run_and_capture(c.request);
    ASSERT_FALSE(captured);
    EXPECT_EQ(captured.error().error.value(), c.error);
    EXPECT_EQ(captured.error().message, std::system_category().message(c.error));
    const auto spawned = spawn_with_line_callbacks(c.request, nullptr, nullptr);
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().error.value(), c.error);
  }
  EXPECT_EQ(std::system_category().message(ENOENT), "No such file or directory");
}

TEST_F(ChildProcessTest, ArgumentsArriveExactlyAsGivenWithoutAShell) {
  const fs::path marker = folder_ / "substituted";
  const fs::path echo_args = script("args.sh", R"(printf '%s\n' "$#"; for a in "$@"; do printf '[%s]\n' "$a"; done)");
  const std::vector<std::string> arguments = {
      "with spaces", "\"double\" 'single'", "$(touch " + marker.string() + ")", "", "*", "back\\slash; echo no", "`id`",
  };
  const CompletedProcess done = run({echo_args, arguments});
  std::string expected = std::to_string(arguments.size()) + "\n";
  for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(done.standard_output.bytes, expected);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ChildProcessTest, OutputLimitsKeepTheHeadAndTheTail) {
  std::string hundred;  // every byte tells its place
  for (int i = 0; i < 100; ++i) hundred += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[i % 64];
  ASSERT_EQ(hundred.size(), 100u);
  const fs::path print = script("print.sh", "printf '%s' '" + hundred + "'; printf '%s' '" + hundred + "' >&2");
  const struct {
    const char* name;
    OutputLimit limit;
    std::string kept;
    std::uint64_t discarded;
  } cases[] = {
      {"whole", OutputLimit::whole(), hundred, 0},
      {"first 10", OutputLimit::first(10), hundred.substr(0, 10), 90},
      {"first 0", OutputLimit::first(0), "", 100},
      {"first 10 and last 5", OutputLimit::first_and_last(10, 5), hundred.substr(0, 10) + hundred.substr(95), 85},
      {"last 7 only", OutputLimit::first_and_last(0, 7), hundred.substr(93), 93},
      {"exactly fits", OutputLimit::first_and_last(60, 40), hundred, 0},
      {"room to spare", OutputLimit::first_and_last(60, 60), hundred, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOptions options;
    options.stderr_limit = c.limit;
    const CompletedProcess done = run({print}, options);
    EXPECT_EQ(done.standard_output.bytes, hundred);  // each stream has its own limit
    EXPECT_EQ(done.standard_error.bytes, c.kept);
    EXPECT_EQ(done.standard_error.discarded, c.discarded);
    EXPECT_EQ(done.standard_error.truncated(), c.discarded > 0);
    EXPECT_EQ(done.standard_error.cut_at, c.discarded > 0 ? std::min<std::size_t>(c.limit.head, 100) : c.kept.size());
  }
}

// The installer rule: whole up to 8 MiB, beyond that the first and the last
// 4 MiB, over many reads so the tail ring wraps around.
TEST_F(ChildProcessTest, HeadAndTailOfALongStreamAreExact) {
  std::string expected;
  for (int i = 1; i <= 1'500'000; ++i) expected += std::to_string(i) + "\n";
  ASSERT_GT(expected.size(), 8 * kMiB);
  CaptureOptions options;
  options.stdout_limit = OutputLimit::first_and_last(4 * kMiB, 4 * kMiB);
  const CompletedProcess done = run({"/usr/bin/seq", {"1", "1500000"}}, options);
  const CapturedOutput& out = done.standard_output;
  ASSERT_EQ(out.bytes.size(), 8 * kMiB);
  EXPECT_EQ(out.cut_at, 4 * kMiB);
  EXPECT_EQ(out.discarded, expected.size() - 8 * kMiB);
  EXPECT_TRUE(out.bytes.substr(0, 4 * kMiB) == expected.substr(0, 4 * kMiB));
  EXPECT_TRUE(out.bytes.substr(4 * kMiB) == expected.substr(expected.size() - 4 * kMiB));
}

TEST_F(ChildProcessTest, EnvironmentIsTheLaunchersWithRemovalsAndAdditions) {
  quorvane::testing::ScopedEnv kept("QUORVANE_CHILD_KEPT", "kept");
  quorvane::testing::ScopedEnv dropped("JAVA_TOOL_OPTIONS", "-Xmx1m");
  quorvane::testing::ScopedEnv replaced("QUORVANE_CHILD_REPLACED", "old");
  ChildProcessRequest request = shell(
      R"(printf '%s|%s|%s|%s\n' "${QUORVANE_CHILD_KEPT-unset}" "${JAVA_TOOL_OPTIONS-unset}" )"
      R"("${QUORVANE_CHILD_REPLACED-unset}" "${QUORVANE_CHILD_ADDED-unset}")");
  EXPECT_EQ(run(request).standard_output.bytes, "kept|-Xmx1m|old|unset\n");

  request.environment_removed = {"JAVA_TOOL_OPTIONS"};
  request.environment_added = {{"QUORVANE_CHILD_REPLACED", "new"}, {"QUORVANE_CHILD_ADDED", "a b=c"}};
  EXPECT_EQ(run(request).standard_output.bytes, "kept|unset|new|a b=c\n");
}

TEST_F(ChildProcessTest, StandardInputIsEmptyAndTheWorkingFolderIsHonoured) {
  CaptureOptions options;
  options.time_limit = 30s;
  const CompletedProcess cat = run({"/bin/cat"}, options);
  EXPECT_FALSE(cat.timed_out);
  EXPECT_EQ(cat.status, ExitStatus::exited(0));
  EXPECT_EQ(cat.standard_output.bytes, "");

  const fs::path sub = folder_ / "work folder";
  fs::create_directory(sub);
  ChildProcessRequest pwd{"/bin/pwd", {"-P"}};
  pwd.working_folder = sub;
  EXPECT_EQ(run(pwd).standard_output.bytes, fs::canonical(sub).string() + "\n");

  // A relative program is the launcher's, not one in the child's folder.
  const fs::path local = fs::relative(script("here.sh", "echo here"), fs::current_path());
  ChildProcessRequest relative{local};
  relative.working_folder = sub;
  EXPECT_EQ(run(relative).standard_output.bytes, "here\n");
}

// The launcher ignores SIGPIPE: its own writes fail with EPIPE, while its
// children still start with every signal at its default action.
TEST_F(ChildProcessTest, BrokenPipeFailsTheWriteAndChildrenKeepDefaultSignals) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);

  // The mask of ignored signals, in hexadecimal, from a status file.
  const auto ignored = [](const std::string& status) {
    const auto at = status.find("SigIgn:\t");
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + 8, 16), nullptr, 16);
  };
  const unsigned long long broken_pipe = 1ull << (SIGPIPE - 1);
  ASSERT_NE(ignored(quorvane::testing::read_bytes("/proc/self/status")) & broken_pipe, 0u);
  const CompletedProcess done = run({"/bin/cat", {"/proc/self/status"}});
  EXPECT_EQ(ignored(done.standard_output.bytes) & broken_pipe, 0u) << done.standard_output.bytes;
}

TEST_F(ChildProcessTest, StopRequestKillsTheCapturedChild) {
  std::stop_source before;
  before.request_stop();
  CaptureOptions options;
  options.stop = before.get_token();
  const CompletedProcess at_once = run({"/bin/sleep", {"100"}}, options);
  EXPECT_TRUE(at_once.stopped);
  EXPECT_EQ(at_once.status, ExitStatus::killed_by(SIGKILL));

  // The stop comes once the child has written its line (a loaded machine may
  // take longer than any fixed pause to get there).
  std::stop_source later;
  options.stop = later.get_token();
  const fs::path ready = folder_ / "ready";
  std::jthread stopper([&later, ready] {
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    later.request_stop();
  });
  const CompletedProcess stopped = run(shell("echo before; touch '" + ready.string() + "'; exec sleep 100"), options);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.timed_out);
  EXPECT_EQ(stopped.status, ExitStatus::killed_by(SIGKILL));
  EXPECT_EQ(stopped.standard_output.bytes, "before\n");
}

TEST_F(ChildProcessTest, LinesArriveInOrderWithoutTheirLineEnds) {
  LineLog out;
  LineLog err;
  {
    auto child = spawn_with_line_callbacks(
        shell(R"(printf 'one\ntwo\r\n\nmid\rdle\nlast'; printf 'e1\r\ne2\r' >&2)"), out.callback(), err.callback());
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
  }  // the handle delivers what is left, then joins its readers
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"one", "two", "", "mid\rdle", "last"}));
  // A carriage return ends nothing by itself, even at the very end.
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"e1", "e2\r"}));
}

// A slow consumer must not lose the last lines of a child that has ended:
// destroying the handle delivers what is still in the pipe.
TEST_F(ChildProcessTest, DestroyingTheHandleDeliversLinesStillInThePipe) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> ended;
  std::jthread releaser([&release, has_ended = ended.get_future()] {
    has_ended.wait();
    std::this_thread::sleep_for(100ms);  // the handle is being destroyed by now
    release.set_value();
  });
  std::vector<std::string> lines;  // only the reader thread touches it until the handle is gone
  LineCallback slow = [&lines, released](std::string_view line) {
    if (lines.empty()) released.wait();
    lines.emplace_back(line);
  };
  {
    auto child = spawn_with_line_callbacks(shell("echo first; sleep 0.2; echo second; echo third"), slow, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
    ended.set_value();
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(ChildProcessTest, LongLinesKeepTheirStartAndLoseTheRest) {
  LineLog out;
  {
    auto child = spawn_with_line_callbacks(
        shell(R"(head -c 100000 /dev/zero | tr '\0' a; printf '\nafter\n'; head -c 65536 /dev/zero | tr '\0' b; printf '\r\n')"),
        out.callback(), nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
  }
  EXPECT_EQ(out.lines(), (std::vector<std::string>{std::string(64 * 1024, 'a'), "after", std::string(64 * 1024, 'b')}));

  LineLog small;
  LineSpawnOptions options;
  options.max_line_bytes = 4;
  {
    auto child = spawn_with_line_callbacks(shell(R"(printf 'abcd\r\nabcde\nabc\r\nxy\nabcd\r\rz\nabcdefgh')"),
                                           small.callback(), nullptr, options);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
  }
  EXPECT_EQ(small.lines(), (std::vector<std::string>{"abcd", "abcd", "abc", "xy", "abcd", "abcd"}));
}

TEST_F(ChildProcessTest, HandleReportsRunningThenHowItEnded) {
  const struct {
    const char* name;
    std::expected<void, std::error_code> (ChildProcess::*end)();
    int signal_number;
  } cases[] = {
      {"terminate", &ChildProcess::terminate, SIGTERM},
      {"kill", &ChildProcess::kill, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = spawn_with_line_callbacks({"/bin/sleep", {"100"}}, nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_GT(child->pid(), 0u);
    EXPECT_EQ(polled(*child), std::optional<ExitStatus>());
    EXPECT_TRUE((*child.*c.end)());
    EXPECT_EQ(child->wait(), ExitStatus::killed_by(c.signal_number));
    EXPECT_EQ(polled(*child), std::optional(ExitStatus::killed_by(c.signal_number)));
    EXPECT_TRUE(child->kill());  // an ended child: nothing to do, no failure
  }

  std::promise<ExitStatus> noticed;
  LineSpawnOptions options;
  options.on_exit = [&noticed](ExitStatus status) { noticed.set_value(status); };
  auto child = spawn_with_line_callbacks(shell("exit 7"), nullptr, nullptr, std::move(options));
  ASSERT_TRUE(child);
  auto notice = noticed.get_future();
  ASSERT_EQ(notice.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(notice.get(), ExitStatus::exited(7));
  EXPECT_EQ(polled(*child), std::optional(ExitStatus::exited(7)));
  EXPECT_EQ(child->wait(), ExitStatus::exited(7));
}

TEST_F(ChildProcessTest, StopRequestKillsTheSpawnedChild) {
  std::stop_source stop;
  LineSpawnOptions options;
  options.stop = stop.get_token();
  auto child = spawn_with_line_callbacks({"/bin/sleep", {"100"}}, nullptr, nullptr, options);
  ASSERT_TRUE(child);
  stop.request_stop();
  EXPECT_EQ(child->wait(), ExitStatus::killed_by(SIGKILL));
}

// The game leads its own session; killing it takes what it started along.
TEST_F(ChildProcessTest, OwnSessionIsSignalledAsAWhole) {
  LineLog out;
  ChildProcessRequest request = shell("sleep 100 & echo $!; wait");
  request.grouping = ProcessGrouping::ownSession;
  auto child = spawn_with_line_callbacks(request, out.callback(), nullptr);
  ASSERT_TRUE(child);
  const auto line = out.first_line();
  ASSERT_TRUE(line);
  const pid_t grandchild = std::stoi(*line);
  const pid_t leader = static_cast<pid_t>(child->pid());
  EXPECT_EQ(::getsid(leader), leader);
  EXPECT_EQ(::getpgid(grandchild), leader);
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->wait(), ExitStatus::killed_by(SIGKILL));
  EXPECT_TRUE(ended_within_seconds(grandchild, 5));
}

// Dropping a handle kills and reaps a child still running, and does not wait
// for a descendant that still holds the pipes.
TEST_F(ChildProcessTest, DestroyingTheHandleKillsReapsAndDoesNotHang) {
  pid_t pid = 0;
  {
    auto child = spawn_with_line_callbacks({"/bin/sleep", {"100"}}, nullptr, nullptr);
    ASSERT_TRUE(child);
    pid = static_cast<pid_t>(child->pid());
  }
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  LineLog out;
  pid_t descendant = 0;
  {
    auto child = spawn_with_line_callbacks(shell("sleep 100 & echo $!"), out.callback(), nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
  }
  ASSERT_EQ(out.lines().size(), 1u);
  descendant = std::stoi(out.lines().front());
  EXPECT_FALSE(ended_within_seconds(descendant, 0));  // still running, pipes open
  ::kill(descendant, SIGKILL);

  // A moved-from handle holds nothing.
  auto child = spawn_with_line_callbacks({"/bin/true"}, nullptr, nullptr);
  ASSERT_TRUE(child);
  ChildProcess owner = std::move(*child);
  EXPECT_EQ(child->pid(), 0u);
  EXPECT_FALSE(child->try_wait());
  EXPECT_EQ(owner.wait(), ExitStatus::exited(0));
}

}  // namespace
}  // namespace quorvane::platform
