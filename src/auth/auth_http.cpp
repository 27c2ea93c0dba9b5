#include "auth/auth_http.hpp"

#include "documents/lossy_text.hpp"

namespace quorvane::auth {

std::expected<AuthAnswer, AuthSendFailure> send_auth_request(const net::HttpClient& client,
                                                             const net::HttpRequest& request) {
  std::optional<std::uint16_t> status;
  std::string body;
  bool too_large = false;
  auto head = net::stream_http_request(
      client, request,
      [&](const net::HttpResponseHead& h) {
        status = h.status;
        return true;
      },
      [&](std::string_view piece) {
        if (body.size() + piece.size() > kAuthMaxBodyBytes) {
          too_large = true;
          return false;
        }
        body.append(piece);
        return true;
      });
  if (!head) {
    std::string message = too_large ? "la réponse dépasse la taille autorisée" : std::move(head.error().message);
    return std::unexpected(AuthSendFailure{status, std::move(message)});
  }
  return AuthAnswer{head->status, documents::lossy_utf8_text(body)};
}

net::HttpHeader accept_json_header() { return {"Accept", "application/json"}; }

}  // namespace quorvane::auth
