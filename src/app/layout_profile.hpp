#pragma once
// The window's two sizes, chosen from the height of the screen as the page
// chooses its layout profile (ui/src/frame/layout.js). The window opens at
// the size the page is about to fix, so it is mapped once and never shows
// the page at the other profile's size first.

#include <cstdint>
#include <optional>

#include "platform/native_shell.hpp"

namespace quorvane::app {

// "layout-1080" (1240 × 820) on a screen whose available height is at most
// 1080 logical pixels, otherwise "layout-1440" (1400 × 950), also when the
// height is not known. On a screen shorter than the profile the height is
// what the screen offers, as the page does.
platform::LogicalSize window_size_for_screen(std::optional<std::uint32_t> available_height);

}  // namespace quorvane::app
