#include "fake_game.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "archive/archive_builder.hpp"
#include "platform/child_process.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch::testing {

namespace {

using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;

// PACKAGE and CLASS are replaced for each entry class.
constexpr std::string_view kFakeGameSource = R"JAVA(package PACKAGE;

import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;

public final class CLASS {
  private static String escape(String text) {
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
  }

  public static void main(String[] args) throws Exception {
    Path dir = Paths.get("").toAbsolutePath();
    Path modeFile = dir.resolve("fake-game-mode.txt");
    String mode = Files.exists(modeFile) ? Files.readString(modeFile).trim() : "run";

    List<String> report = new ArrayList<>();
    report.add("main=PACKAGE.CLASS");
    report.add("workdir=" + escape(dir.toString()));
    for (String arg : args) report.add("arg=" + escape(arg));
    for (String arg : ManagementFactory.getRuntimeMXBean().getInputArguments()) report.add("jvm=" + escape(arg));
    report.add("classpath=" + escape(String.valueOf(System.getProperty("java.class.path"))));
    report.add("modulepath=" + escape(String.valueOf(System.getProperty("jdk.module.path"))));
    Path partial = dir.resolve("fake-game-report.txt.part");
    Files.write(partial, report);
    Files.move(partial, dir.resolve("fake-game-report.txt"), StandardCopyOption.ATOMIC_MOVE);

    String token = "";
    for (int i = 0; i + 1 < args.length; ++i) {
      if (args[i].equals("--accessToken")) token = args[i + 1];
    }
    System.out.println("fake game started");
    System.out.println("Setting user session " + token);
    System.out.println("Authorization header ready");
    System.err.println("fake game warning line");
    System.out.flush();

    switch (mode) {
      case "exit-now":
        System.err.println("fake game failure: cannot open the display");
        System.exit(3);
        break;
      case "exit-later":
        Thread.sleep(2000);
        System.out.println("fake game finished");
        System.exit(0);
        break;
      case "ignore-term":
        sun.misc.Signal.handle(new sun.misc.Signal("TERM"), signal -> System.out.println("fake game ignores TERM"));
        break;
      default:
        Runtime.getRuntime().addShutdownHook(new Thread(() -> System.out.println("fake game saving the world")));
        break;
    }
    System.out.println("fake game running");
    while (true) Thread.sleep(1000);
  }
}
)JAVA";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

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

// Compiles both entry classes once for the whole suite.
const std::map<std::string, fs::path>& compiled_classes() {
  static std::once_flag once;
  static std::map<std::string, fs::path> classes;
  static quorvane::testing::TempFolder* folder = nullptr;
  std::call_once(once, [] {
    folder = new quorvane::testing::TempFolder("qv-fakegame");  // lives for the whole run
    auto home = system_java17_home();
    if (!home) throw std::runtime_error("OpenJDK 17 is not installed");
    platform::ChildProcessRequest javac;
    javac.executable = *home / "bin/javac";
    javac.arguments = {"-nowarn", "-XDignore.symbol.file", "-d", (folder->path() / "classes").string()};
    for (std::string_view main_class : {kBootstrapLauncherClass, kVanillaMainClass}) {
      const std::string name(main_class);
      const std::size_t dot = name.rfind('.');
      std::string source = replaced(std::string(kFakeGameSource), "PACKAGE", name.substr(0, dot));
      source = replaced(source, "CLASS", name.substr(dot + 1));
      const fs::path file = folder->path() / "src" / (replaced(name, ".", "/") + ".java");
      fs::create_directories(file.parent_path());
      write_bytes(file, source);
      javac.arguments.push_back(file.string());
      classes[name] = folder->path() / "classes" / (replaced(name, ".", "/") + ".class");
    }
    auto compiled = platform::run_and_capture(javac);
    if (!compiled || !compiled->status.success()) {
      throw std::runtime_error("javac failed: " + (compiled ? compiled->standard_error.bytes : compiled.error().message));
    }
  });
  return classes;
}

}  // namespace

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
  for (const std::string& line : manifest_lines) manifest += line + "\r\n";
  std::vector<quorvane::testing::TestEntry> entries{{"META-INF/MANIFEST.MF", manifest}};
  for (const auto& [name, file] : classes) entries.push_back({name, read_bytes(file)});
  fs::create_directories(path.parent_path());
  quorvane::testing::write_archive(path, quorvane::testing::Container::zip, entries);
}

fs::path fake_game_class_file(std::string_view main_class) { return compiled_classes().at(std::string(main_class)); }

void write_fake_game_jar(const fs::path& path, std::string_view main_class,
                         const std::vector<std::string>& manifest_lines) {
  write_jar(path, manifest_lines,
            {{replaced(std::string(main_class), ".", "/") + ".class", fake_game_class_file(main_class)}});
}

std::optional<FakeGameReport> wait_for_fake_game_report(const fs::path& game_dir) {
  const fs::path file = game_dir / "fake-game-report.txt";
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
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::string value = unescape(line.substr(equals + 1));
    if (key == "main") report.main_class = value;
    if (key == "workdir") report.working_dir = value;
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
