#include "minecraft/launch/game_process.hpp"

#include <fmt/format.h>

#include <any>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "diagnostics/diagnostic_line.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/instance/game_work_lock.hpp"
#include "minecraft/instance/process_slot.hpp"
#include "minecraft/launch/argument_file.hpp"
#include "minecraft/launch/debug_log.hpp"
#include "minecraft/launch/launch_redaction.hpp"
#include "platform/child_process.hpp"
#include "result/try.hpp"
#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How many of the game's last error lines a failed start reports.
constexpr std::size_t kKeptErrorLines = 20;

// How long the processes a failed Java left behind get to go after SIGKILL.
constexpr std::chrono::seconds kLeftoverEndLimit{5};

std::string exit_line(const platform::ExitStatus& status) {
  if (status.exit_code) return fmt::format("[minecraft] Game process exited with code {}", *status.exit_code);
  return fmt::format("[minecraft] Game process ended by signal {}", status.signal.value_or(0));
}

// What one running game shares between the launch, its output threads, its
// exit watcher and the slot.
class GameRun {
 public:
  GameRun(std::vector<std::string> secrets, SharedDebugLog log) : secrets_(std::move(secrets)), log_(std::move(log)) {}

  // One output line: made valid UTF-8, masked when it carries a secret, then
  // written whole to the standard error stream and the debug log.
  void relay(std::string_view label, std::string_view raw_line) {
    std::string text = redaction::redact_output_line(storage::lossy_utf8(raw_line), secrets_);
    const std::string shown = fmt::format("[minecraft:{}] {}", label, text);
    diagnostics::write_diagnostic_line(shown);
    if (log_) log_->write_line(shown);
    if (label == "stderr") {
      std::lock_guard lock(mutex_);
      error_lines_.push_back(std::move(text));
      if (error_lines_.size() > kKeptErrorLines) error_lines_.pop_front();
    }
  }

  // Called by whoever sees the end first (the process's own watcher, the slot,
  // the stop); the line is written once.
  void report_exit(const platform::ExitStatus& status) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      ended_ = status;
    }
    ended_changed_.notify_all();
    const std::string line = exit_line(status);
    diagnostics::write_diagnostic_line(line);
    if (log_) log_->write_line(line);
  }

  std::optional<platform::ExitStatus> wait_for_exit(std::chrono::milliseconds window) {
    std::unique_lock lock(mutex_);
    ended_changed_.wait_for(lock, window, [&] { return ended_.has_value(); });
    return ended_;
  }

  std::string last_error_lines() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : error_lines_) {
      if (!text.empty()) text.push_back('\n');
      text += line;
    }
    return text;
  }

 private:
  const std::vector<std::string> secrets_;
  const SharedDebugLog log_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::optional<platform::ExitStatus> ended_;
  std::deque<std::string> error_lines_;
};

// Kept in the slot with the game; dropping it removes the argument file.
struct GameKeepAlive {
  std::shared_ptr<ArgumentFile> arguments;
  std::shared_ptr<GameRun> run;
};

MinecraftErrorPayload empty_arguments_error(const LaunchSpec& spec) {
  return minecraft::game_launch_error("La specification de lancement ne contient aucun argument JVM ou jeu.",
                                      spec.java_executable_path, spec.working_directory, {},
                                      "Le champ full_args est vide. Le LaunchSpec est probablement incomplet.");
}

MinecraftErrorPayload launch_failure(std::string_view message, const LaunchSpec& spec,
                                     const std::vector<std::string>& display, std::string details) {
  return minecraft::game_launch_error(message, spec.java_executable_path, spec.working_directory, display,
                                      std::move(details));
}

MinecraftErrorPayload early_exit_error(const LaunchSpec& spec, const std::vector<std::string>& display,
                                       const platform::ExitStatus& status, std::string error_lines) {
  std::string details = status.exit_code
                            ? fmt::format("Java s'est arrete avec le code de sortie {}.", *status.exit_code)
                            : fmt::format("Java a ete arrete par le signal {}.", status.signal.value_or(0));
  MinecraftErrorPayload error = launch_failure("Le processus Minecraft s'est arrete juste apres son lancement.", spec,
                                               display, std::move(details));
  error.exitCode = status.exit_code;
  if (!error_lines.empty()) error.stderrText = std::move(error_lines);
  return error;
}

void log_launching(const LaunchSpec& spec) {
  diagnostics::write_diagnostic_line("[minecraft] Launching game process");
  diagnostics::write_diagnostic_line("[minecraft]   javaExecutablePath: " +
                                     storage::display_path(spec.java_executable_path));
  diagnostics::write_diagnostic_line("[minecraft]   workingDirectory: " +
                                     storage::display_path(spec.working_directory));
  diagnostics::write_diagnostic_line("[minecraft]   versionId: " + spec.version_id);
  diagnostics::write_diagnostic_line(fmt::format("[minecraft]   argsCount: {}", spec.full_args.size()));
  diagnostics::write_diagnostic_line(fmt::format("[minecraft]   showLaunchConsole: {}", spec.show_launch_console));
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text.push_back(' ');
    text += word;
  }
  return text;
}

// Debug mode: the log with its header, and the console that follows it.
std::expected<SharedDebugLog, std::error_code> open_debug_session(const LaunchSpec& spec,
                                                                  const std::vector<std::string>& display,
                                                                  const GameProcessOptions& options) {
  const fs::path log_path = debug_log_path(options.user_temp_dir, spec.version_id, options.started_at_millis);
  TRY_ASSIGN(log, open_debug_log(log_path));
  std::string header = "[quorvane-debug] ----------------------------------------\n";
  header += "[quorvane-debug] lancement Java: " + storage::display_path(spec.java_executable_path) + "\n";
  header += "[quorvane-debug] dossier de travail: " + storage::display_path(spec.working_directory) + "\n";
  header += "[quorvane-debug] version: " + spec.version_id + "\n";
  header += "[quorvane-debug] main class: " + spec.main_class + "\n";
  header += "[quorvane-debug] commande: " + joined(display) + "\n";
  header += "[quorvane-debug] stdout / stderr Java:\n";
  log->write_line(header);
  if (auto console = start_debug_console(log_path); !console) {
    log->write_line(fmt::format(
        "[quorvane-debug] avertissement: impossible d'ouvrir la console debug ({}). Journal disponible ici: {}",
        console.error(), storage::display_path(log_path)));
  }
  return log;
}

}  // namespace

GameProcessOptions game_process_options(const Services& services) {
  GameProcessOptions options;
  options.user_temp_dir = services.user_temp_dir;
  const auto since_epoch = services.clock().time_since_epoch();
  options.started_at_millis =
      since_epoch.count() > 0
          ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count())
          : 0;
  return options;
}

namespace {

// A game spawned and recorded in the slot, for the early-exit watch.
struct RecordedGame {
  documents::LaunchResult result;
  std::shared_ptr<GameRun> run;
};

// Under the slot's lock: the running check, the spawn and the record, so the
// stop and the running check see either no game or the new one.
MinecraftResult<RecordedGame> spawn_and_record(const LaunchSpec& spec, const std::vector<std::string>& display,
                                               const GameProcessOptions& options) {
  auto slot = minecraft::lock_game_process_state();
  // A game being stopped ends first: the new one starts once it has.
  slot.wait_until_no_game_ending();
  if (minecraft::game_process_still_running(slot)) {
    return std::unexpected(minecraft::main_instance_already_running_error());
  }
  log_launching(spec);

  const auto unique = std::chrono::system_clock::now().time_since_epoch().count();
  TRY_ASSIGN(arguments, write_argument_file(spec.temp_directory, spec.full_args, static_cast<std::uint64_t>(unique)),
             [&](const std::error_code& error) {
               return launch_failure("Impossible de preparer les arguments du processus Minecraft.", spec, display,
                                     error.message());
             });
  platform::ChildProcessRequest request;
  request.executable = spec.java_executable_path;
  request.arguments = {arguments->java_argument()};
  request.working_folder = spec.working_directory;
  request.grouping = platform::ProcessGrouping::ownSession;

  SharedDebugLog log;
  if (spec.show_launch_console) {
    TRY_ASSIGN(opened, open_debug_session(spec, display, options), [&](const std::error_code& error) {
      return launch_failure("Impossible de preparer le journal du mode debug Minecraft.", spec, display,
                            error.message());
    });
    log = std::move(opened);
  }

  auto run = std::make_shared<GameRun>(spec.secrets, log);
  platform::LineSpawnOptions spawn_options;
  spawn_options.max_line_bytes = 64 * 1024;
  spawn_options.on_exit = [run](platform::ExitStatus status) { run->report_exit(status); };
  auto child = platform::spawn_with_line_callbacks(
      request, [run](std::string_view line) { run->relay("stdout", line); },
      [run](std::string_view line) { run->relay("stderr", line); }, std::move(spawn_options));
  if (!child) {
    if (log) log->write_line("[quorvane-debug] erreur: " + child.error().message);
    return std::unexpected(launch_failure("Impossible de lancer le processus Minecraft avec le runtime Java local.",
                                          spec, display, child.error().message));
  }
  const std::uint32_t pid = child->pid();
  diagnostics::write_diagnostic_line(fmt::format("[minecraft] Game process spawned with pid {}", pid));
  if (log) log->write_line(fmt::format("[quorvane-debug] processus Minecraft lance avec pid {}", pid));

  slot.state().record.reset();
  slot.state().record.emplace(minecraft::GameProcessRecord{
      std::move(*child), std::make_shared<GameKeepAlive>(GameKeepAlive{std::move(arguments), run}),
      [run](const platform::ExitStatus& status) { run->report_exit(status); }});
  return RecordedGame{
      documents::LaunchResult{pid, display, spec.working_directory, spec.java_executable_path, spec.version_id}, run};
}

bool is_record_of(const minecraft::GameProcessRecord& record, const std::shared_ptr<GameRun>& run) {
  const auto* kept = std::any_cast<std::shared_ptr<GameKeepAlive>>(&record.keep_alive);
  return kept != nullptr && (*kept)->run == run;
}

// After Java ended within the watch: true when Java exited cleanly and the
// game lives on in what it started (its process group). Otherwise the launch
// failed: its record leaves the slot, unless a stop or a running check took
// it out first, and whatever Java left running is ended with it.
bool lives_on_after_java(const std::shared_ptr<GameRun>& run, const platform::ExitStatus& java_ended) {
  bool lives_on = false;
  std::optional<minecraft::EndingGame> failed = [&]() -> std::optional<minecraft::EndingGame> {
    auto slot = minecraft::lock_game_process_state();
    auto& record = slot.state().record;
    if (!record || !is_record_of(*record, run)) return std::nullopt;
    lives_on = java_ended.success() && record->child.group_running();
    if (lives_on) return std::nullopt;
    return minecraft::take_game_to_end(slot);
  }();
  // Ended and dropped outside the lock; dropping the handle lets the readers
  // hand over every line left before the caller reads them.
  if (failed) {
    (void)failed->record().child.kill();
    (void)failed->record().child.wait_for_group_end(kLeftoverEndLimit);
  }
  return lives_on;
}

}  // namespace

MinecraftResult<documents::LaunchResult> start_game_process(const LaunchSpec& spec, const GameProcessOptions& options) {
  if (spec.full_args.empty()) return std::unexpected(empty_arguments_error(spec));
  const std::vector<std::string> display = display_command(spec.java_executable_path, spec.full_args, spec.secrets);
  TRY_ASSIGN(recorded, spawn_and_record(spec, display, options));
  if (options.on_recorded) options.on_recorded();

  const auto ended = recorded.run->wait_for_exit(options.early_exit_window);
  if (!ended || lives_on_after_java(recorded.run, *ended)) return std::move(recorded.result);
  return std::unexpected(early_exit_error(spec, display, *ended, recorded.run->last_error_lines()));
}

}  // namespace quorvane::launch
