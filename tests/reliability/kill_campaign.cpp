// quorvane-kill-campaign [--runs N] [--seed S] [--only NAME[,NAME…]]
//
// Kills the real commands with SIGKILL at random moments, each killed run
// followed by a normal one, for every operation that writes the data folder:
// no half-written target file may ever be visible, every JSON document the
// launcher owns must read, the normal run must complete, and once it has, no
// temporary file may be left. Prints, per operation, the runs, the kills that
// found the command still running, and the failures found; exits 1 when any
// failure was found.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "reliability/kill_operations.hpp"

namespace {

using namespace quorvane::reliability;
using Clock = std::chrono::steady_clock;

struct Counts {
  std::string operation;
  int runs = 0;
  int kills = 0;
  std::size_t failures = 0;
};

struct Options {
  int runs = 50;
  unsigned seed = std::random_device{}();
  std::set<std::string> only;
};

void usage() {
  std::fputs("usage: quorvane-kill-campaign [--runs N] [--seed S] [--only vanilla,modpack,runtime,forge,skin,config]\n",
             stderr);
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (flag == "--runs") {
      options.runs = std::atoi(value.c_str());
    } else if (flag == "--seed") {
      options.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (flag == "--only") {
      for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        options.only.insert(value.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      usage();
    }
  }
  if (options.runs < 1) usage();
  return options;
}

// The checks every operation shares, after a killed run and after a normal one.
void check_interrupted(KillOperation& operation, Findings& findings) {
  expect_owned_documents_readable(findings, operation.data().paths());
  operation.check_interrupted(findings);
}

void check_completed(KillOperation& operation, Findings& findings) {
  expect_owned_documents_readable(findings, operation.data().paths());
  for (const fs::path& left : temporary_files_below(operation.data().app_data())) {
    findings.fail(fmt::format("temporary file {} left after a complete run", left.string()));
  }
  operation.check_completed(findings);
}

bool complete_run(KillOperation& operation, InvokeRunner& runner, Findings& findings) {
  const Completed completed = runner.run(operation.call());
  if (completed.succeeded()) return true;
  findings.fail("the normal run did not complete: " + completed.describe());
  return false;
}

Counts run_campaign(KillOperation& operation, InvokeRunner& runner, int runs, std::mt19937& random) {
  Counts counts{operation.name()};
  Findings findings(operation.name());
  std::fprintf(stderr, "[kill-campaign] %s: preparing\n", counts.operation.c_str());

  // A run from nothing, then a run of a typical round, timed: the kills fall
  // anywhere within that span.
  operation.prepare(0, random);
  if (!complete_run(operation, runner, findings)) return {counts.operation, 0, 0, findings.count()};
  check_completed(operation, findings);
  operation.prepare(1, random);
  const auto started = Clock::now();
  if (!complete_run(operation, runner, findings)) return {counts.operation, 0, 0, findings.count()};
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  check_completed(operation, findings);
  std::uniform_int_distribution<std::int64_t> moment(0, span.count());

  for (int run = 0; run < runs; ++run) {
    findings.at_run(run);
    operation.prepare(run, random);
    counts.runs += 1;
    if (runner.run_killed(operation.call(), std::chrono::microseconds(moment(random)))) counts.kills += 1;
    check_interrupted(operation, findings);
    if (complete_run(operation, runner, findings)) check_completed(operation, findings);
  }
  counts.failures = findings.count();
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  quorvane::platform::ignore_broken_pipe_signal();
  const Options options = parse_options(argc, argv);
  adopt_orphans();
  std::mt19937 random(options.seed);
  std::printf("[kill-campaign] seed %u, %d killed runs per operation\n", options.seed, options.runs);
  std::fflush(stdout);

  const std::vector<std::pair<std::string, std::function<std::unique_ptr<KillOperation>()>>> operations{
      {"vanilla", make_vanilla_install},   {"modpack", make_modpack_sync},
      {"runtime", make_runtime_install},   {"forge", make_forge_install},
      {"skin", make_skin_import},          {"config", make_configuration_writes},
  };
  std::vector<Counts> results;
  const fs::path logs = fs::temp_directory_path() / fmt::format("quorvane-kill-campaign-{}", ::getpid());
  InvokeRunner runner(logs);
  for (const auto& [key, make] : operations) {
    if (!options.only.empty() && !options.only.contains(key)) continue;
    const auto operation = make();
    const auto started = Clock::now();
    results.push_back(run_campaign(*operation, runner, options.runs, random));
    const Counts& c = results.back();
    std::printf("[kill-campaign] %-22s runs %3d  kills %3d  failures %zu  (%.1f s)\n", c.operation.c_str(), c.runs,
                c.kills, c.failures, std::chrono::duration<double>(Clock::now() - started).count());
    std::fflush(stdout);
  }
  fs::remove_all(logs);

  Counts total{"total"};
  for (const Counts& c : results) {
    total.runs += c.runs;
    total.kills += c.kills;
    total.failures += c.failures;
  }
  std::printf("[kill-campaign] %-22s runs %3d  kills %3d  failures %zu\n", "total", total.runs, total.kills,
              total.failures);
  return total.failures == 0 ? 0 : 1;
}
