/*
 * Starts real processes as the game and follows them from launch to end: what reaches the game,
 * what is logged, how a stop works and which launches count as failed. Most launches run the fake
 * game on Java 17; where the shape of the process tree matters, a shell script takes Java's place.
 * A single slot records the running game for the whole test process, so start_game_process,
 * is_main_instance_running and stop_main_instance see the same game, and each test has to leave
 * the slot empty. The last part covers debug mode with its log file and terminal.
 */
#include "minecraft/launch/game_process.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "fake_game.hpp"
#include "minecraft/instance/process_slot.hpp"
#include "minecraft/launch/game_slot_commands.hpp"
#include "support/process_end.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using minecraft::MinecraftErrorCode;
using quorvane::testing::process_runs;
using quorvane::testing::read_bytes;
using quorvane::testing::ScopedEnv;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Has to reach the game, but must not appear in its command line, in the logs or in a returned
// command; the tests search each of those for it.
constexpr std::string_view kToken = "eyJ0eXAiOiJKV1Qi.fake-access-token.sig";

// Reads the entry itself and not a link's target, so the expected modes also rule out a link in
// its place.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A folder that does not exist gives an empty list, so a launch that failed before creating it
// also counts as having left nothing.
std::vector<fs::path> argument_files(const fs::path& temp) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temp, error)) {
    if (entry.path().extension() == ".args") found.push_back(entry.path());
  }
  return found;
}

// The system separates the arguments in cmdline with zero bytes. As spaces they can be searched
// like ordinary text, for example for an argument that starts with @.
std::string proc_text(std::uint32_t pid, const char* what) {
  std::string bytes = read_bytes(fs::path("/proc") / std::to_string(pid) / what);
  for (char& c : bytes) c = c == '\0' ? ' ' : c;
  return bytes;
}

// Asks the condition before looking at the clock, so one that already holds succeeds without
// waiting, and it is asked once more after the last sleep.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int count_of(const std::string& text, std::string_view what) {
  int n = 0;
  // Moves on by one character after a hit, so overlapping matches would count as well.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Captures what the launch and the game's output threads write to the
// standard error stream (a file, so the game's lines never block).
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  // A failed assertion leaves the test before take() is called. GoogleTest allows one capture of
  // this stream at a time, so an open one has to be ended here or the next test could not begin
  // its own.
  ~StderrCapture() {
    if (!done_) ::testing::internal::GetCapturedStderr();
  }
  // Ends the capture, so it may be called once per object, after the game has stopped and its
  // lines are in.
  std::string take() {
    done_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool done_ = false;
};

// Prepares Java, a jar and a game folder for each test and ends whatever game the test leaves
// running.
class GameProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    auto home = testing::system_java17_home();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without Java.
    ASSERT_TRUE(home) << "openjdk-17-jdk-headless is not installed (scripts/setup.sh installs it)";
    java_ = *home / "bin/java";
    testing::write_fake_game_jar(jar_, testing::kVanillaMainClass);
    fs::create_directories(game_);
  }
  // The slot outlives the fixture, so a game left by a failed test would make the next launch be
  // refused. The result is dropped because there is often nothing left to stop.
  void TearDown() override { (void)stop_main_instance(services_); }

  const Services services_;

  // Returns a new copy each time, so a test can change the Java path or the arguments without
  // touching another launch.
  LaunchSpec spec() const {
    LaunchSpec spec;
    spec.java_executable_path = java_;
    spec.main_class = std::string(testing::kVanillaMainClass);
    // Ten entries, which is the argsCount expected in the log. The returned command has the Java
    // path in front, so the token at index 7 here is at index 8 there.
    spec.full_args = {"-Xmx256M",   "-cp",      jar_.string(),           spec.main_class, "--username",
                      "Player",     "--accessToken", std::string(kToken), "--userProperties", "{}"};
    spec.working_directory = game_;
    spec.version_id = "1.20.1";
    spec.temp_directory = temp_;
    // Output lines of the game that hold one of these texts are replaced before they are logged.
    spec.secrets = {std::string(kToken)};
    return spec;
  }
  // The user's temporary folder, the number that ends the debug log's name, and how long a launch
  // watches for an early exit.
  GameProcessOptions options() const { return {folder_ / "user-tmp", 1700000000123, 1500ms}; }

  TempFolder folder_;
  fs::path java_;
  fs::path jar_ = folder_ / "versions/1.20.1/1.20.1.jar";
  fs::path game_ = folder_ / "instances/main/game";
  fs::path temp_ = folder_ / "temp";
};

TEST_F(GameProcess, StartRelayAndStop) {
  // Begins before the launch, because the first lines are written while it starts.
  StderrCapture capture;
  auto started = start_game_process(spec(), options());
  ASSERT_TRUE(started) << started.error().message << " " << started.error().details.value_or("");
  EXPECT_GT(started->pid, 0u);
  // The value after --userProperties is hidden too, although it is not among the secrets: here the
  // option's name decides.
  EXPECT_THAT(started->command,
              ElementsAre(java_.string(), "-Xmx256M", "-cp", jar_.string(), "net.minecraft.client.main.Main",
                          "--username", "Player", "--accessToken", "<redacted>", "--userProperties", "<redacted>"));
  EXPECT_EQ(started->workingDirectory, game_);
  EXPECT_EQ(started->javaExecutablePath, java_);
  EXPECT_EQ(started->versionId, "1.20.1");

  // The game got the real token; its command line names only the argument file.
  auto report = testing::wait_for_fake_game_report(game_);
  ASSERT_TRUE(report);
  EXPECT_THAT(report->args, ElementsAre("--username", "Player", "--accessToken", std::string(kToken),
                                        "--userProperties", "{}"));
  const std::string cmdline = proc_text(started->pid, "cmdline");
  EXPECT_THAT(cmdline, Not(HasSubstr(std::string(kToken))));
  EXPECT_THAT(cmdline, HasSubstr(" @" + temp_.string()));
  // The file stays while the game runs and goes when the game has ended, as the check after the
  // stop shows.
  auto files = argument_files(temp_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(mode_of(files[0]), 0600u);
  // Its own session (the launcher's terminal closing never reaches it) and no input.
  EXPECT_EQ(::getsid(static_cast<pid_t>(started->pid)), static_cast<pid_t>(started->pid));
  // With no input behind it, a read by the game ends at once instead of waiting for the launcher's
  // terminal.
  EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(started->pid) / "fd/0"), "/dev/null");

  EXPECT_EQ(is_main_instance_running(services_), true);
  // A second launch is refused while the game runs, before it logs anything.
  auto second = start_game_process(spec(), options());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);
  EXPECT_EQ(second.error().message,
            "Une instance de Minecraft est deja en cours d'execution. Veuillez la fermer avant d'en lancer une nouvelle.");
  // The refused launch wrote no argument file; the one found belongs to the running game.
  EXPECT_EQ(argument_files(temp_).size(), 1u);

  ASSERT_TRUE(eventually([&] { return fs::exists(game_ / "fake-game-report.txt"); }));
  std::this_thread::sleep_for(300ms);  // the game registers its shutdown hook
  ASSERT_TRUE(stop_main_instance(services_));
  // Signal 0 sends nothing and only asks whether the process exists. It would still succeed for an
  // ended process that nobody has reaped.
  EXPECT_NE(::kill(static_cast<pid_t>(started->pid), 0), 0);  // ended and reaped
  EXPECT_TRUE(argument_files(temp_).empty());
  EXPECT_EQ(is_main_instance_running(services_), false);

  const std::string err = capture.take();
  // One and not two: the refused launch logged nothing.
  EXPECT_EQ(count_of(err, "[minecraft] Launching game process"), 1);
  EXPECT_THAT(err, HasSubstr("[minecraft]   argsCount: 10\n[minecraft]   showLaunchConsole: false\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft] Game process spawned with pid " + std::to_string(started->pid) + "\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft:stdout] fake game started\n"));
  EXPECT_THAT(err, HasSubstr("[minecraft:stderr] fake game warning line\n"));
  EXPECT_EQ(count_of(err, "[minecraft:stdout] [redacted-sensitive-log-line]\n"), 2);  // the token, "Authorization"
  EXPECT_THAT(err, HasSubstr("[minecraft:stdout] fake game saving the world\n"));   // SIGTERM let it save
  // Java turns SIGTERM into an ordinary exit with 128 + 15 = 143, so the log speaks of a code and
  // not of a signal.
  EXPECT_EQ(count_of(err, "[minecraft] Game process exited with code 143\n"), 1);
  EXPECT_THAT(err, Not(HasSubstr(std::string(kToken))));
}

TEST_F(GameProcess, StopKillsAGameThatIgnoresTerm) {
  testing::set_fake_game_mode(game_, "ignore-term");
  StderrCapture capture;
  auto started = start_game_process(spec(), options());
  ASSERT_TRUE(started);
  ASSERT_TRUE(testing::wait_for_fake_game_report(game_));
  std::this_thread::sleep_for(300ms);  // the game installs its handler
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_main_instance(services_));
  // The stop may not kill before the grace period is over, so it takes at least that long with a
  // game that ignores SIGTERM.
  EXPECT_GE(std::chrono::steady_clock::now() - before, kGameStopGrace);
  EXPECT_NE(::kill(static_cast<pid_t>(started->pid), 0), 0);
  const std::string err = capture.take();
  EXPECT_THAT(err, HasSubstr("[minecraft:stdout] fake game ignores TERM\n"));
  // A killed process has no exit code, so the log names the signal instead; 9 is SIGKILL.
  EXPECT_EQ(count_of(err, "[minecraft] Game process ended by signal 9\n"), 1);
}

TEST_F(GameProcess, NaturalExitThenANewLaunch) {
  testing::set_fake_game_mode(game_, "exit-later");
  StderrCapture capture;
  auto first = start_game_process(spec(), options());
  ASSERT_TRUE(first);
  // Ended (every thread gone), but still the slot's: not reaped until the
  // slot lets it go.
  ASSERT_TRUE(eventually([&] {
    // State Z is a process that has ended but is not yet reaped. Other threads can outlast the
    // main one for a moment, so the count has to be down to one as well.
    const std::string status = proc_text(first->pid, "status");
    return status.find("State:\tZ") != std::string::npos && status.find("Threads:\t1\n") != std::string::npos;
  }));
  // Nobody polled: the new launch finds the old game ended and replaces it.
  testing::set_fake_game_mode(game_, "run");
  auto second = start_game_process(spec(), options());
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(second->pid, first->pid);
  ASSERT_TRUE(stop_main_instance(services_));
  const std::string err = capture.take();
  // The exit of the first game is logged once, although the new launch was the first to ask about
  // it.
  EXPECT_EQ(count_of(err, "[minecraft] Game process exited with code 0\n"), 1);
  EXPECT_EQ(count_of(err, "[minecraft] Game process exited with code 143\n"), 1);
}

TEST_F(GameProcess, GameThatEndsAtOnceIsAFailedLaunch) {
  testing::set_fake_game_mode(game_, "exit-now");
  // A wide window: on a loaded machine the JVM alone may take longer than the
  // real one to start and end, and the launch returns as soon as it ends.
  GameProcessOptions wide = options();
  wide.early_exit_window = 30s;
  StderrCapture capture;
  auto started = start_game_process(spec(), wide);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, MinecraftErrorCode::gameLaunchFailed);
  EXPECT_EQ(started.error().message, "Le processus Minecraft s'est arrete juste apres son lancement.");
  EXPECT_EQ(started.error().details, "Java s'est arrete avec le code de sortie 3.");
  EXPECT_EQ(started.error().exitCode, 3);
  // The last line break is cut off, while the one between the two lines stays.
  EXPECT_EQ(started.error().stderrText, "fake game warning line\nfake game failure: cannot open the display");
  EXPECT_EQ(started.error().path, game_);
  EXPECT_EQ(started.error().javaExecutablePath, java_);
  ASSERT_TRUE(started.error().command);
  EXPECT_THAT(*started.error().command, Contains("<redacted>"));
  EXPECT_THAT(*started.error().command, Not(Contains(std::string(kToken))));
  // A launch that fails this way leaves neither its argument file nor an entry in the slot.
  EXPECT_TRUE(argument_files(temp_).empty());
  EXPECT_EQ(is_main_instance_running(services_), false);
  EXPECT_EQ(count_of(capture.take(), "[minecraft] Game process exited with code 3\n"), 1);
}

// A "java" that is a shell script: the slot does not care what the game runs.
fs::path script_java(const fs::path& path, std::string_view body) {
  write_bytes(path, "#!/bin/sh\n" + std::string(body) + "\n");
  // Without the execute permission the script could not be started in Java's place.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Java ends at once and leaves a process it started running the game: the
// game is its process group, so it stays recorded and the stop ends it.
TEST_F(GameProcess, TheGameLastsAsLongAsItsProcessGroup) {
  LaunchSpec wrapper = spec();
  // The background sleep stays in the script's process group after the script ends. Its pid goes
  // to the working folder, which is the game folder.
  wrapper.java_executable_path = script_java(folder_ / "wrapper-java", "sleep 300 &\necho $! > \"$PWD/child.pid\"");
  StderrCapture capture;
  // The script ends with code 0 well within the watch, yet the launch succeeds, because a member
  // of its group still runs. With a failing code the same situation is a failed launch, as the
  // next test shows.
  auto started = start_game_process(wrapper, options());
  ASSERT_TRUE(started) << started.error().message << " " << started.error().details.value_or("");
  // The shell creates the file before echo writes to it, so existing is not enough; the pid has to
  // be in it.
  ASSERT_TRUE(eventually([&] { return fs::exists(game_ / "child.pid") && !read_bytes(game_ / "child.pid").empty(); }));
  const pid_t child = std::stoi(read_bytes(game_ / "child.pid"));
  ASSERT_TRUE(eventually([&] { return !process_runs(static_cast<pid_t>(started->pid)); }));  // Java has ended
  ASSERT_TRUE(process_runs(child));

  EXPECT_EQ(is_main_instance_running(services_), true);
  auto second = start_game_process(spec(), options());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);

  // The recorded process is long gone, so the stop has to reach the whole group to end the child.
  ASSERT_TRUE(stop_main_instance(services_));
  EXPECT_FALSE(process_runs(child));
  EXPECT_EQ(is_main_instance_running(services_), false);
}

// Java fails within the watch while a helper it started lives on, holding its
// output: the launch failed, and the helper is ended with it.
TEST_F(GameProcess, JavaThatFailsLeavingAHelperIsAFailedLaunch) {
  LaunchSpec failing = spec();
  // The helper inherits both output streams, so they stay open for up to 300 s after the script
  // has ended. A launch that waited for the end of the output would hang that long.
  failing.java_executable_path = script_java(
      folder_ / "failing-java",
      "sleep 300 &\necho $! > \"$PWD/child.pid\"\necho 'fake java failure' >&2\nexit 3");
  GameProcessOptions wide = options();
  wide.early_exit_window = 30s;
  StderrCapture capture;
  auto started = start_game_process(failing, wide);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, MinecraftErrorCode::gameLaunchFailed);
  EXPECT_EQ(started.error().message, "Le processus Minecraft s'est arrete juste apres son lancement.");
  EXPECT_EQ(started.error().details, "Java s'est arrete avec le code de sortie 3.");
  EXPECT_EQ(started.error().exitCode, 3);
  EXPECT_EQ(started.error().stderrText, "fake java failure");
  // No waiting is needed: the script wrote the pid before it ended, and the launch returned after
  // that.
  const pid_t helper = std::stoi(read_bytes(game_ / "child.pid"));
  EXPECT_FALSE(process_runs(helper));
  EXPECT_EQ(is_main_instance_running(services_), false);
  EXPECT_TRUE(argument_files(temp_).empty());
}

// While a stop waits out the grace period of a game that ignores SIGTERM, the
// game still counts as running, and a launch made meanwhile starts only once
// the old game has ended, never beside it.
TEST_F(GameProcess, ALaunchDuringAStopStartsOnceTheOldGameHasEnded) {
  LaunchSpec stubborn = spec();
  // An ignored signal stays ignored across exec, so the sleep does not react to SIGTERM either.
  // The ready file is written after the trap is set; a stop sent earlier would end the shell at
  // once.
  stubborn.java_executable_path =
      script_java(folder_ / "stubborn-java", "trap '' TERM\necho ready > \"$PWD/ready\"\nexec sleep 300");
  auto first = start_game_process(stubborn, options());
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(eventually([&] { return fs::exists(game_ / "ready"); }));

  // Stopping comes in two steps: this call begins the stop and returns a function that finishes
  // it. In between, the game counts as running.
  auto rest = begin_stop_main_instance(services_);
  EXPECT_EQ(is_main_instance_running(services_), true);
  LaunchSpec next = spec();
  const std::string first_proc = "/proc/" + std::to_string(first->pid);
  // The script looks for the first game's entry under /proc at its very start. It writes checked
  // in both cases, so a missing overlap file means that it looked and found nothing.
  next.java_executable_path = script_java(
      folder_ / "next-java",
      "if [ -e " + first_proc + " ]; then echo overlap > \"$PWD/overlap\"; fi\necho > \"$PWD/checked\"\nexec sleep 300");
  std::optional<MinecraftResult<documents::LaunchResult>> second;
  // Runs on its own thread, because this call waits for the old game while the test thread
  // finishes the stop.
  std::jthread launch([&] { second = start_game_process(next, options()); });
  ASSERT_TRUE(rest());
  // The result is written by the other thread, so it may be read only after the join.
  launch.join();
  ASSERT_TRUE(second && *second) << (second && !*second ? second->error().message : "");
  ASSERT_TRUE(eventually([&] { return fs::exists(game_ / "checked"); }));
  EXPECT_FALSE(fs::exists(game_ / "overlap"));
}

// The early-exit watch holds neither the slot nor the caller's start lock:
// the running check answers while the launch still watches, and a stop then
// ends the watch at once.
TEST_F(GameProcess, TheSlotAnswersDuringTheEarlyExitWatch) {
  LaunchSpec sleeper = spec();
  sleeper.java_executable_path = script_java(folder_ / "sleeping-java", "exec sleep 300");
  GameProcessOptions watched = options();
  // Longer than the test should need, so the launch is still watching when the running check is
  // made.
  watched.early_exit_window = 30s;
  // Set on the launching thread and read on the test's, so both flags have to be atomic.
  std::atomic<bool> recorded = false;
  watched.on_recorded = [&] { recorded = true; };
  std::atomic<bool> returned = false;
  StderrCapture capture;
  std::optional<MinecraftResult<documents::LaunchResult>> launched;
  std::jthread launch([&] {
    launched = start_game_process(sleeper, watched);
    returned = true;
  });

  // The callback comes just after the game is recorded, outside the slot: once
  // it has come, the running check must see the game.
  ASSERT_TRUE(eventually([&] { return recorded.load(); }));
  EXPECT_EQ(is_main_instance_running(services_), true);
  EXPECT_FALSE(returned);  // the check did not wait for the watch
  // Ends the game inside the watch, so the launch wakes up and reports an early exit. That is why
  // a failure is expected below.
  ASSERT_TRUE(stop_main_instance(services_));
  launch.join();
  ASSERT_TRUE(launched && !*launched);
  EXPECT_EQ(launched->error().message, "Le processus Minecraft s'est arrete juste apres son lancement.");
  EXPECT_EQ(is_main_instance_running(services_), false);
}

// Neither case gets a game running: the first has no arguments to pass on, the second names a Java
// that is not there.
TEST_F(GameProcess, FailuresBeforeTheGameStarts) {
  LaunchSpec empty = spec();
  empty.full_args.clear();
  auto no_args = start_game_process(empty, options());
  ASSERT_FALSE(no_args);
  EXPECT_EQ(no_args.error().message, "La specification de lancement ne contient aucun argument JVM ou jeu.");
  EXPECT_EQ(no_args.error().details, "Le champ full_args est vide. Le LaunchSpec est probablement incomplet.");
  // The command is present but empty, which is not the same as having no command in the error.
  EXPECT_EQ(no_args.error().command, std::vector<std::string>{});

  LaunchSpec missing_java = spec();
  missing_java.java_executable_path = folder_ / "runtime/java/bin/java";
  auto not_started = start_game_process(missing_java, options());
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error().code, MinecraftErrorCode::gameLaunchFailed);
  EXPECT_EQ(not_started.error().message, "Impossible de lancer le processus Minecraft avec le runtime Java local.");
  EXPECT_EQ(not_started.error().details, "No such file or directory");
  EXPECT_EQ(not_started.error().command->at(8), "<redacted>");
  // The argument file goes even though no process was ever started.
  EXPECT_TRUE(argument_files(temp_).empty());
}

// ---- debug mode ---------------------------------------------------------------------

class DebugMode : public GameProcess {
 protected:
  void SetUp() override {
    // The base class finds Java and writes the jar; the debug launches need both just as much.
    GameProcess::SetUp();
    fs::create_directories(bin_);
  }
  // Made of the temporary folder and the number from options() and the version from spec(), so it
  // has to change together with them.
  fs::path log_path() const { return folder_ / "user-tmp/quorvane-launcher/debug/1.20.1-1700000000123.log"; }
  LaunchSpec debug_spec() const {
    LaunchSpec debug = spec();
    debug.show_launch_console = true;
    return debug;
  }
  fs::path bin_ = folder_ / "bin";
  ScopedEnv env_;
};

TEST_F(DebugMode, LogFollowedInATerminal) {
  // A terminal that shows nothing and writes its arguments to a file instead, one per line.
  write_bytes(bin_ / "x-terminal-emulator", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (folder_ / "terminal-args").string() + "\"\n");
  fs::permissions(bin_ / "x-terminal-emulator", fs::perms::owner_all);
  // The test's folder comes first, so its script is found before a real terminal of the machine.
  env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
  auto started = start_game_process(debug_spec(), options());
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(eventually([&] { return read_bytes(log_path()).find("fake game running") != std::string::npos; }));
  ASSERT_TRUE(stop_main_instance(services_));

  EXPECT_EQ(mode_of(folder_ / "user-tmp/quorvane-launcher"), 0700u);
  EXPECT_EQ(mode_of(log_path().parent_path()), 0700u);
  EXPECT_EQ(mode_of(log_path()), 0600u);
  ASSERT_TRUE(eventually([&] { return fs::exists(folder_ / "terminal-args"); }));
  EXPECT_EQ(read_bytes(folder_ / "terminal-args"), "-e\ntail\n-n\n+1\n-F\n" + log_path().string() + "\n");
  const std::string log = read_bytes(log_path());
  // The head of the log is written before the game starts and the pid line after it, so the game's
  // own lines come below both.
  EXPECT_THAT(log, ::testing::StartsWith(
                       "[quorvane-debug] ----------------------------------------\n"
                       "[quorvane-debug] lancement Java: " + java_.string() + "\n"
                       "[quorvane-debug] dossier de travail: " + game_.string() + "\n"
                       "[quorvane-debug] version: 1.20.1\n"
                       "[quorvane-debug] main class: net.minecraft.client.main.Main\n"
                       "[quorvane-debug] commande: " + java_.string() + " -Xmx256M -cp " + jar_.string() +
                       " net.minecraft.client.main.Main --username Player --accessToken <redacted> "
                       "--userProperties <redacted>\n"
                       "[quorvane-debug] stdout / stderr Java:\n\n"
                       "[quorvane-debug] processus Minecraft lance avec pid " + std::to_string(started->pid) + "\n"));
  EXPECT_THAT(log, HasSubstr("[minecraft:stdout] fake game started\n"));
  EXPECT_THAT(log, HasSubstr("[minecraft:stdout] [redacted-sensitive-log-line]\n"));
  EXPECT_THAT(log, Not(HasSubstr(std::string(kToken))));
}

TEST_F(DebugMode, NoTerminalIsAWarningInTheLog) {
  // The folder is empty and is the whole PATH, so no terminal can be found. The launch goes on
  // without one.
  env_.set("PATH", bin_.string());
  auto started = start_game_process(debug_spec(), options());
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(stop_main_instance(services_));
  EXPECT_THAT(read_bytes(log_path()),
              HasSubstr("[quorvane-debug] stdout / stderr Java:\n\n"
                        "[quorvane-debug] avertissement: impossible d'ouvrir la console debug (aucun terminal "
                        "x-terminal-emulator trouve dans le PATH). Journal disponible ici: " +
                        log_path().string() + "\n"));
}

TEST_F(DebugMode, PlantedLinksAreNeverFollowed) {
  env_.set("PATH", bin_.string());
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(folder_ / "user-tmp");
  // Writing the log through this link would create folders and files in elsewhere, which is
  // checked to stay empty.
  fs::create_directory_symlink(elsewhere, folder_ / "user-tmp/quorvane-launcher");
  auto linked_folder = start_game_process(debug_spec(), options());
  ASSERT_FALSE(linked_folder);
  EXPECT_EQ(linked_folder.error().code, MinecraftErrorCode::gameLaunchFailed);
  EXPECT_EQ(linked_folder.error().message, "Impossible de preparer le journal du mode debug Minecraft.");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // Takes away the link alone, so that a real folder can be made at the same place for the next
  // case.
  fs::remove(folder_ / "user-tmp/quorvane-launcher");
  fs::create_directories(log_path().parent_path());
  // The link's target does not exist. Opening the log the ordinary way would create it there, so
  // its absence shows that the link was not followed.
  fs::create_symlink(elsewhere / "stolen.log", log_path());
  auto linked_file = start_game_process(debug_spec(), options());
  ASSERT_FALSE(linked_file);
  EXPECT_EQ(linked_file.error().message, "Impossible de preparer le journal du mode debug Minecraft.");
  EXPECT_FALSE(fs::exists(elsewhere / "stolen.log"));

  // Giving a folder to another user takes root rights, so this part is left out for other users.
  if (::geteuid() == 0) {
    // A folder someone else made beforehand is not used.
    fs::remove(log_path());
    // The link at the log's name has just been removed, so the folder's owner is the one reason
    // left to refuse.
    ASSERT_EQ(::chown(log_path().parent_path().c_str(), 65534, 65534), 0);
    auto foreign = start_game_process(debug_spec(), options());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "Impossible de preparer le journal du mode debug Minecraft.");
  }
  // None of the refused launches may occupy the slot, or the next launch would be turned away for
  // a game that does not exist.
  EXPECT_EQ(is_main_instance_running(services_), false);
}

}  // namespace
}  // namespace quorvane::launch
