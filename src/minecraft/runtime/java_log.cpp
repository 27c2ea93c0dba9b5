/*
 * Joins prefix and message in memory first, so the writer gets one complete text.
 */
#include "minecraft/runtime/java_log.hpp"

#include <string>

#include "diagnostics/diagnostic_line.hpp"

namespace quorvane::runtime {

void log_java_line(std::string_view message) {
  std::string line = "[java] ";
  line += message;
  diagnostics::write_diagnostic_line(line);
}

}  // namespace quorvane::runtime
