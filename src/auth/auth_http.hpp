#pragma once
// Sending one sign-in request and reading its whole answer as text. The
// callers tell a request that never got an answer from an answer whose body
// broke off, and word each in their own French sentence.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "net/http_client.hpp"

namespace quorvane::auth {

// Sign-in answers are small; a larger body counts as unreadable.
inline constexpr std::size_t kAuthMaxBodyBytes = 1024 * 1024;

struct AuthAnswer {
  std::uint16_t status = 0;
  std::string body;  // UTF-8, ill-formed sequences replaced by U+FFFD
  bool ok() const { return status >= 200 && status <= 299; }
};

struct AuthSendFailure {
  // A successful answer's head arrived but its body could not be read whole.
  // (A refused answer is always an answer, judged by its status.)
  std::optional<std::uint16_t> status;
  std::string message;  // the HTTP client's own text
  bool body_unreadable() const { return status.has_value(); }
};

std::expected<AuthAnswer, AuthSendFailure> send_auth_request(const net::HttpClient& client,
                                                             const net::HttpRequest& request);

// Accept "application/json", the one header every sign-in request carries.
net::HttpHeader accept_json_header();

}  // namespace quorvane::auth
