#include "diagnostics/diagnostic_line.hpp"

#include <cstdio>
#include <string>

namespace quorvane::diagnostics {

void write_diagnostic_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  // stderr is unbuffered: one fwrite is one write of the whole line.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quorvane::diagnostics
