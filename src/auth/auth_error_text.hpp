#pragma once
// The one text of a refused sign-in or skin call: a French sentence, one
// blank, and the machine-readable facts as compact JSON in square brackets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "documents/json/record.hpp"

namespace quorvane::auth {

struct AuthErrorPayload {
  std::optional<std::string> error;              // a code, or null
  std::optional<std::string> error_description;  // the sentence that opens the text, or null
  std::uint16_t status = 0;
  friend bool operator==(const AuthErrorPayload&, const AuthErrorPayload&) = default;
};

// "{sentence} [{payload}]"; without a message the sentence is "Échec HTTP {}."
// with the status text.
std::string auth_http_error_text(std::uint16_t status, std::optional<std::string> error,
                                 std::optional<std::string> message);

// A sentence that a step gives one particular status of the Minecraft services.
struct StatusMessage {
  std::uint16_t status;
  std::string_view sentence;
};

// The text of a refused Minecraft services answer: the step's sentence for the
// status, else the answer's own explanation (errorMessage, detail, errorType,
// path), else the step's default sentence; the code is the answer's `error`,
// or the step's fallback code when the body is not a services error document.
std::string minecraft_services_error_text(std::uint16_t status, std::string_view body, std::string_view fallback_code,
                                          std::span<const StatusMessage> status_messages,
                                          std::string_view default_sentence);

}  // namespace quorvane::auth

namespace quorvane::json {

template <>
struct Record<auth::AuthErrorPayload> {
  using T = auth::AuthErrorPayload;
  static constexpr std::string_view name = "AuthErrorPayload";
  static constexpr auto fields = std::tuple{
      field("error", &T::error, Presence::Optional),
      field("error_description", &T::error_description, Presence::Optional),
      field("status", &T::status),
  };
};

}  // namespace quorvane::json
