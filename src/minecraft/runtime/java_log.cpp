#include "minecraft/runtime/java_log.hpp"

#include <cstdio>
#include <string>

namespace quorvane::runtime {

void log_java_line(std::string_view message) {
  std::string line = "[java] ";
  line += message;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace quorvane::runtime
