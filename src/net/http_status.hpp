#pragma once
// HTTP statuses as people read them in messages and log lines: "404 Not Found".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::net {

// The reason phrase of a status code, absent for a code outside the table.
std::optional<std::string_view> http_status_reason(std::uint16_t code);

// The code, one blank and its reason phrase ("503 Service Unavailable"), or
// "<unknown status code>" after the code when it has no phrase.
std::string http_status_text(std::uint16_t code);

}  // namespace quorvane::net
