/*
 * Picks one of two fixed window sizes by screen height.
 */
#include "app/layout_profile.hpp"

namespace quorvane::app {

platform::LogicalSize window_size_for_screen(std::optional<std::uint32_t> available_height) {
  constexpr platform::LogicalSize kLayout1080{1240, 820};
  constexpr platform::LogicalSize kLayout1440{1400, 950};
  constexpr std::uint32_t kShortScreen = 1080;
  if (!available_height || *available_height == 0) return kLayout1440;
  platform::LogicalSize size = *available_height <= kShortScreen ? kLayout1080 : kLayout1440;
  // Takes effect only below 820: 700 gives 1240 × 700, while 1080 keeps 1240 × 820.
  if (*available_height < size.height) size.height = *available_height;
  return size;
}

}  // namespace quorvane::app
