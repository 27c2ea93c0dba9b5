// Starting a child with posix_spawn: the command checked and prepared, the
// standard streams and the process group set up.
#include "platform/child_process_impl.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <filesystem>

#include "result/try.hpp"

extern char** environ;

namespace quorvane::platform {
namespace detail {
namespace {

// The system calls take C strings, which stop at the first NUL: "a\0b" would reach the child as
// just "a".
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

SpawnError spawn_error(int code) { return {os_error(code), os_error(code).message()}; }

std::expected<PreparedCommand, SpawnError> prepare_command(const ChildProcessRequest& request) {
  PreparedCommand command;
  std::error_code ec;
  // Made absolute here because the child changes folder before the exec, and a relative path would
  // then be looked up there. From /opt/app, "bin/tool" becomes "/opt/app/bin/tool".
  const std::filesystem::path executable = std::filesystem::absolute(request.executable, ec);
  if (request.executable.empty() || ec) return std::unexpected(spawn_error(ec ? ec.value() : ENOENT));
  command.executable = executable.string();
  if (holds_nul(command.executable)) return std::unexpected(spawn_error(EINVAL));
  for (const std::string& argument : request.arguments) {
    if (holds_nul(argument)) return std::unexpected(spawn_error(EINVAL));
  }
  if (request.working_folder && holds_nul(request.working_folder->native())) {
    return std::unexpected(spawn_error(EINVAL));
  }

  // An absent environment makes start_child pass environ itself, so nothing is copied when there
  // is nothing to change.
  if (request.environment_removed.empty() && request.environment_added.empty()) return command;
  // A "=" in a name would move the split: name "A=B" with value "C" gives "A=B=C", which reads
  // back as A holding "B=C".
  auto bad_name = [](std::string_view name) { return name.empty() || name.find('=') != name.npos || holds_nul(name); };
  for (const auto& [name, value] : request.environment_added) {
    if (bad_name(name) || holds_nul(value)) return std::unexpected(spawn_error(EINVAL));
  }
  // Added names are dropped from the inherited entries too, so the old value does not remain
  // beside the new one.
  auto dropped = [&request](std::string_view name) {
    return std::ranges::find(request.environment_removed, name) != request.environment_removed.end() ||
           std::ranges::any_of(request.environment_added, [name](const auto& added) { return added.first == name; });
  };
  // Set even if no entry survives, so the child then gets an empty environment instead of the
  // launcher's.
  auto& environment = command.environment.emplace();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!dropped(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  for (const auto& [name, value] : request.environment_added) environment.push_back(name + "=" + value);
  return command;
}

std::expected<pid_t, SpawnError> start_child(const ChildProcessRequest& request, const PreparedCommand& command,
                                             int stdout_fd, int stderr_fd) {
  // These pointers borrow from command and request, which must stay unchanged until posix_spawn
  // returns. The casts only suit its signature; the strings are not written to.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.executable.c_str()));
  for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (command.environment) {
    for (const std::string& entry : *command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(spawn_error(rc));
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(spawn_error(rc));
  }

  // rc keeps the first failure: each later step runs only while it is 0, and both objects are
  // destroyed at the end either way.
  int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child performs these actions in the order they are added, so the pipe ends are copied to 1
  // and 2 before everything from 3 up is closed. The copies do not carry close-on-exec. For
  // spawn_detached source and target are the same number, which leaves the launcher's stream in
  // place.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  // Nothing else of the launcher reaches the child, whatever a library left
  // open without close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The folder changes in the child alone; the launcher's own is shared by all its threads and
  // stays as it is.
  if (rc == 0 && request.working_folder) {
    rc = posix_spawn_file_actions_addchdir_np(&actions, request.working_folder->c_str());
  }

  // The child starts with every signal at its default action and none
  // blocked: the launcher ignores SIGPIPE, the child must not inherit that.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (request.grouping == ProcessGrouping::ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Zero makes the child's process id its group id too, which is what lets signal_child reach
    // the group through -pid.
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
  } else if (request.grouping == ProcessGrouping::ownSession) {
    // A new session also makes the child leader of a group with its own id, so leads_group holds
    // here as well.
    flags |= POSIX_SPAWN_SETSID;
  }
  // The mask, default set and group stored above take effect only through their flag bits, so the
  // flags are set after all of them are collected.
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  if (rc == 0) {
    // posix_spawn returns its error code directly, so rc is used and not errno.
    rc = ::posix_spawn(&pid, command.executable.c_str(), &actions, &attributes, argv.data(),
                       command.environment ? envp.data() : environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(spawn_error(rc));
  return pid;
}

}  // namespace detail

void ignore_broken_pipe_signal() {
  struct sigaction action {};
  // The disposition belongs to the whole process, so one call covers every thread.
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

std::expected<std::uint32_t, SpawnError> spawn_detached(const ChildProcessRequest& request) {
  ChildProcessRequest detached = request;
  // Whatever grouping was asked for is overridden in a copy, leaving the caller's request
  // untouched.
  detached.grouping = ProcessGrouping::ownSession;
  TRY_ASSIGN(command, detail::prepare_command(detached));
  TRY_ASSIGN(pid, detail::start_child(detached, command, STDOUT_FILENO, STDERR_FILENO));
  return static_cast<std::uint32_t>(pid);
}

}  // namespace quorvane::platform
