#pragma once
// The diagnostic lines on the standard error stream ("[auth-flow:…] …",
// "[minecraft] …", "[command] …"). Each line goes out in one write, so lines
// of threads writing at the same time never mix within a line.

#include <string_view>

namespace quorvane::diagnostics {

// Writes `line` and a line feed to the standard error stream, in one write.
void write_diagnostic_line(std::string_view line);

// Writes a block of whole lines, each already ending with its line feed, in
// one write: no line of it is split by another thread's.
void write_diagnostic_lines(std::string_view lines);

}  // namespace quorvane::diagnostics
