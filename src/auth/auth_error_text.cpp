/*
 * Builds the error texts for failed HTTP answers: a sentence for the player followed by a JSON
 * object in brackets with the code, message and status. The Minecraft services variant picks the
 * code and sentence from the answer's body, then hands them to the general one.
 */
#include "auth/auth_error_text.hpp"

#include <fmt/format.h>

#include "documents/remote.hpp"
#include "net/http_status.hpp"

namespace quorvane::auth {

std::string auth_http_error_text(std::uint16_t status, std::optional<std::string> error,
                                 std::optional<std::string> message) {
  // `message` is copied here, not moved, because it is used again below as the sentence.
  const AuthErrorPayload payload{std::move(error), message, status};
  auto written = json::write_json_compact(payload);
  // Writing texts cannot fail; the fixed object keeps the promise of a bracket.
  const std::string facts = written ? std::move(*written) : std::string(R"({"error":"http_error","status":500})");
  const std::string sentence =
      message ? std::move(*message) : fmt::format("Échec HTTP {}.", net::http_status_text(status));
  return fmt::format("{} [{}]", sentence, facts);
}

std::string minecraft_services_error_text(std::uint16_t status, std::string_view body, std::string_view fallback_code,
                                          std::span<const StatusMessage> status_messages,
                                          std::string_view default_sentence) {
  auto read = json::read_json_record<documents::MinecraftServicesError>(body);
  documents::MinecraftServicesError answer;
  if (read) {
    answer = std::move(*read);
  } else {
    // The fallback code stands in only for an unreadable body; a readable one without a code
    // leaves the code empty.
    answer.error = std::string(fallback_code);
  }

  std::optional<std::string> sentence;
  for (const StatusMessage& m : status_messages) {
    if (m.status == status) {
      sentence = std::string(m.sentence);
      break;
    }
  }
  // The caller's sentence for the status wins; otherwise the first of these fields present in the
  // body is taken, in this order, and the default comes last.
  for (const std::optional<std::string>* own : {&answer.errorMessage, &answer.detail, &answer.errorType, &answer.path}) {
    if (sentence) break;
    if (*own) sentence = **own;
  }
  if (!sentence) sentence = std::string(default_sentence);
  return auth_http_error_text(status, std::move(answer.error), std::move(sentence));
}

}  // namespace quorvane::auth
