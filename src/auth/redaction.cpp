/*
 * Turns the bodies of failed sign-in answers into log lines with their secrets masked, and writes
 * them to standard error. redact_auth_body chooses the way: a body that parses as JSON is masked
 * by key through its whole tree and cut by bytes, while any other is masked by runs of token
 * characters and shortened to a preview. AuthLog puts its prefix before the result and passes the
 * line to one shared writer.
 */
#include "auth/redaction.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "documents/lossy_text.hpp"
#include "net/http_status.hpp"

namespace quorvane::auth {
namespace {

bool is_token_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    // '=' is a token character, so `code=abc` is one run of 8, name and value together; a blank, a
    // quote or '&' ends a run.
    case '-': case '.': case '_': case '~': case '+': case '/': case '=': case '!': case '*': case '$':
      return true;
    default:
      return false;
  }
}

// The largest length not above `limit` that ends on a UTF-8 character boundary.
std::size_t utf8_boundary_at_most(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // In "aé" (61 C3 A9) a limit of 2 lands on A9, a continuation byte, so the end steps back to 1
  // and é is left out whole.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// The first `count` characters of valid UTF-8 text, control characters as blanks.
std::string one_line_preview(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool continuation = (c & 0xC0) == 0x80;
    if (!continuation) {
      // Tested only where a new character starts, so the continuation bytes of the last counted
      // one are still copied.
      if (characters == count) break;
      ++characters;
    }
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return out;
}

void write_line(const std::string& line) {
  const std::string text = line + "\n";
  // One write, so lines of flows running at the same time never mix.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool is_secret_member_key(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Substrings match, so "token_type" is masked as well; "uhs" must be the whole key.
  return lower.find("token") != std::string::npos || lower.find("ticket") != std::string::npos ||
         lower.find("authorization") != std::string::npos || lower == "uhs";
}

void redact_json_secrets(json::Value& value) {
  if (auto* object = value.as_object()) {
    for (auto& [key, member] : *object) {
      if (is_secret_member_key(key)) {
        member = json::Value(std::string(kRedacted));
      } else {
        redact_json_secrets(member);
      }
    }
  } else if (auto* array = value.as_array()) {
    for (auto& element : *array) redact_json_secrets(element);
  }
}

std::string redact_token_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_character(static_cast<unsigned char>(text[i]))) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_token_character(static_cast<unsigned char>(text[end]))) ++end;
    if (end - i >= kTokenRunLength) {
      out += kRedacted;
    } else {
      out.append(text.substr(i, end - i));
    }
    i = end;
  }
  return out;
}

std::string redact_auth_body(std::string_view body) {
  if (body.empty()) return {};
  if (auto document = json::parse_json(body, true)) {
    redact_json_secrets(*document);
    std::string written = json::to_compact_json(*document);
    if (written.size() <= kLoggedJsonBodyLimit) return written;
    // The cut follows redaction, so the size shown is that of the redacted text: 5000 written
    // bytes give at most 4096, then "... [truncated, 5000 bytes]".
    const std::size_t cut = utf8_boundary_at_most(written, kLoggedJsonBodyLimit);
    return fmt::format("{}... [truncated, {} bytes]", std::string_view(written).substr(0, cut), written.size());
  }
  // Not JSON: nothing can be told apart by its key, so anything that looks
  // like a token is masked before a short preview is shown.
  const std::string redacted = redact_token_runs(documents::lossy_utf8_text(body));
  // Shortening comes after masking: a token cut first at the preview's end could fall below 20
  // characters and be shown. The size is that of the body as received.
  return fmt::format("[non-json body, {} bytes] {}", body.size(), one_line_preview(redacted, kNonJsonPreviewChars));
}

AuthLog AuthLog::flow(std::string_view name) { return AuthLog(fmt::format("[auth-flow:{}]", name)); }
AuthLog AuthLog::xbox_live() { return AuthLog("[xbox-live]"); }

void AuthLog::status(std::uint16_t code) const {
  write_line(fmt::format("{} status={}", prefix_, net::http_status_text(code)));
}
void AuthLog::error_body(std::string_view body) const {
  write_line(fmt::format("{} error_body={}", prefix_, redact_auth_body(body)));
}
void AuthLog::parse_error_body(std::string_view body) const {
  write_line(fmt::format("{} parse_error_body={}", prefix_, redact_auth_body(body)));
}

}  // namespace quorvane::auth
