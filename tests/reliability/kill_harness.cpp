/*
 * Starts commands as child processes, lets them end or kills them after a delay, and inspects the
 * files they leave. A run goes through InvokeRunner::start, then a wait for the command itself,
 * then reap_orphans, so that no descendant is still writing when the folder is checked. That last
 * step relies on adopt_orphans having been called before the first run. The checks compare SHA-256
 * digests or parse documents and report to a Findings object, while ScratchData supplies the
 * folders and the environment that leads a command to them.
 */
#include "reliability/kill_harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "documents/json/value.hpp"
#include "record_probe.hpp"

// POSIX leaves this declaration to the program; start copies the campaign's environment from it.
extern char** environ;

namespace quorvane::reliability {

using namespace std::chrono_literals;
using quorvane::testing::read_bytes;

namespace {

// How long the children a killed run left may take to end by themselves.
constexpr auto kOrphanLimit = 60s;

// With count 600, a text of 1000 bytes loses its first 400 and gains a leading ellipsis. The cut
// counts bytes, so it can fall inside a multi-byte character.
std::string last_bytes(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : "…" + text.substr(text.size() - count);
}

// Every process whose parent is this one.
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    // A process can end between the listing of /proc and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold blanks and brackets.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // For "412 (java (x)) S 87 ..." the scan starts after the last bracket and reads state S and
    // parent 87. Searching for the first closing bracket would stop inside the name.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// Waits for every child of this process; past the limit, kills what is left.
void reap_orphans() {
  const auto end = std::chrono::steady_clock::now() + kOrphanLimit;
  for (;;) {
    int status = 0;
    // A positive result is one child reaped, and the loop asks again at once; 0 means children
    // exist but none has ended. The only way out is ECHILD, when no child is left.
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended > 0) continue;
    if (ended < 0 && errno == ECHILD) return;
    if (std::chrono::steady_clock::now() > end) {
      // Repeated on every later pass, because killing a child can hand its own children to this
      // process, and they show up only in the next listing.
      for (pid_t child : own_children()) ::kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(5ms);
  }
}

// Both the leading dot and the marker are needed: ".a.jar.part-1" matches, "a.jar.part-1" and
// ".a.jar" do not.
bool is_temporary_name(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return false;
  return name.find(".part-") != std::string::npos || name.find(".tmp-") != std::string::npos;
}

}  // namespace

// A command ended by a signal has no exit code, so WIFEXITED must be tested before WEXITSTATUS is
// read.
bool Completed::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string Completed::describe() const {
  const std::string how = WIFEXITED(status) ? fmt::format("exit {}", WEXITSTATUS(status))
                                            : fmt::format("signal {}", WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  return fmt::format("{}, reply {}, stderr {}", how, last_bytes(reply, 600), last_bytes(diagnostics, 600));
}

void adopt_orphans() {
  // Without this, orphans would go to init or another subreaper, waitpid would not see them, and
  // reap_orphans would return while they were still writing.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("prctl(PR_SET_CHILD_SUBREAPER) failed");
}

InvokeRunner::InvokeRunner(fs::path logs) : logs_(std::move(logs)) { fs::create_directories(logs_); }

pid_t InvokeRunner::start(const InvokeCall& call) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Dropped so that the campaign's own settings do not reach the command, and so that no name
    // occurs twice once the call's values are appended.
    if (entry.starts_with("APPDATA=") || entry.starts_with("TEMP=") || entry.starts_with("QUORVANE_")) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : call.environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not change from here until the spawn
  // has returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = std::string(QUORVANE_BUILD_DIR) + "/quorvane-invoke";
  std::string command = call.command;
  std::string arguments = call.arguments;
  char* argv[] = {program.data(), command.data(), arguments.data(), nullptr};
  const std::string out = (logs_ / "stdout").string();
  const std::string err = (logs_ / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both files are truncated at each start and shared by all runs, so their content must be read
  // before the next start.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) throw std::runtime_error(fmt::format("cannot start {}: {}", program, std::strerror(rc)));
  return pid;
}

Completed InvokeRunner::run(const InvokeCall& call) {
  const pid_t pid = start(call);
  Completed completed;
  ::waitpid(pid, &completed.status, 0);
  // Comes after the wait for pid, as waitpid(-1) could otherwise take the command's status. It
  // comes before the reads because orphans may still hold the output files open.
  reap_orphans();
  completed.reply = read_bytes(logs_ / "stdout");
  completed.diagnostics = read_bytes(logs_ / "stderr");
  return completed;
}

bool InvokeRunner::run_killed(const InvokeCall& call, std::chrono::microseconds moment) {
  const pid_t pid = start(call);
  // If the command ends during the sleep it stays a zombie until waitpid, so its pid cannot be
  // reused and the kill cannot hit another process. The status then shows its own ending and the
  // result is false.
  std::this_thread::sleep_for(moment);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  reap_orphans();
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void Findings::fail(std::string_view what) {
  ++count_;
  // A string_view need not end in a null byte, so its length is passed along. Run -1 marks the
  // runs made before the first at_run.
  std::fprintf(stderr, "[kill-campaign] FAILURE %s, run %d: %.*s\n", operation_.c_str(), run_,
               static_cast<int>(what.size()), what.data());
}

std::optional<std::string> file_digest(const fs::path& file) {
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link or a folder gives none, just like a
  // missing file.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
  return sha256_of(read_bytes(file));
}

TreeDigests tree_digests(const fs::path& folder) {
  TreeDigests digests;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // is_regular_file follows links, which is why links are excluded separately.
    if (it->is_regular_file() && !it->is_symlink()) digests[it->path()] = sha256_of(read_bytes(it->path()));
  }
  return digests;
}

void expect_whole_or_unchanged(Findings& findings, const fs::path& file, const std::optional<std::string>& before,
                               const std::string& expected) {
  const std::optional<std::string> now = file_digest(file);
  // If the file was cut to 500 bytes before the run, those same 500 bytes, the whole file and no
  // file all pass; 700 bytes of it do not.
  if (!now || *now == expected || now == before) return;
  findings.fail(fmt::format("{} is neither whole nor as it was ({} bytes)", file.string(), fs::file_size(file)));
}

std::vector<fs::path> temporary_files_below(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_temporary_name(it->path().filename().string())) found.push_back(it->path());
  }
  return found;
}

void expect_owned_documents_readable(Findings& findings, const storage::LauncherPaths& paths) {
  const std::pair<fs::path, std::string_view> documents[] = {
      {paths.configFile, "GlobalConfig"},
      {paths.mainInstanceConfigFile, "InstanceConfig"},
      {paths.authSessionFile, "StoredAuthSession"},
      {paths.skinsIndexFile, "SkinLibraryIndex"},
      {paths.runtime / "java" / "runtime.json", "JavaRuntimeManifest"},
      {paths.temp / "vanilla-validation-cache.json", "VanillaValidationCache"},
      {paths.gameDir / ".quorvane-user-mods.json", "UserModsInjectionManifest"},
  };
  for (const auto& [file, record] : documents) {
    std::error_code error;
    // Missing documents are accepted, but a dangling link counts as present and goes on to be
    // read.
    if (!fs::exists(fs::symlink_status(file, error))) continue;
    const auto probed = documents::probe_record(record, read_bytes(file), {});
    if (!probed || probed->starts_with("ERR ")) {
      findings.fail(fmt::format("{} does not read as {}: {}", file.string(), record, probed.value_or("?")));
    }
  }
  // Written for the Forge installer, which only needs a JSON document there.
  const fs::path profile = paths.root / "launcher_profiles.json";
  if (fs::exists(profile) && !json::parse_json(read_bytes(profile))) {
    findings.fail(fmt::format("{} is not a JSON document", profile.string()));
  }
}

ScratchData::ScratchData(std::string_view prefix)
    : folder_(prefix), paths_(storage::launcher_paths_under(folder_.path() / "appdata")) {
  // folder_ is declared before paths_ in the class, and must stay so, because paths_ is computed
  // from it.
  fs::create_directories(app_data());
  fs::create_directories(temp());
}

std::vector<std::pair<std::string, std::string>> ScratchData::environment() const {
  // APPDATA is the same folder paths_ was derived from, so the checks and the command look at one
  // place.
  return {{"APPDATA", app_data().string()}, {"TEMP", temp().string()}};
}

}  // namespace quorvane::reliability
