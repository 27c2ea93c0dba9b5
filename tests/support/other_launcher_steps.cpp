#include "support/other_launcher_steps.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace quorvane::testing {
namespace {

using Step = std::function<bool(const OtherLauncherArguments&)>;

std::map<std::string, Step, std::less<>>& registered_steps() {
  static std::map<std::string, Step, std::less<>> steps;
  return steps;
}

volatile std::sig_atomic_t stop_asked = 0;

void ask_to_stop(int) { stop_asked = 1; }

template <class Number>
bool parse_number(std::string_view text, Number& number) {
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// Kills this process as soon as the test process `test`, its parent, has
// ended. Otherwise, why it cannot: the test has already ended (this process
// is someone else's child by now), or the system lets no process be watched.
std::optional<std::string> end_with_the_test(pid_t test) {
  // Opened before the parent is checked: if the test is still this process's
  // parent afterwards, what was opened is the test and not a process that
  // took its number after it ended.
  const int watched = static_cast<int>(::syscall(SYS_pidfd_open, test, 0));
  if (watched < 0) return std::string("cannot watch it: ") + std::strerror(errno);
  if (::getppid() != test) {
    ::close(watched);
    return std::string("it has ended");
  }
  std::thread([watched] {
    pollfd ended{watched, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::kill(::getpid(), SIGKILL);
  }).detach();
  return std::nullopt;
}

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
  if (argc < 2 || std::string_view(argv[1]) != kOtherLauncherFlag) return std::nullopt;
  int times = 0;
  pid_t test = 0;
  if (argc < 5 || !parse_number(argv[3], times) || times < 0 || !parse_number(argv[4], test)) {
    std::fputs("usage: PROGRAM --other-launcher-step NAME TIMES TEST [ARGUMENT...]\n", stderr);
    return 125;
  }
  const auto found = registered_steps().find(std::string_view(argv[2]));
  if (found == registered_steps().end()) {
    std::fprintf(stderr, "no step %s to take %s times\n", argv[2], argv[3]);
    return 125;
  }
  if (const auto cannot = end_with_the_test(test)) {
    std::fprintf(stderr, "step %s cannot end with the test %s that started it: %s\n", argv[2], argv[4],
                 cannot->c_str());
    return 125;
  }
  struct sigaction stop {};
  stop.sa_handler = ask_to_stop;
  ::sigaction(SIGTERM, &stop, nullptr);

  const OtherLauncherArguments arguments(argv + 5, argv + argc);
  int failed = 0;
  for (int taken = 0; (times == 0 || taken < times) && stop_asked == 0; ++taken) {
    if (!found->second(arguments)) ++failed;
  }
  return std::min(failed, 255);
}

}  // namespace quorvane::testing
