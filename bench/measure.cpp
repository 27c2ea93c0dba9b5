// bench-measure COMMAND [ARGS...]
//
// Runs the command (its output goes through), waits for it and prints one
// line on stderr: "measure: wall_ms=N.NNN max_rss_kb=N status=N" (the wall
// time to the microsecond: a warm run takes a few milliseconds). Exits with the
// command's status.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench-measure COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror("bench-measure: spawn");
    return 127;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("bench-measure: wait");
    return 127;
  }
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "measure: wall_ms=%lld.%03lld max_rss_kb=%ld status=%d\n",
               static_cast<long long>(wall.count() / 1000), static_cast<long long>(wall.count() % 1000), usage.ru_maxrss,
               code);
  return code;
}
