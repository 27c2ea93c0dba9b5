#pragma once
// What a player does and sees with the launcher on the X display: pointer
// clicks, the window's pixels, waiting for it to be drawn and still, and a
// picture of it for the test's artefacts. Include after GoogleTest (Xlib
// macros).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/launcher_program.hpp"
#include "support/wait_until.hpp"

// After the launcher header, with the rest of Xlib.
#include <X11/extensions/XTest.h>

namespace quorvane::testing::launcher {

struct Area {
  int x, y, width, height;
};

// The window profile the launcher takes on this screen (the screen's height
// picks it, as it does for the page): the window's size and where the fixed
// parts of the main screen lie.
struct Profile {
  std::string name;
  int width;
  int height;
  // The header's settings button: the 52 × 52 disc at the top right of the
  // launcher area.
  int gear_x;
  int gear_y;
  // Where the window is still once the page has settled: everything below
  // the logo, which floats without end.
  int below_logo;
  // A free place of the window, over the background picture.
  int rest_x;
  int rest_y;

  Area below_logo_area() const { return {0, below_logo, width, height - below_logo}; }
};

inline Profile profile_for(Display* display) {
  if (DisplayHeight(display, DefaultScreen(display)) <= 1080) {
    return {.name = "1080", .width = 1240, .height = 820, .gear_x = 1040, .gear_y = 166, .below_logo = 420,
            .rest_x = 200, .rest_y = 420};
  }
  return {.name = "1440", .width = 1400, .height = 950, .gear_x = 1184, .gear_y = 177, .below_logo = 500,
          .rest_x = 200, .rest_y = 500};
}

// Where the panels lie in each profile, from the stylesheet's profile
// variables: the appearance panel centred in the window, with the 3D
// preview's stage at the top of its left column, and the settings drawer
// against the window's right edge below the title bar.
struct PanelPlaces {
  Area appearance;
  Area preview_stage;
  Area drawer;
};

inline PanelPlaces panel_places(const Profile& profile) {
  if (profile.name == "1080") return {{150, 85, 940, 650}, {187, 221, 317, 250}, {732, 74, 480, 722}};
  return {{180, 115, 1040, 720}, {225, 259, 349, 320}, {838, 92, 520, 820}};
}

// The avatar in the header's capsule, which opens the appearance panel: left
// of the logout button, left of the settings button.
inline int avatar_x(const Profile& profile) { return profile.gear_x - 132; }

class Pointer {
 public:
  Pointer(Display* display, Window window) : display_(display), window_(window) {}

  void move(int x, int y) {
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    XFlush(display_);
    std::this_thread::sleep_for(60ms);
  }

  void click(int x, int y) {
    move(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
    std::this_thread::sleep_for(40ms);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    std::this_thread::sleep_for(80ms);
  }

 private:
  Display* display_;
  Window window_;
};

// The window titled `title` once it is `width` × `height`, waiting up to a
// minute (the page loads in a web process of its own).
inline std::optional<TopWindow> wait_for_size(Display* display, const std::string& title, int width, int height) {
  std::optional<TopWindow> window;
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    window = find_window(display, title);
    if (window && window->width == width && window->height == height) return window;
    std::this_thread::sleep_for(100ms);
  }
  return window;
}

// RGB values of a region of the window.
inline std::vector<unsigned long> capture(Display* display, Window window, Area r) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, window, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(r.width) * r.height);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
  }
  XDestroyImage(image);
  return pixels;
}

// Whether a pixel shows `colour`, each channel within `tolerance`.
inline bool near(unsigned long pixel, unsigned long colour, int tolerance = 6) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) > tolerance) {
      return false;
    }
  }
  return true;
}

// Share of pixels whose colour differs by more than a faint shade.
inline double changed_share(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.empty() || a.size() != b.size()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!near(a[i], b[i], 24)) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(a.size());
}

// The pixels of `region` that show `colour`: how many, and the box around
// them (none when there are none), in window coordinates.
struct ColourSpread {
  std::size_t count = 0;
  std::optional<Area> box;
};

// The same, in `pixels` captured from `taken`: only the part of `region`
// inside `taken` is looked at.
inline ColourSpread colour_in(const std::vector<unsigned long>& pixels, Area taken, Area region,
                              unsigned long colour, int tolerance = 6) {
  ColourSpread found;
  if (pixels.size() != static_cast<std::size_t>(taken.width) * static_cast<std::size_t>(taken.height)) return found;
  const int x0 = std::max(region.x, taken.x);
  const int y0 = std::max(region.y, taken.y);
  const int x1 = std::min(region.x + region.width, taken.x + taken.width);
  const int y1 = std::min(region.y + region.height, taken.y + taken.height);
  int left = x1, top = y1, right = -1, bottom = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!near(pixels[static_cast<std::size_t>(y - taken.y) * taken.width + (x - taken.x)], colour, tolerance)) continue;
      ++found.count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (found.count > 0) found.box = Area{left, top, right - left + 1, bottom - top + 1};
  return found;
}

inline ColourSpread find_colour(Display* display, Window window, Area region, unsigned long colour, int tolerance = 6) {
  return colour_in(capture(display, window, region), region, region, colour, tolerance);
}

// The page's details toggle under an error ("Afficher les détails"): no other
// text of the page has its colour. Its box in `region`, or none.
inline constexpr unsigned long kDetailsToggleRose = 0xfca5a5;
inline std::optional<Area> details_toggle(Display* display, Window window, Area region) {
  return find_colour(display, window, region, kDetailsToggleRose, 10).box;
}

// Share of pixels left black: a window nothing has drawn into.
inline double black_share(const std::vector<unsigned long>& pixels) {
  if (pixels.empty()) return 1.0;
  return static_cast<double>(std::ranges::count(pixels, 0ul)) / static_cast<double>(pixels.size());
}

// The page's shell colour, which the launcher's window shows where its page
// has not drawn (on a screen without compositing).
inline constexpr unsigned long kWindowGround = 0x0a0e16;

// Share of pixels the page has not drawn: black, or the window's own ground
// before the page's first paint. The page draws neither colour exactly.
inline double undrawn_share(const std::vector<unsigned long>& pixels) {
  if (pixels.empty()) return 1.0;
  const auto undrawn = std::ranges::count_if(pixels, [](unsigned long p) { return p == 0 || p == kWindowGround; });
  return static_cast<double>(undrawn) / static_cast<double>(pixels.size());
}

// Waits until the page is drawn and `region` has not changed for 1.5 s
// (or 40 s have passed). The page renders in software here, so on a busy
// machine a change can take seconds to show, and a transition can show in
// steps.
inline void wait_until_still(Display* display, Window window, Area region) {
  auto last = capture(display, window, region);
  int unchanged = 0;
  for (auto end = std::chrono::steady_clock::now() + 40s; unchanged < 3 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(500ms);
    auto now = capture(display, window, region);
    const bool same = changed_share(last, now) == 0.0 && undrawn_share(now) < 0.01;
    unchanged = same ? unchanged + 1 : 0;
    last = std::move(now);
  }
}

// Waits up to `limit` for `done`; false when it never held.
inline bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  return wait_until(done, limit, 200ms);
}

// The details toggle in `region` once it shows (waiting up to `limit`) and
// the window below the logo is still, or none.
inline std::optional<Area> settled_details_toggle(Display* display, Window window, const Profile& profile,
                                                  Area region, std::chrono::seconds limit) {
  wait_for([&] { return details_toggle(display, window, region).has_value(); }, limit);
  wait_until_still(display, window, profile.below_logo_area());
  return details_toggle(display, window, region);
}

// How long a click on the details toggle may take to show.
inline constexpr auto kUnfoldLimit = 15s;

// Clicks the `folded` toggle and answers the toggle in `region` once it has
// moved down under the unfolded details and the window below the logo is
// still; what shows there when it never moved. The window can take seconds to
// show a change on a loaded machine, and a click can be lost: the toggle is
// clicked again only when it has not moved after kUnfoldLimit, as a second
// click on a slow window would fold the details back.
inline std::optional<Area> unfold_details(Display* display, Window window, const Profile& profile, Area region,
                                          const Area& folded) {
  std::optional<Area> toggle;
  const auto moved = [&] {
    toggle = details_toggle(display, window, region);
    return toggle && toggle->y > folded.y;
  };
  Pointer pointer(display, window);
  for (int attempt = 0; attempt < 3 && !moved(); ++attempt) {
    pointer.click(folded.x + folded.width / 2, folded.y + folded.height / 2);
    // Away from the toggle, so it shows no hover.
    pointer.move(profile.rest_x, profile.rest_y);
    wait_for(moved, kUnfoldLimit);
  }
  return settled_details_toggle(display, window, profile, region, 0s);
}

// The region once it differs from `reference` by more than `share`, or what
// it shows after 30 s.
inline std::vector<unsigned long> wait_for_change(Display* display, Window window, Area region,
                                                  const std::vector<unsigned long>& reference, double share) {
  auto now = capture(display, window, region);
  for (auto end = std::chrono::steady_clock::now() + 30s;
       changed_share(reference, now) <= share && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    now = capture(display, window, region);
  }
  return now;
}

// Clicks at `at` until `region` differs by more than `share` from what it
// showed before (a click while the page is busy can be lost on a loaded
// machine), the pointer then moved away to the title bar; what it shows then.
inline std::vector<unsigned long> click_until_changed(Display* display, Window window, const Profile& profile,
                                                      std::pair<int, int> at, Area region, double share) {
  const auto before = capture(display, window, region);
  Pointer pointer(display, window);
  std::vector<unsigned long> now;
  for (int attempt = 0; attempt < 3; ++attempt) {
    pointer.click(at.first, at.second);
    pointer.move(profile.rest_x, 8);
    now = wait_for_change(display, window, region, before, share);
    if (changed_share(before, now) > share) break;
  }
  return now;
}

// Writes the whole window as a PNG picture; false when it cannot.
inline bool save_png(Display* display, Window window, int width, int height, const std::filesystem::path& file) {
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* rows = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      guchar* at = rows + y * stride + x * 3;
      at[0] = static_cast<guchar>((p >> 16) & 0xff);
      at[1] = static_cast<guchar>((p >> 8) & 0xff);
      at[2] = static_cast<guchar>(p & 0xff);
    }
  }
  XDestroyImage(image);
  std::filesystem::create_directories(file.parent_path());
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

// The largest picture of the window's _NET_WM_ICON as RGBA, or none.
inline GdkPixbuf* window_icon(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, window, property, 0, 1L << 22, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) != Success ||
      data == nullptr) {
    return nullptr;
  }
  // Xlib hands 32-bit items as longs: width, height, then width × height ARGB values, picture after picture.
  const long* values = reinterpret_cast<const long*>(data);
  unsigned long best = items;
  for (unsigned long at = 0; at + 2 <= items;) {
    const unsigned long size = static_cast<unsigned long>(values[at]) * static_cast<unsigned long>(values[at + 1]);
    if (at + 2 + size > items) break;
    if (best == items || values[at] > values[best]) best = at;
    at += 2 + size;
  }
  GdkPixbuf* icon = nullptr;
  if (best != items) {
    const int width = static_cast<int>(values[best]);
    const int height = static_cast<int>(values[best + 1]);
    icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* rows = gdk_pixbuf_get_pixels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long argb = static_cast<unsigned long>(values[best + 2 + y * width + x]);
        guchar* to = rows + y * stride + x * 4;
        to[0] = static_cast<guchar>((argb >> 16) & 0xff);
        to[1] = static_cast<guchar>((argb >> 8) & 0xff);
        to[2] = static_cast<guchar>(argb & 0xff);
        to[3] = static_cast<guchar>((argb >> 24) & 0xff);
      }
    }
  }
  XFree(data);
  return icon;
}

// A picture of the window as a desktop shows it: its icon in a 64-pixel task
// bar above it (Xvfb has no window manager to draw one); false when it cannot.
inline bool save_png_with_icon(Display* display, Window window, int width, int height,
                               const std::filesystem::path& file) {
  constexpr int kBar = 64;
  const std::filesystem::path plain = file.parent_path() / (file.stem().string() + "-window.png");
  if (!save_png(display, window, width, height, plain)) return false;
  GdkPixbuf* shown = gdk_pixbuf_new_from_file(plain.c_str(), nullptr);
  GdkPixbuf* icon = window_icon(display, window);
  std::filesystem::remove(plain);
  if (shown == nullptr || icon == nullptr) {
    if (shown != nullptr) g_object_unref(shown);
    if (icon != nullptr) g_object_unref(icon);
    return false;
  }
  GdkPixbuf* desktop = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height + kBar);
  gdk_pixbuf_fill(desktop, 0x202430ff);
  gdk_pixbuf_copy_area(shown, 0, 0, width, height, desktop, 0, kBar);
  gdk_pixbuf_composite(icon, desktop, 8, 8, 48, 48, 8, 8, 48.0 / gdk_pixbuf_get_width(icon),
                       48.0 / gdk_pixbuf_get_height(icon), GDK_INTERP_BILINEAR, 255);
  const bool saved = gdk_pixbuf_save(desktop, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(desktop);
  g_object_unref(icon);
  g_object_unref(shown);
  return saved;
}

}  // namespace quorvane::testing::launcher
