#include "auth/auth_http.hpp"

#include "documents/lossy_text.hpp"
#include "result/try.hpp"

namespace quorvane::auth {

std::expected<AuthAnswer, AuthSendFailure> send_auth_request(const net::HttpClient& client,
                                                             const net::HttpRequest& request) {
  TRY_ASSIGN(answer, net::send_http_request(client, request, net::WholeAnswerRules{.maxBodyBytes = kAuthMaxBodyBytes}),
             [](net::HttpError&& error) { return AuthSendFailure{error.status, std::move(error.message)}; });
  // A refused answer whose error document broke off is judged by its status
  // alone: a cut document never stands for the whole one.
  if (!answer.bodyComplete) return AuthAnswer{answer.head.status, {}};
  return AuthAnswer{answer.head.status, documents::lossy_utf8_text(answer.body)};
}

net::HttpHeader accept_json_header() { return {"Accept", "application/json"}; }

}  // namespace quorvane::auth
