#pragma once
// A fake game for the launch suites: the entry classes of the Forge chain
// (cpw.mods.bootstraplauncher.BootstrapLauncher) and of the vanilla chain
// (net.minecraft.client.main.Main), compiled with the machine's javac once per
// suite and packed into real jars, run by the machine's own OpenJDK 17.
//
// The game writes what it received to "fake-game-report.txt" in its working
// folder (arguments, JVM arguments, class and module paths), prints a few
// lines (one holding the access token it was given), then behaves as
// "fake-game-mode.txt" in that folder says:
//   run          waits until it is stopped; SIGTERM ends it after a last line
//   ignore-term  ignores SIGTERM (only SIGKILL ends it)
//   exit-now     prints an error line and exits with code 3 at once
//   exit-later   exits with code 0 after two seconds

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::launch::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view kBootstrapLauncherClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";
inline constexpr std::string_view kVanillaMainClass = "net.minecraft.client.main.Main";

// The machine's OpenJDK 17 home (scripts/setup.sh installs it).
std::optional<fs::path> system_java17_home();

// A jar (a ZIP with a manifest) at `path`, with extra manifest lines and the
// given class files (name inside the jar, file on disk).
void write_jar(const fs::path& path, const std::vector<std::string>& manifest_lines = {},
               const std::vector<std::pair<std::string, fs::path>>& classes = {});

// The compiled class file of one entry class; compiled on first use.
fs::path fake_game_class_file(std::string_view main_class);

// A jar holding the fake entry class `main_class`.
void write_fake_game_jar(const fs::path& path, std::string_view main_class,
                         const std::vector<std::string>& manifest_lines = {});

// The report the fake game wrote in `game_dir`, waiting up to 20 s for it.
struct FakeGameReport {
  std::string main_class;
  std::vector<std::string> args;
  std::vector<std::string> jvm_args;
  std::string classpath;
  std::string module_path;
  std::string working_dir;
};
std::optional<FakeGameReport> wait_for_fake_game_report(const fs::path& game_dir);

void set_fake_game_mode(const fs::path& game_dir, std::string_view mode);

}  // namespace quorvane::launch::testing
