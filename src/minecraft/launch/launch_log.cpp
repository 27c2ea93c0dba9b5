#include "minecraft/launch/launch_log.hpp"

#include <cstdio>

namespace quorvane::launch {

void write_stderr_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  // stderr is unbuffered: one fwrite is one write of the whole line.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace quorvane::launch
