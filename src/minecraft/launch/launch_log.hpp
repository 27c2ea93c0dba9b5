#pragma once
// The "[launch]" and "[minecraft]" lines on the standard error stream. Each
// line goes out in one write, so lines of the game's two output threads and
// of the launch never mix within a line.

#include <string>
#include <string_view>

namespace quorvane::launch {

// Writes `line` and a line feed to the standard error stream.
void write_stderr_line(std::string_view line);

}  // namespace quorvane::launch
