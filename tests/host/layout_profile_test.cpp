// The window's size chosen from the screen before it opens: the page's two
// layout profiles.

#include <gtest/gtest.h>

#include "app/layout_profile.hpp"

namespace quorvane::app {
namespace {

TEST(LayoutProfile, TheScreensAvailableHeightPicksTheWindowsSize) {
  struct Case {
    std::optional<std::uint32_t> available_height;
    platform::LogicalSize size;
  };
  for (const Case& c : {
           Case{1080, {1240, 820}},
           Case{1081, {1400, 950}},
           Case{1400, {1400, 950}},
           Case{900, {1240, 820}},
           // Shorter than the profile: the height the screen offers.
           Case{700, {1240, 700}},
           Case{std::nullopt, {1400, 950}},
           Case{0, {1400, 950}},
       }) {
    const auto size = window_size_for_screen(c.available_height);
    EXPECT_EQ(size, c.size) << (c.available_height ? std::to_string(*c.available_height) : "unknown") << " → "
                            << size.width << "x" << size.height;
  }
}

}  // namespace
}  // namespace quorvane::app
