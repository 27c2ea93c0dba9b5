#include "support/other_launcher_steps.hpp"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>

namespace quorvane::testing {
namespace {

using Step = std::function<bool(const OtherLauncherArguments&)>;

std::map<std::string, Step, std::less<>>& registered_steps() {
  static std::map<std::string, Step, std::less<>> steps;
  return steps;
}

volatile std::sig_atomic_t stop_asked = 0;

void ask_to_stop(int) { stop_asked = 1; }

}  // namespace

OtherLauncherStep::OtherLauncherStep(std::string_view name, std::function<bool(const OtherLauncherArguments&)> step) {
  registered_steps().emplace(std::string(name), std::move(step));
}

void tell_test(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::optional<int> run_other_launcher_step(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[1]) != kOtherLauncherFlag) return std::nullopt;
  const auto found = registered_steps().find(std::string_view(argv[2]));
  const std::string_view times_text = argv[3];
  int times = 0;
  const auto parsed = std::from_chars(times_text.data(), times_text.data() + times_text.size(), times);
  if (found == registered_steps().end() || parsed.ec != std::errc() || times < 0) {
    std::fprintf(stderr, "no step %s to take %s times\n", argv[2], argv[3]);
    return 125;
  }
  struct sigaction stop {};
  stop.sa_handler = ask_to_stop;
  ::sigaction(SIGTERM, &stop, nullptr);

  const OtherLauncherArguments arguments(argv + 4, argv + argc);
  int failed = 0;
  for (int taken = 0; (times == 0 || taken < times) && stop_asked == 0; ++taken) {
    if (!found->second(arguments)) ++failed;
  }
  return std::min(failed, 255);
}

}  // namespace quorvane::testing
