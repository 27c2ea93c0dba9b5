// bench-window-game [--install HOLD_SECONDS] LAUNCHER
//
// The launcher program LAUNCHER with the game running, for the window bench
// (window_cpu.sh), reached the way a player on a fresh machine reaches it:
// every remote service on 127.0.0.1 (the play-through test's world: a sign-in
// page that answers by itself, a Java runtime that is the machine's OpenJDK
// 17, the official files, Forge, the launch suites' fake game, the server's
// modpack), the data in a scratch folder, and the main button pressed until
// the game runs (sign-in, preparation, modpack, "Jouer"). An older build goes
// through the same presses, so both builds are measured in the same state.
//
// Once the game runs and the window shows "Arrêter le jeu", prints one line on
// standard output, "LAUNCHER_PID GAME_PID...", and waits until its standard
// input closes; then it presses "Arrêter le jeu", closes the window and exits
// 0.
//
// With --install, stops at an installation under way instead: signed in, the
// main button pressed once more ("Préparer le launcher"), and the Java package
// held back for HOLD_SECONDS once asked for, so that the window shows the
// staged button with nothing else changing. Prints "LAUNCHER_PID" once the
// package is asked for, and closes the window when its standard input closes.
// The launcher gives up on an answer that sends nothing for 60 s, so the hold
// is at most 55 s.
//
// Exits 1 with a line on standard error (and the launcher's diagnostics)
// when a step does not come, 2 on a usage error. Runs on the X display the
// launcher is to use; its height picks the window profile, as it does for the
// launcher.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/remote_world.hpp"
// After the rest, with Xlib's macros.
#include "host/main_button.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;

constexpr std::string_view kManifestPath = "/quorvane/manifests/stable.json";
// How long the game may take to end after "Arrêter le jeu", and the launcher
// after its window is closed.
constexpr auto kGameStopLimit = 60s;
constexpr auto kLauncherExitLimit = 30s;
// Below the launcher's 60 s limit for an answer that sends nothing.
constexpr auto kLongestHold = 55s;

void fail(std::string_view what, const TempFolder& folder) {
  std::fprintf(stderr, "bench-window-game: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fputs(read_bytes(folder.path() / "stderr.txt").c_str(), stderr);
}

// One press of the main button and what shows that its work is done.
struct Step {
  std::string_view name;
  std::function<bool()> done;
  std::chrono::seconds limit;
};

// Where the run stops: the game running, or an installation under way with
// the Java package held back for `hold`.
struct Plan {
  fs::path program;
  bool install = false;
  std::chrono::seconds hold{0};
};

int run(const Plan& plan) {
  Display* display = open_test_display();
  if (display == nullptr) {
    std::fputs("bench-window-game: no X display\n", stderr);
    return 1;
  }
  RemoteWorld world{plan.hold};
  SettingsPointedAt settings{world};
  TempFolder folder{"qv-bench-game"};
  const fs::path root = data_root_under(folder.path());
  const fs::path game_dir = root / "instances" / "main" / "game";

  const pid_t launcher = start_launcher(folder.path(), {}, plan.program);
  if (launcher <= 0) {
    fail("the launcher cannot be started", folder);
    return 1;
  }
  // Whatever happens, neither the launcher nor a game outlives the bench.
  bool reaped = false;
  struct Cleanup {
    std::function<void()> body;
    ~Cleanup() { body(); }
  } cleanup{[&] {
    if (!reaped) {
      kill(launcher, SIGKILL);
      waitpid(launcher, nullptr, 0);
    }
    for (const pid_t game : processes_working_in(game_dir)) kill(game, SIGKILL);
    XCloseDisplay(display);
  }};

  const Profile profile = profile_for(display);
  const auto window = wait_for_size(display, "Quorvane", profile.width, profile.height);
  if (!window || window->width != profile.width || window->height != profile.height) {
    fail("no launcher window of the " + profile.name + " profile", folder);
    return 1;
  }

  std::size_t manifest_reads = 0;
  const Step sign_in{"sign-in", [&] { return fs::exists(root / "auth_session.json"); }, 180s};
  const std::vector<Step> steps =
      plan.install
          ? std::vector<Step>{sign_in,
                              // The Java stage has begun, and lasts as long as the package is held back.
                              {"Java", [&] { return !world.adoptium.requests_to(kJavaPackagePath).empty(); }, 180s}}
          : std::vector<Step>{
                sign_in,
                // Done when the modpack is compared again, after the last readiness check.
                {"Java, Minecraft and Forge",
                 [&] { return world.content.requests_to(kManifestPath).size() > manifest_reads; }, 900s},
                {"modpack", [&] { return fs::exists(game_dir / "mods" / "quorvane-core-2.4.0.jar"); }, 300s},
                {"play", [&] { return !processes_working_in(game_dir).empty(); }, 180s},
            };
  for (const Step& step : steps) {
    const auto button = settled_button(display, window->id, profile, kAmber);
    if (!button) {
      fail("no main button before the " + std::string(step.name) + " step", folder);
      return 1;
    }
    manifest_reads = world.content.requests_to(kManifestPath).size();
    press(display, window->id, profile, *button);
    if (!wait_for(step.done, step.limit)) {
      fail("the " + std::string(step.name) + " step did not end", folder);
      return 1;
    }
  }
  if (plan.install) {
    std::cout << launcher << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    request_close(display, window->id);
    const auto exit_status = wait_for_exit(launcher, kLauncherExitLimit);
    reaped = true;
    if (!exit_status) {
      fail("the launcher did not exit after its window was closed mid-installation", folder);
      return 1;
    }
    return 0;
  }

  const auto stop = settled_button(display, window->id, profile, kStopRed);
  if (!stop) {
    fail("no \"Arrêter le jeu\" button while the game runs", folder);
    return 1;
  }

  std::string pids = std::to_string(launcher);
  for (const pid_t game : processes_working_in(game_dir)) pids += " " + std::to_string(game);
  std::cout << pids << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }

  press(display, window->id, profile, *stop);
  if (!wait_for([&] { return processes_working_in(game_dir).empty(); }, kGameStopLimit)) {
    fail("the game did not end after \"Arrêter le jeu\"", folder);
    return 1;
  }
  request_close(display, window->id);
  // (Killed and reaped when it does not exit in time.)
  const auto exit_status = wait_for_exit(launcher, kLauncherExitLimit);
  reaped = true;
  if (!exit_status) {
    fail("the launcher did not exit after its window was closed", folder);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Plan plan;
  if (args.size() == 3 && args[0] == "--install") {
    plan.install = true;
    try {
      plan.hold = std::chrono::seconds(std::stoi(std::string(args[1])));
    } catch (const std::exception&) {
      plan.hold = -1s;
    }
    plan.program = args[2];
  } else if (args.size() == 1) {
    plan.program = args[0];
  }
  if (plan.program.empty() || plan.hold < 0s || plan.hold > kLongestHold) {
    std::fputs("usage: bench-window-game [--install HOLD_SECONDS (0 to 55)] LAUNCHER\n", stderr);
    return 2;
  }
  plan.program = fs::absolute(plan.program);
  try {
    return run(plan);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench-window-game: %s\n", error.what());
    return 1;
  }
}
