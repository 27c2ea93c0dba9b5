#include "platform/process_info.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace quorvane::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_exists(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  // Signal 0 only checks: EPERM still means someone has that id.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// From the text of /proc/N/stat: the state letter and the process group. The
// command name, in parentheses, may hold anything, so the fields are read
// after its last ')'.
struct ProcessStat {
  char state = '?';
  std::uint32_t group = 0;
};

std::optional<ProcessStat> read_process_stat(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return std::nullopt;
  // ") S PPID PGRP ..."
  ProcessStat stat;
  stat.state = text[name_end + 2];
  const char* cursor = text.data() + name_end + 3;
  const char* end = text.data() + text.size();
  std::uint32_t parent = 0;
  for (std::uint32_t* field : {&parent, &stat.group}) {
    while (cursor < end && *cursor == ' ') ++cursor;
    const auto [next, ec] = std::from_chars(cursor, end, *field);
    if (ec != std::errc{}) return std::nullopt;
    cursor = next;
  }
  return stat;
}

}  // namespace

bool process_group_has_living_member(std::uint32_t group) {
  if (group == 0 || group > static_cast<std::uint32_t>(INT32_MAX)) return false;
  // Signal 0 to the group says whether it has any member at all, zombies
  // included; only then are the members looked for one by one.
  if (::kill(-static_cast<pid_t>(group), 0) != 0 && errno != EPERM) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = read_process_stat(it->path() / "stat");
    if (stat && stat->group == group && stat->state != 'Z' && stat->state != 'X') return true;
  }
  return false;
}

void name_current_thread(std::string_view name) {
  std::string shortened(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

std::optional<unsigned> usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A mask wider than cpu_set_t (over 1024 processors) fails above; the
  // machine's count is then the best answer left.
  const unsigned machine = std::thread::hardware_concurrency();
  if (machine == 0) return std::nullopt;
  return machine;
}

}  // namespace quorvane::platform
