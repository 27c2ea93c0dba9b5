// The launcher program on a 1920 × 1080 screen, driven with the pointer the way
// a player drives it: the page fixes the window to its short layout, the close
// button of the page's own title bar ends the program, and a setting changed
// in the settings drawer is still there after a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/launcher_screen.hpp"
#include "storage/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
using quorvane::storage::testing::read_bytes;
using quorvane::storage::testing::TempFolder;

constexpr int kShortWidth = 1240;
constexpr int kShortHeight = 820;

// Places in the page's short layout, in window pixels. The title bar and the
// header have fixed sizes: the close button is the last 40 × 40 button of the
// bar (inset 16 px right, 14 px top); the settings button is the 52 × 52 disc
// at the top right of the launcher area.
constexpr int kCloseX = kShortWidth - 16 - 20;
constexpr int kCloseY = 14 + 20;
constexpr int kSettingsX = 1040;
constexpr int kSettingsY = 166;
// Inside the drawer (right edge 28 px from the window's): three quarters along
// the memory slider, and the band of the memory card it lies in.
constexpr int kSliderX = 1080;
constexpr int kSliderTop = 250;
constexpr int kSliderBottom = 380;
// Left of the drawer, over its invisible backdrop.
constexpr int kBackdropX = 300;
constexpr int kBackdropY = 420;

// The memory card of the open drawer, where the slider and its value show.
constexpr Area kMemoryCard{770, 200, 410, 180};

// The window once the page has fixed it to `width` × `height`.
std::optional<TopWindow> wait_for_size(Display* display, int width, int height) {
  return quorvane::testing::launcher::wait_for_size(display, "Quorvane", width, height);
}

// Writes the whole window as a PPM picture into `folder` (when the captures
// are wanted to see what a failing run showed).
void save_window(Display* display, Window window, const fs::path& folder) {
  static int count = 0;
  XImage* image = XGetImage(display, window, 0, 0, kShortWidth, kShortHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return;
  std::string bytes = "P6 " + std::to_string(kShortWidth) + " " + std::to_string(kShortHeight) + " 255\n";
  for (int y = 0; y < kShortHeight; ++y) {
    for (int x = 0; x < kShortWidth; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      bytes += {static_cast<char>((p >> 16) & 0xff), static_cast<char>((p >> 8) & 0xff), static_cast<char>(p & 0xff)};
    }
  }
  XDestroyImage(image);
  quorvane::testing::write_bytes(folder / ("window-" + std::to_string(count++) + ".ppm"), bytes);
}

// The right half of the window: everything there stands still once drawn
// (the floating logo is on the left).
constexpr Area kStillHalf{kShortWidth / 2, 0, kShortWidth / 2, kShortHeight};

// Waits until the window is drawn and its still half has not changed for 1.5 s.
void wait_until_drawn(Display* display, Window window) {
  wait_until_still(display, window, kStillHalf);
  if (const char* folder = std::getenv("QUORVANE_TEST_CAPTURES")) save_window(display, window, folder);
}

// The region once it differs from `reference` by more than `share` and the
// window has settled; what it shows after the waits otherwise.
std::vector<unsigned long> changed_from(Display* display, Window window, Area r,
                                        const std::vector<unsigned long>& reference, double share) {
  wait_for_change(display, window, r, reference, share);
  wait_until_drawn(display, window);
  return capture(display, window, r);
}

// Share of the region taken by the open drawer's card, against the page without it.
constexpr double kDrawerShare = 0.2;
// What one memory step changes: the value in its pill and the slider's fill.
constexpr double kValueShare = 0.005;

// Opens the settings drawer and answers the memory card once it shows. A
// click that lands while the page is still busy starting up can be lost on a
// loaded machine, so it is tried again a few times.
std::vector<unsigned long> open_drawer(Display* display, Window window, const std::vector<unsigned long>& closed) {
  std::vector<unsigned long> opened;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Pointer(display, window).click(kSettingsX, kSettingsY);
    opened = changed_from(display, window, kMemoryCard, closed, kDrawerShare);
    if (changed_share(closed, opened) > kDrawerShare) break;
  }
  return opened;
}

class PageFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    ASSERT_EQ(DisplayHeight(display, DefaultScreen(display)), 1080) << "run on a 1920x1080 screen";
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }

  // Starts the launcher and waits for the page to fix its window and draw.
  std::optional<TopWindow> start(pid_t& pid) {
    pid = start_launcher(folder.path());
    if (pid <= 0) return std::nullopt;
    auto window = wait_for_size(display, kShortWidth, kShortHeight);
    if (window) wait_until_drawn(display, window->id);
    return window;
  }

  std::string diagnostics() { return read_bytes(folder / "stderr.txt"); }

  Display* display = nullptr;
  TempFolder folder;
};

TEST_F(PageFrame, TakesTheShortLayoutAndTheCloseButtonEndsTheProgramWithStatusZero) {
  pid_t pid = -1;
  const auto window = start(pid);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(window) << diagnostics();
  ASSERT_EQ(std::pair(window->width, window->height), std::pair(kShortWidth, kShortHeight)) << diagnostics();

  // Not resizable: the minimum and maximum are the size itself.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window->id, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(std::pair(hints.min_width, hints.min_height), std::pair(kShortWidth, kShortHeight));
  EXPECT_EQ(std::pair(hints.max_width, hints.max_height), std::pair(kShortWidth, kShortHeight));
  EXPECT_TRUE(save_png_with_icon(display, window->id, kShortWidth, kShortHeight,
                                 fs::path(QUORVANE_BUILD_DIR) / "page-artefacts" / "window-with-icon.png"));

  Pointer(display, window->id).click(kCloseX, kCloseY);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
}

TEST_F(PageFrame, AMemorySettingChangedInTheDrawerSurvivesARestart) {
  pid_t pid = -1;
  auto window = start(pid);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(window && window->width == kShortWidth) << diagnostics();
  std::vector<unsigned long> changed;
  {
    Pointer pointer(display, window->id);
    const auto closed = capture(display, window->id, kMemoryCard);
    const auto opened = open_drawer(display, window->id, closed);
    ASSERT_GT(changed_share(closed, opened), kDrawerShare) << "the drawer did not open";

    // Down the slider's column: the clicks that land on the slider all set the
    // same value; those on the card's texts do nothing.
    for (int y = kSliderTop; y <= kSliderBottom; y += 10) pointer.click(kSliderX, y);
    changed = changed_from(display, window->id, kMemoryCard, opened, kValueShare);
    ASSERT_GT(changed_share(opened, changed), kValueShare) << "the memory setting did not change";

    // The open drawer covers the title bar: close it first, then the window.
    pointer.click(kBackdropX, kBackdropY);
    const auto gone = changed_from(display, window->id, kMemoryCard, changed, kDrawerShare);
    ASSERT_GT(changed_share(changed, gone), kDrawerShare) << "the drawer did not close";
    pointer.click(kCloseX, kCloseY);
    ASSERT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
  }

  window = start(pid);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(window && window->width == kShortWidth) << diagnostics();
  const auto closed = capture(display, window->id, kMemoryCard);
  const auto reopened = open_drawer(display, window->id, closed);
  ASSERT_GT(changed_share(closed, reopened), kDrawerShare) << "the drawer did not open";
  EXPECT_LT(changed_share(changed, reopened), kValueShare / 5) << "the drawer shows another memory value";
  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
}

}  // namespace
