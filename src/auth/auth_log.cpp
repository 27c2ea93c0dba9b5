/*
 * Builds the sign-in log lines from a step's prefix and one value each, and hands them to the
 * diagnostic writer. Answer bodies go through redaction with the step's secrets before they are
 * formatted into a line.
 */
#include "auth/auth_log.hpp"

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "net/http_status.hpp"

namespace quorvane::auth {
// For the name minecraft_profile the prefix becomes [auth-flow:minecraft_profile].
AuthLog AuthLog::flow(std::string_view name, std::span<const std::string> secrets) {
  return AuthLog(fmt::format("[auth-flow:{}]", name), secrets);
}
AuthLog AuthLog::xbox_live(std::span<const std::string> secrets) { return AuthLog("[xbox-live]", secrets); }

void AuthLog::status(std::uint16_t code) const {
  diagnostics::write_diagnostic_line(fmt::format("{} status={}", prefix_, net::http_status_text(code)));
}
void AuthLog::error_body(std::string_view body) const {
  diagnostics::write_diagnostic_line(
      fmt::format("{} error_body={}", prefix_, redaction::redact_auth_body(body, secrets_)));
}
void AuthLog::parse_error_body(std::string_view body) const {
  diagnostics::write_diagnostic_line(
      fmt::format("{} parse_error_body={}", prefix_, redaction::redact_auth_body(body, secrets_)));
}

}  // namespace quorvane::auth
