#pragma once
// The launcher's main button as a player sees and presses it on the main
// screen, in either window profile: amber at rest, red while the game runs
// ("Arrêter le jeu"), found among the window's pixels once the window has
// settled around it. Include after GoogleTest and the project's headers (Xlib
// macros).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "host/launcher_screen.hpp"

namespace quorvane::testing::launcher {

inline constexpr unsigned long kAmber = 0xf4b976;    // the main button at rest
inline constexpr unsigned long kStopRed = 0xff4c4c;  // the main button while the game runs
// The label of a staged button (an installation under way) where the fill has
// not reached.
inline constexpr unsigned long kStagedLabelLight = 0xfff7eb;
// How many of its pixels show in the right three fifths of the button (which
// the fill reaches last) while a stage starts.
inline constexpr std::size_t kStagedLabelPixels = 30;
inline Area unfilled_part(const Area& button) {
  return {button.x + button.width * 2 / 5, button.y, button.width * 3 / 5, button.height};
}

// The main button filled with `colour` (each channel within `tolerance`) in
// `pixels` captured from `taken`: the box of the long runs of that colour
// (the texts of that colour make only short runs), in window coordinates.
inline std::optional<Area> button_in(const std::vector<unsigned long>& pixels, Area taken, unsigned long colour,
                                     int tolerance = 6) {
  if (pixels.empty()) return std::nullopt;
  int top = -1, bottom = -1, left = taken.width, right = -1;
  for (int y = 0; y < taken.height; ++y) {
    int run = 0;
    for (int x = 0; x < taken.width; ++x) {
      run = near(pixels[static_cast<std::size_t>(y) * taken.width + x], colour, tolerance) ? run + 1 : 0;
      if (run == 120) {
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x - 119);
      }
      if (run >= 120) right = std::max(right, x);
    }
  }
  if (top < 0 || bottom - top < 20) return std::nullopt;
  return Area{taken.x + left, taken.y + top, right - left + 1, bottom - top + 1};
}

// The main button filled with `colour`, looked for in the lower part of the
// window.
inline std::optional<Area> find_button(Display* display, Window window, const Profile& profile,
                                       unsigned long colour) {
  const Area lower{0, profile.height / 3, profile.width * 3 / 4, profile.height * 2 / 3};
  return button_in(capture(display, window, lower), lower, colour);
}

// The main button once it shows `colour` with the window settled around it.
// A frame drawn before the press may still show that colour for a moment,
// and a busy button can be still too: it is looked for again until it shows
// `colour` after the window has settled.
inline std::optional<Area> settled_button(Display* display, Window window, const Profile& profile,
                                          unsigned long colour, std::chrono::seconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::optional<Area> button;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
    wait_for([&] { return find_button(display, window, profile, colour).has_value(); }, std::max(left, 1s));
    wait_until_still(display, window, profile.below_logo_area());
    button = find_button(display, window, profile, colour);
  } while (!button && std::chrono::steady_clock::now() < end);
  return button;
}

// A click in the middle of the button, then the pointer away from it, so it
// shows its own colours and no hover.
inline void press(Display* display, Window window, const Profile& profile, const Area& button) {
  Pointer pointer(display, window);
  pointer.click(button.x + button.width / 2, button.y + button.height / 2);
  pointer.move(profile.rest_x, profile.rest_y);
}

}  // namespace quorvane::testing::launcher
