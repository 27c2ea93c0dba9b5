#pragma once
// The application icon as PNG bytes, embedded when the program is built.

#include <string_view>

namespace quorvane::app {

std::string_view window_icon_png();

}  // namespace quorvane::app
