#pragma once
// The second launcher of a test on files two launchers share: the test
// program itself, started again (never a fork of the test, whose other threads
// may hold locks the copy would wait on for ever) to run one named step over
// and over. A test file registers its steps once, at namespace scope:
//
//   const quorvane::testing::OtherLauncherStep renew{"renew", [](const auto& arguments) { ... }};
//
// and starts them through OtherLauncher (other_launcher.hpp). The step gets
// the arguments the test passed (a data folder, the fakes' origins) and
// answers whether it succeeded; the program exits with the number of failed
// steps.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

using OtherLauncherArguments = std::vector<std::string>;

class OtherLauncherStep {
 public:
  OtherLauncherStep(std::string_view name, std::function<bool(const OtherLauncherArguments&)> step);
  OtherLauncherStep(const OtherLauncherStep&) = delete;
  OtherLauncherStep& operator=(const OtherLauncherStep&) = delete;
};

// The first argument that starts the test program as a second launcher:
//   PROGRAM --other-launcher-step NAME TIMES TEST [ARGUMENT...]
// TIMES is a count, or 0 to go on until SIGTERM; a step under way when it
// comes is finished first. TEST is the process id of the test that started
// it: the second launcher ends as soon as that process ends, however it ends
// (a sanitizer halting at a report, a crash: no destructor of the test runs),
// so that it never goes on holding a lock with nobody left to stop it.
inline constexpr std::string_view kOtherLauncherFlag = "--other-launcher-step";

// Tells the test something the step has reached (a lock held), as one line.
void tell_test(std::string_view line);

// When the program was started as a second launcher: runs the step and gives
// the exit status (failed steps, at most 255; 125 for an unknown step or a
// malformed command line).
// Otherwise none, and the tests run as usual.
std::optional<int> run_other_launcher_step(int argc, char** argv);

}  // namespace quorvane::testing
