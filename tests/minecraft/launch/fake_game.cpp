/*
 * Packs a precompiled class into a small jar that the launch suites run as if it were the game,
 * and reads back what that game saw. A test writes the jar, may choose a mode through a file in
 * the game folder, starts Java there and then waits for the report. Game and test share nothing
 * but files in that folder, so the report is plain text with one key=value pair per line and
 * escaped values.
 */
#include "fake_game.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "archive/archive_builder.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch::testing {

namespace {

using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;


// "a.b.C" as the path of its class file without the extension: "a/b/C".
std::string class_path_of(std::string_view name) {
  std::string path(name);
  std::ranges::replace(path, '.', '/');
  return path;
}

// Turns a backslash and n into a line break, a backslash and r into a carriage return, and a
// backslash before another character into that character, so a doubled one becomes single. A lone
// backslash at the very end stays as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// With the error code, a missing JVM folder gives an empty loop and so no value instead of an
// exception. Requiring javac passes over installations that can run Java but not compile it.
std::optional<fs::path> system_java17_home() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/jvm", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("java-17-openjdk-") && fs::is_regular_file(entry.path() / "bin" / "javac")) return entry.path();
  }
  return std::nullopt;
}

void write_jar(const fs::path& path, const std::vector<std::string>& manifest_lines,
               const std::vector<std::pair<std::string, fs::path>>& classes) {
  std::string manifest = "Manifest-Version: 1.0\r\n";
  // The caller gives manifest lines without their ending; the line break is added here.
  for (const std::string& line : manifest_lines) manifest += line + "\r\n";
  std::vector<quorvane::testing::TestEntry> entries{{"META-INF/MANIFEST.MF", manifest}};
  for (const auto& [name, file] : classes) entries.push_back({name, read_bytes(file)});
  fs::create_directories(path.parent_path());
  quorvane::testing::write_archive(path, quorvane::testing::Container::zip, entries);
}

// For example, net.minecraft.client.main.Main becomes net/minecraft/client/main/Main.class below
// the build's class folder.
fs::path fake_game_class_file(std::string_view main_class) {
  // Compiled with the build (see this suite's CMakeLists.txt).
  return fs::path(QUORVANE_FAKE_GAME_CLASSES) / (class_path_of(main_class) + ".class");
}

void write_fake_game_jar(const fs::path& path, std::string_view main_class,
                         const std::vector<std::string>& manifest_lines) {
  write_jar(path, manifest_lines,
            {{class_path_of(main_class) + ".class", fake_game_class_file(main_class)}});
}

std::optional<FakeGameReport> wait_for_fake_game_report(const fs::path& game_dir) {
  const fs::path file = game_dir / "fake-game-report.txt";
  // The steady clock keeps the limit at 20 s even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FakeGameReport report;
  const std::string text = read_bytes(file);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break still counts.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Splits at the first equals sign, so arg=a=b gives the value a=b.
    const std::string_view key = line.substr(0, equals);
    // Undone only after the text is cut into lines; the other way round, a line break inside an
    // argument would cut its value in two.
    std::string value = unescape(line.substr(equals + 1));
    if (key == "main") report.main_class = value;
    if (key == "workdir") report.working_dir = value;
    // The keys arg and jvm come once per value and are collected in order; for the other keys the
    // last line wins.
    if (key == "arg") report.args.push_back(value);
    if (key == "jvm") report.jvm_args.push_back(value);
    if (key == "classpath") report.classpath = value;
    if (key == "modulepath") report.module_path = value;
  }
  return report;
}

void set_fake_game_mode(const fs::path& game_dir, std::string_view mode) {
  fs::create_directories(game_dir);
  write_bytes(game_dir / "fake-game-mode.txt", mode);
}

}  // namespace quorvane::launch::testing
