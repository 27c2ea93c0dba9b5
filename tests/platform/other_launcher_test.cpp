// The second launcher of a test (support/other_launcher.hpp) ends with the
// test that started it, even when that test is stopped at once, the way a
// sanitizer halts a program at its first report: no destructor of the test
// runs then, and a second launcher left behind would go on holding its locks.
#include "support/other_launcher.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "support/process_end.hpp"
#include "support/scratch.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Goes on until it is stopped, telling the test once that it has started
// when asked to (a line written to a test that has ended would end it too:
// the pipe has no reader left).
const OtherLauncherStep kIdle{"idle", [](const OtherLauncherArguments& arguments) {
                                static bool told = false;
                                if (arguments.at(0) == "tell" && !std::exchange(told, true)) tell_test("idling");
                                std::this_thread::sleep_for(20ms);
                                return true;
                              }};

// A test in its own right: starts an idle second launcher, writes down its
// process id, and is stopped at once, either once that launcher has started
// its step or before it could have begun to watch its test.
const OtherLauncherStep kStartOneAndVanish{
    "start-an-idle-launcher-then-vanish", [](const OtherLauncherArguments& arguments) {
      const bool once_it_runs = arguments.at(1) == "once-it-runs";
      OtherLauncher idle("idle", {once_it_runs ? "tell" : "quiet"});
      if (once_it_runs && !idle.wait_for_line("idling")) return false;
      write_bytes(arguments.at(0), std::to_string(idle.pid()));
      ::kill(::getpid(), SIGKILL);
      return false;
    }};

TEST(OtherLauncherTest, EndsWithATestStoppedAtOnce) {
  for (const char* when : {"once-it-runs", "at-once"}) {
    SCOPED_TRACE(when);
    TempFolder tmp;
    const fs::path told = tmp / "pid";
    OtherLauncher test("start-an-idle-launcher-then-vanish", {told.string(), when}, 1);
    ASSERT_EQ(test.wait(), -1) << "not killed: " << test.errors();
    const pid_t other = std::atoi(read_bytes(told).c_str());
    ASSERT_GT(other, 0) << test.errors();
    const bool ended = ended_within_seconds(other, 30);
    if (!ended) ::kill(other, SIGKILL);
    EXPECT_TRUE(ended) << "the second launcher outlived its test";
  }
}

}  // namespace
}  // namespace quorvane::testing
