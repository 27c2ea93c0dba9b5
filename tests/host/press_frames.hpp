#pragma once
// The first second after a press of the main button, as the window presents
// it: the pointer clicks the button and stays on it, as a player's does,
// while the button and the lines under it are captured every 50 ms. What each
// frame shows: the button's look (at rest, busy, staged) and where the
// button and the status line under it are. Include after GoogleTest and the
// project's headers (Xlib macros).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/main_button.hpp"

namespace quorvane::testing::launcher {

inline constexpr unsigned long kStatusGrey = 0xcbd5e1;  // the status line while work goes on
// The busy main button: amber at 82/255 over what lies behind it.
inline constexpr double kBusyAmberAlpha = 82.0 / 255.0;

struct PressFrame {
  std::chrono::milliseconds after;    // since the click
  std::vector<unsigned long> pixels;  // of PressFrames::play
};

struct PressFrames {
  Area play;    // the button, the lines under it and the background left of them
  Area button;  // the button at rest, before the press
  std::vector<PressFrame> frames;
};

inline PressFrames frames_after_press(Display* display, Window window, const Profile& profile, const Area& button,
                                      std::chrono::milliseconds span = 1000ms) {
  const int top = std::max(0, button.y - 20);
  PressFrames taken{{0, top, profile.width * 3 / 4, profile.height - top}, button, {}};
  Pointer pointer(display, window);
  pointer.move(button.x + button.width / 2, button.y + button.height / 2);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(40ms);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  const auto clicked = std::chrono::steady_clock::now();
  for (auto next = clicked; next - clicked < span; next += 50ms) {
    std::this_thread::sleep_until(next);
    auto pixels = capture(display, window, taken.play);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
    taken.frames.push_back({after, std::move(pixels)});
  }
  pointer.move(profile.rest_x, profile.rest_y);
  return taken;
}

// The box of the button's rest or hover look in a frame, or none: its long
// runs of amber, from the resting colour to the hovered one (the pointer's
// arrival eases from one to the other).
inline constexpr unsigned long kRestToHoverAmber = 0xecae68;  // halfway
inline std::optional<Area> amber_button(const PressFrames& taken, const PressFrame& frame) {
  return button_in(frame.pixels, taken.play, kRestToHoverAmber, 20);
}

// The box of the status line's grey text from the button's top down, or
// none (the status line of a resting flow is amber or absent).
inline std::optional<Area> status_line(const PressFrames& taken, const PressFrame& frame) {
  const Area from_button{taken.play.x, taken.button.y, taken.play.width,
                         taken.play.y + taken.play.height - taken.button.y};
  return colour_in(frame.pixels, taken.play, from_button, kStatusGrey, 10).box;
}

// The box of the button's stop look (the game runs), at rest or hovered, in
// a frame, or none.
inline constexpr unsigned long kStopRestToHover = 0xf24242;  // halfway from #ff4c4c to #e63939
inline std::optional<Area> red_button(const PressFrames& taken, const PressFrame& frame) {
  return button_in(frame.pixels, taken.play, kStopRestToHover, 20);
}

// A staged button (an installation under way): its label reads in light
// letters where the fill has not reached.
inline bool shows_staged(const PressFrames& taken, const PressFrame& frame) {
  return colour_in(frame.pixels, taken.play, unfilled_part(taken.button), kStagedLabelLight, 24).count >=
         kStagedLabelPixels;
}

// A busy button: translucent amber over the background, which shows as it
// is 40 pixels left of the button. Read along the bands above and below the
// label, clear of the rounded corners.
inline bool shows_busy(const PressFrames& taken, const PressFrame& frame) {
  const Area& b = taken.button;
  const auto at = [&](int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y - taken.play.y) * taken.play.width + (x - taken.play.x)];
  };
  std::size_t looked = 0;
  std::size_t busy = 0;
  for (int y : {b.y + 3, b.y + 5, b.y + 7, b.y + b.height - 8, b.y + b.height - 6, b.y + b.height - 4}) {
    const unsigned long behind = at(b.x - 40, y);
    unsigned long expected = 0;
    for (int shift : {16, 8, 0}) {
      const double mixed = kBusyAmberAlpha * ((kAmber >> shift) & 0xff) + (1 - kBusyAmberAlpha) * ((behind >> shift) & 0xff);
      expected |= static_cast<unsigned long>(mixed + 0.5) << shift;
    }
    for (int x = b.x + 16; x < b.x + b.width - 16; x += 4) {
      ++looked;
      if (near(at(x, y), expected, 12)) ++busy;
    }
  }
  return looked > 0 && busy * 5 >= looked * 3;
}

// The button's look in a frame: at rest or hovered, stopping the game, busy,
// staged, or none of them.
enum class ButtonLook { rest, stop, busy, staged, other };

inline ButtonLook look_of(const PressFrames& taken, const PressFrame& frame) {
  if (amber_button(taken, frame)) return ButtonLook::rest;
  if (red_button(taken, frame)) return ButtonLook::stop;
  if (shows_staged(taken, frame)) return ButtonLook::staged;
  if (shows_busy(taken, frame)) return ButtonLook::busy;
  return ButtonLook::other;
}

inline const char* name_of(ButtonLook look) {
  switch (look) {
    case ButtonLook::rest: return "rest";
    case ButtonLook::stop: return "stop";
    case ButtonLook::busy: return "busy";
    case ButtonLook::staged: return "staged";
    case ButtonLook::other: break;
  }
  return "other";
}

// The frames one under the other, each cut to the button and the lines
// under it, as a PNG picture; false when it cannot be written.
inline bool save_frames(const PressFrames& taken, const std::filesystem::path& file) {
  const int top = std::max(taken.play.y, taken.button.y - 12);
  const int rows = std::min(taken.button.height + 120, taken.play.y + taken.play.height - top);
  const int width = taken.play.width;
  const int height = rows * static_cast<int>(taken.frames.size());
  if (height == 0) return false;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* out = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (std::size_t f = 0; f < taken.frames.size(); ++f) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long p =
            taken.frames[f].pixels[static_cast<std::size_t>(top - taken.play.y + y) * taken.play.width + x];
        // A red line between frames.
        const bool edge = y == rows - 1;
        guchar* at = out + (static_cast<int>(f) * rows + y) * stride + x * 3;
        at[0] = edge ? 0xff : static_cast<guchar>((p >> 16) & 0xff);
        at[1] = edge ? 0 : static_cast<guchar>((p >> 8) & 0xff);
        at[2] = edge ? 0 : static_cast<guchar>(p & 0xff);
      }
    }
  }
  std::filesystem::create_directories(file.parent_path());
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

}  // namespace quorvane::testing::launcher
