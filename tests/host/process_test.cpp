// The launcher program itself: started as a player starts it, its window is
// found on the display, then closed as a desktop closes it; without a display
// it stops at once with status 101.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "storage/test_support.hpp"

// After GoogleTest: Xlib defines macros (None, Status) that clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::storage::testing::read_bytes;
using quorvane::storage::testing::TempFolder;

const fs::path kLauncher = fs::path(QUORVANE_BUILD_DIR) / "quorvane";

// Starts the launcher with this process's environment, APPDATA and TEMP in
// `folder`, the variables in `unset` removed, and standard error in a file.
pid_t start_launcher(const fs::path& folder, std::initializer_list<std::string_view> unset = {}) {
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
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = kLauncher.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or none when the process is still running after `limit`
// (it is then killed).
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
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
std::optional<TopWindow> find_window(Display* display, const std::string& title) {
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

// The decorations field of the window's Motif hints (0: no frame), or none.
std::optional<long> motif_decorations(Display* display, Window window) {
  const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", True);
  if (hints == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<long> decorations;
  if (items >= 3) decorations = reinterpret_cast<long*>(data)[2];
  XFree(data);
  return decorations;
}

// What a window manager sends when the player closes a window.
void request_close(Display* display, Window window) {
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
std::optional<TopWindow> wait_for_window(Display* display) {
  std::optional<TopWindow> window;
  for (auto end = std::chrono::steady_clock::now() + 30s; !window && std::chrono::steady_clock::now() < end;) {
    window = find_window(display, "Quorvane");
    if (!window) std::this_thread::sleep_for(50ms);
  }
  return window;
}

Display* open_test_display() {
  Display* display = XOpenDisplay(nullptr);
  // Windows come and go while the launcher starts: a query of one that has
  // just gone is no failure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return display;
}

TEST(LauncherProgram, OpensItsWindowAndExitsZeroWhenItCloses) {
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr) << "run under xvfb-run -a";
  TempFolder folder;
  const pid_t pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);

  const auto window = wait_for_window(display);
  ASSERT_TRUE(window) << read_bytes(folder / "stderr.txt");
  // The setup hook has read the presence setting, which creates the data
  // folder and config.json on a first start.
  EXPECT_TRUE(fs::exists(folder / "appdata" / "Launcher Quorvane" / "config.json"));
  EXPECT_EQ(window->width, 1400);
  EXPECT_EQ(window->height, 950);
  EXPECT_EQ(motif_decorations(display, window->id), 0L);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window->id, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(std::pair(hints.min_width, hints.min_height), std::pair(1400, 950));

  // Give the page a moment to load, so the close meets a fully running window.
  std::this_thread::sleep_for(1s);
  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 20s), 0) << read_bytes(folder / "stderr.txt");
  XCloseDisplay(display);
}

TEST(LauncherProgram, AnUnreadableConfigurationStartsWithPresenceEnabledAndOneLine) {
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr) << "run under xvfb-run -a";
  TempFolder folder;
  const fs::path root = folder / "appdata" / "Launcher Quorvane";
  fs::create_directories(root);
  quorvane::testing::write_bytes(root / "config.json", "{");
  const pid_t pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);

  const auto window = wait_for_window(display);
  ASSERT_TRUE(window) << read_bytes(folder / "stderr.txt");
  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 20s), 0);
  const std::string err = read_bytes(folder / "stderr.txt");
  const std::string line = "[discord-rpc] settings unavailable, using default enabled state: ";
  std::size_t count = 0;
  for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << err;
  EXPECT_NE(err.find(line + "Le JSON du fichier '"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(root / "config.json"), "{") << "a broken configuration is left as it is";
  XCloseDisplay(display);
}

TEST(LauncherProgram, WithoutADisplayStopsWithStatus101AndOneLine) {
  TempFolder folder;
  const pid_t pid = start_launcher(folder.path(), {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for_exit(pid, 20s), 101);
  const std::string err = read_bytes(folder / "stderr.txt");
  EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
  EXPECT_TRUE(err.starts_with("error while running the application: cannot open the display")) << err;
  EXPECT_FALSE(fs::exists(folder / "appdata" / "Launcher Quorvane")) << "nothing is written without a window";
}

}  // namespace
