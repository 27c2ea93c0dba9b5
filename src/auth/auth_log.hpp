#pragma once
// The diagnostic lines of the sign-in steps. The bodies of refused or
// unreadable answers are logged only here, through the one redaction module,
// with every secret member and every token value the step knows masked.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "redaction/redaction.hpp"

namespace quorvane::auth {

// The diagnostic lines of one sign-in step: "[auth-flow:{flow}] ..." for a
// named flow, "[xbox-live] ..." for the Xbox Live user authentication.
// `secrets`: the token values the flow sent or received so far; the log keeps
// a view of them and must not outlive them.
class AuthLog {
 public:
  static AuthLog flow(std::string_view name, std::span<const std::string> secrets = {});
  static AuthLog xbox_live(std::span<const std::string> secrets = {});

  // "{prefix} status={status text}"
  void status(std::uint16_t code) const;
  // "{prefix} error_body={redacted body}"
  void error_body(std::string_view body) const;
  // "{prefix} parse_error_body={redacted body}"
  void parse_error_body(std::string_view body) const;

 private:
  AuthLog(std::string prefix, std::span<const std::string> secrets) : prefix_(std::move(prefix)), secrets_(secrets) {}
  std::string prefix_;
  std::span<const std::string> secrets_;
};

inline void log_auth_status(std::string_view flow, std::uint16_t status) { AuthLog::flow(flow).status(status); }
inline void log_auth_error_body(std::string_view flow, std::string_view body,
                                std::span<const std::string> secrets = {}) {
  AuthLog::flow(flow, secrets).error_body(body);
}
inline void log_auth_parse_error_body(std::string_view flow, std::string_view body,
                                      std::span<const std::string> secrets = {}) {
  AuthLog::flow(flow, secrets).parse_error_body(body);
}

// A step's failure text with the token values the flow knows masked: a
// refused answer's explanation may echo the token it was sent, and that text
// goes to the page.
template <class T>
std::expected<T, std::string> mask_failure_text(std::expected<T, std::string> outcome,
                                                std::span<const std::string> secrets) {
  if (!outcome) return std::unexpected(redaction::mask_secret_values(outcome.error(), secrets));
  return outcome;
}

}  // namespace quorvane::auth
