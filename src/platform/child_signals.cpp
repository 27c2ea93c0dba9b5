// How a child ended, waited for with or without reaping it, and signals to
// the child or its process group.
#include "platform/child_process_impl.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace quorvane::platform::detail {

std::expected<std::optional<ExitStatus>, std::error_code> peek_exit(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info;
    // With WNOHANG, waitid also succeeds when nothing has ended; starting from zero lets si_pid ==
    // 0 mean that the child still runs.
    std::memset(&info, 0, sizeof info);
    // WNOWAIT leaves the ended child waitable, so later peeks and the final reap find the same
    // status.
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (info.si_pid == 0) return std::nullopt;
    if (info.si_code == CLD_EXITED) return ExitStatus::exited(info.si_status);
    return ExitStatus::killed_by(info.si_status);
  }
}

std::expected<ExitStatus, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (WIFEXITED(status)) return ExitStatus::exited(WEXITSTATUS(status));
  return ExitStatus::killed_by(WTERMSIG(status));
}

std::expected<void, std::error_code> signal_child(pid_t pid, bool grouped, int signal_number) {
  // A negative id addresses the whole group: 4321 becomes -4321. ESRCH counts as success because a
  // target that is already gone needs no signal.
  if (::kill(grouped ? -pid : pid, signal_number) == 0 || errno == ESRCH) return {};
  return std::unexpected(os_error(errno));
}

}  // namespace quorvane::platform::detail
