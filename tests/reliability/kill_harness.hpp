#pragma once
// What every operation of the kill campaign shares: the real command run in a
// process of its own (build/quorvane-invoke) and killed with SIGKILL at a
// chosen moment, the children it leaves behind reaped, and the checks of a
// data folder that must hold at any moment (files whole or as they were,
// owned documents readable, no temporary file left once a run has ended).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/layout.hpp"
#include "support/digests.hpp"
#include "support/scratch.hpp"

namespace quorvane::reliability {

namespace fs = std::filesystem;

// One command of the table, as build/quorvane-invoke runs it.
struct InvokeCall {
  std::string command;
  std::string arguments = "{}";
  // Added to the campaign's own environment (every APPDATA, TEMP and
  // QUORVANE_ variable of which is left out first).
  std::vector<std::pair<std::string, std::string>> environment;
};

// How a run that was left to end ended.
struct Completed {
  int status = 0;     // as waitpid gives it
  std::string reply;  // what it printed on stdout
  std::string diagnostics;  // the end of what it printed on stderr
  bool succeeded() const;
  std::string describe() const;
};

// Makes this process the parent of every orphan its children leave (a Java
// installer whose launcher was killed), so that they can be waited for.
void adopt_orphans();

class InvokeRunner {
 public:
  // Output files of the runs go to `logs`.
  explicit InvokeRunner(fs::path logs);

  // Runs the call to its end.
  Completed run(const InvokeCall& call);
  // Starts the call, kills it with SIGKILL after `moment`, waits for it and
  // then for every child it left. True when the kill found it still running.
  bool run_killed(const InvokeCall& call, std::chrono::microseconds moment);

 private:
  pid_t start(const InvokeCall& call);
  fs::path logs_;
};

// Failures found in one operation, each printed as it is found.
class Findings {
 public:
  explicit Findings(std::string operation) : operation_(std::move(operation)) {}
  // The run that the next failures belong to.
  void at_run(int run) { run_ = run; }
  void fail(std::string_view what);
  std::size_t count() const { return count_; }

 private:
  std::string operation_;
  int run_ = -1;
  std::size_t count_ = 0;
};

// The SHA-256 of every regular file below `folder` (links not followed), by
// path; empty when the folder is missing.
using TreeDigests = std::map<fs::path, std::string>;
TreeDigests tree_digests(const fs::path& folder);

// The SHA-256 of the file, none when it is missing.
std::optional<std::string> file_digest(const fs::path& file);
using quorvane::testing::sha256_of;

// Checks that `file` is missing or holds either what it held before the run
// (`before`, none for missing) or `expected`; anything else is a half-written
// or foreign file.
void expect_whole_or_unchanged(Findings& findings, const fs::path& file, const std::optional<std::string>& before,
                               const std::string& expected);

// Every ".{name}.part-…" / ".{name}.tmp-…" file below `folder`.
std::vector<fs::path> temporary_files_below(const fs::path& folder);

// Every JSON document the launcher owns in the data folder, each present one
// read as its record.
void expect_owned_documents_readable(Findings& findings, const storage::LauncherPaths& paths);

// A data folder (APPDATA/Launcher Quorvane) and a TEMP folder in a scratch
// folder of their own, with the environment that points a run at them.
class ScratchData {
 public:
  explicit ScratchData(std::string_view prefix);
  fs::path app_data() const { return folder_.path() / "appdata"; }
  fs::path temp() const { return folder_.path() / "tmp"; }
  const storage::LauncherPaths& paths() const { return paths_; }
  std::vector<std::pair<std::string, std::string>> environment() const;

 private:
  quorvane::testing::TempFolder folder_;
  storage::LauncherPaths paths_;
};

}  // namespace quorvane::reliability
