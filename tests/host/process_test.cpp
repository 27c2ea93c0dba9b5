// The launcher program itself: started as a player starts it, its window is
// found on the display, then closed as a desktop closes it; without a display
// it stops at once with status 101.

#include <gtest/gtest.h>

#include "storage/configuration_holder.hpp"
#include "storage/test_support.hpp"
#include "support/other_launcher.hpp"
#include "support/wait_until.hpp"
// After the rest, with Xlib's macros.
#include "host/launcher_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
using quorvane::storage::testing::read_bytes;
using quorvane::storage::testing::TempFolder;
using quorvane::testing::wait_until;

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

// The first picture of the window's _NET_WM_ICON (width, height), or none.
std::optional<std::pair<long, long>> window_icon_size(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, window, property, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::pair<long, long>> size;
  if (items == 2) size = std::pair(reinterpret_cast<long*>(data)[0], reinterpret_cast<long*>(data)[1]);
  XFree(data);
  return size;
}

// The window class the desktop matches with the menu entry.
std::string window_class(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return {};
  std::string name = hint.res_name != nullptr ? hint.res_name : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return name;
}

TEST(LauncherProgram, OpensItsWindowAndExitsZeroWhenItCloses) {
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr) << "run under xvfb-run -a";
  TempFolder folder;
  const pid_t pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);

  const auto window = wait_for_window(display);
  ASSERT_TRUE(window) << read_bytes(folder / "stderr.txt");
  // The setup hook reads the presence setting beside the window, which
  // creates the data folder and config.json on a first start.
  EXPECT_TRUE(wait_until([&] { return fs::exists(folder / "appdata" / "Launcher Quorvane" / "config.json"); }, 30s));
  EXPECT_EQ(window->width, 1400);
  EXPECT_EQ(window->height, 950);
  EXPECT_EQ(motif_decorations(display, window->id), 0L);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window->id, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(std::pair(hints.min_width, hints.min_height), std::pair(1400, 950));
  // The launcher's own icon and the class of its menu entry.
  const auto icon = window_icon_size(display, window->id);
  ASSERT_TRUE(icon.has_value());
  EXPECT_GE(icon->first, 16);
  EXPECT_EQ(icon->first, icon->second);
  EXPECT_EQ(window_class(display, window->id), "com.quorvane.launcher");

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
  const std::string line = "[discord-rpc] settings unavailable, using default enabled state: ";
  // Read beside the window: closed before that, it would have nothing to say.
  EXPECT_TRUE(wait_until([&] { return read_bytes(folder / "stderr.txt").find(line) != std::string::npos; }, 30s));
  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 20s), 0);
  const std::string err = read_bytes(folder / "stderr.txt");
  std::size_t count = 0;
  for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << err;
  EXPECT_NE(err.find(line + "Le JSON du fichier '"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(root / "config.json"), "{") << "a broken configuration is left as it is";
  XCloseDisplay(display);
}

// Another launcher, stopped while it holds the configuration files, is there
// when this one starts: its window opens all the same, and closed while the
// presence setting is still waited for, the program ends at once with
// status 0, leaving that wait behind.
TEST(LauncherProgram, ClosedWhileThePresenceSettingWaitsItExitsZero) {
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr) << "run under xvfb-run -a";
  TempFolder folder;
  fs::create_directories(data_root_under(folder.path()));
  quorvane::testing::OtherLauncher holding("hold-configuration-files", {(folder / "appdata").string()});
  ASSERT_TRUE(holding.wait_for_line(quorvane::storage::testing::kConfigurationHeldLine)) << holding.errors();
  const pid_t pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);

  const auto window = wait_for_window(display);
  ASSERT_TRUE(window) << read_bytes(folder / "stderr.txt");
  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 20s), 0) << read_bytes(folder / "stderr.txt");
  EXPECT_TRUE(holding.running()) << "the other launcher let go before the program ended";
  holding.kill();
  EXPECT_EQ(holding.wait(), -1);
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
