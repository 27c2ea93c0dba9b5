#pragma once
// The runtime's "[java]" diagnostic lines on the standard error stream.

#include <string_view>

namespace quorvane::runtime {

// Writes "[java] {message}" and a line feed in one write, so lines of
// concurrent operations never mix.
void log_java_line(std::string_view message);

}  // namespace quorvane::runtime
