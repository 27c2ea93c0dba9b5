#pragma once
// The window's frame as the page lays it: its two sizes, chosen from the
// height of the screen as the page chooses its layout profile
// (ui/src/frame/layout.js), and the colour under the page (ui/src/styles.css).
// The window opens at the size the page is about to fix, so it is mapped once
// and never shows the page at the other profile's size first; before the
// page's first paint it shows the page's own ground. A test compares both
// with the page's files.

#include <cstdint>
#include <optional>

#include "platform/native_shell.hpp"

namespace quorvane::app {

// The page's shell colour under its picture (`.app`), as 0xRRGGBB: what the
// window shows where the page has not drawn yet and the screen cannot show
// it transparent.
inline constexpr std::uint32_t kPageGroundRgb = 0x0a0e16;

// "layout-1080" (1240 × 820) on a screen whose available height is at most
// 1080 logical pixels, otherwise "layout-1440" (1400 × 950), also when the
// height is not known. On a screen shorter than the profile the height is
// what the screen offers, as the page does.
platform::LogicalSize window_size_for_screen(std::optional<std::uint32_t> available_height);

}  // namespace quorvane::app
