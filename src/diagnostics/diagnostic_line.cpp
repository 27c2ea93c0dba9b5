#include "diagnostics/diagnostic_line.hpp"

#include <cstdio>
#include <string>

namespace quorvane::diagnostics {

void write_diagnostic_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  write_diagnostic_lines(text);
}

void write_diagnostic_lines(std::string_view lines) {
  if (lines.empty()) return;
  // stderr is unbuffered: one fwrite is one write of the whole block.
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quorvane::diagnostics
