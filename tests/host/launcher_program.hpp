#pragma once
// The launcher program as a player starts it, seen from the X display: start
// it with its data in a scratch folder, find its window, close it the way a
// desktop does, wait for its exit status.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Xlib defines macros (None, Status) that clash with GoogleTest: include this
// header after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace quorvane::testing::launcher {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kLauncher = fs::path(QUORVANE_BUILD_DIR) / "quorvane";

// Starts the launcher (`program`, this build's by default) with this
// process's environment, APPDATA and TEMP in `folder`, the variables in
// `unset` removed, and standard error in `folder`/stderr.txt. Answers the
// process id, or -1.
inline pid_t start_launcher(const fs::path& folder, std::initializer_list<std::string_view> unset = {},
                            const fs::path& program_file = kLauncher) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "APPDATA" || name == "TEMP" || std::ranges::find(unset, name) != unset.end()) continue;
    env.emplace_back(entry);
  }
  env.push_back("APPDATA=" + (folder / "appdata").string());
  env.push_back("TEMP=" + (folder / "tmp").string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = program_file.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The data root of a launcher started with start_launcher(folder).
inline fs::path data_root_under(const fs::path& folder) { return folder / "appdata" / "Launcher Quorvane"; }

// The processes working in `folder` (the game runs in its game folder).
inline std::vector<pid_t> processes_working_in(const fs::path& folder) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "cwd", unreadable) == folder) found.push_back(std::stoi(name));
  }
  return found;
}

// The exit status, or none when the process is still running after `limit`
// (it is then killed).
inline std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
}

struct TopWindow {
  Window id = 0;
  int width = 0;
  int height = 0;
};

// A mapped top-level window with this title.
inline std::optional<TopWindow> find_window(Display* display, const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return std::nullopt;
  std::optional<TopWindow> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) found = TopWindow{children[i], attributes.width, attributes.height};
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the player closes a window.
inline void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The launcher's window once it is mapped, waiting up to 30 s.
inline std::optional<TopWindow> wait_for_window(Display* display) {
  std::optional<TopWindow> window;
  for (auto end = std::chrono::steady_clock::now() + 30s; !window && std::chrono::steady_clock::now() < end;) {
    window = find_window(display, "Quorvane");
    if (!window) std::this_thread::sleep_for(50ms);
  }
  return window;
}

inline Display* open_test_display() {
  Display* display = XOpenDisplay(nullptr);
  // Windows come and go while the launcher starts: a query of one that has
  // just gone is no failure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return display;
}

}  // namespace quorvane::testing::launcher
