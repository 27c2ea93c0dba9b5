#pragma once
// Secrets never reach the standard error stream: the bodies of refused or
// unreadable sign-in answers are logged only through this module, which masks
// every secret member of a JSON body and every token-like run of a body that
// is not JSON, and the diagnostic lines of the sign-in steps are written here.

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/json/value.hpp"

namespace quorvane::auth {

inline constexpr std::string_view kRedacted = "[REDACTED]";
// A logged JSON body is cut after this many bytes.
inline constexpr std::size_t kLoggedJsonBodyLimit = 4096;
// A body that is not JSON is shown as a preview of at most this many characters.
inline constexpr std::size_t kNonJsonPreviewChars = 512;
// A run of at least this many token characters (letters, digits and
// "-._~+/=!*$") in a body that is not JSON is taken for a token.
inline constexpr std::size_t kTokenRunLength = 20;

// True for a member whose value is a secret: its key, with ASCII letters in
// lower case, holds "token", "ticket" or "authorization", or is "uhs".
bool is_secret_member_key(std::string_view key);

// Replaces, in place, the value of every secret member (whatever its type) by
// "[REDACTED]", at any depth.
void redact_json_secrets(json::Value& value);

// Every run of kTokenRunLength or more token characters becomes "[REDACTED]".
std::string redact_token_runs(std::string_view text);

// A body made safe to log, on one line:
// - JSON (white space around it allowed): written compactly (members in byte
//   order of their keys) with its secrets redacted, cut after
//   kLoggedJsonBodyLimit bytes;
// - anything else, a document nested too deep included:
//   "[non-json body, N bytes]" and a blank, then the first
//   kNonJsonPreviewChars characters with token runs redacted and control
//   characters shown as blanks;
// - an empty body stays empty.
std::string redact_auth_body(std::string_view body);

// The diagnostic lines of one sign-in step: "[auth-flow:{flow}] ..." for a
// named flow, "[xbox-live] ..." for the Xbox Live user authentication.
class AuthLog {
 public:
  static AuthLog flow(std::string_view name);
  static AuthLog xbox_live();

  // "{prefix} status={status text}"
  void status(std::uint16_t code) const;
  // "{prefix} error_body={redacted body}"
  void error_body(std::string_view body) const;
  // "{prefix} parse_error_body={redacted body}"
  void parse_error_body(std::string_view body) const;

 private:
  explicit AuthLog(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string prefix_;
};

inline void log_auth_status(std::string_view flow, std::uint16_t status) { AuthLog::flow(flow).status(status); }
inline void log_auth_error_body(std::string_view flow, std::string_view body) { AuthLog::flow(flow).error_body(body); }
inline void log_auth_parse_error_body(std::string_view flow, std::string_view body) {
  AuthLog::flow(flow).parse_error_body(body);
}

}  // namespace quorvane::auth
