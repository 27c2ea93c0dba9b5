#include "redaction/redaction.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "documents/lossy_text.hpp"
#include "documents/unicode_text.hpp"

namespace quorvane::redaction {
namespace {

// Texts that name a secret in a command line or an output line.
constexpr std::array<std::string_view, 12> kSecretMarkers{
    "access_token",  "accesstoken", "authorization", "bearer ", "identity_token", "minecraft_access_token",
    "refresh_token", "refreshtoken", "token:",       "xsts",    "xbox_token",     "--userproperties",
};

// Parts of a JSON member key that make its value a secret; "uhs" counts only
// as the whole key.
constexpr std::array<std::string_view, 3> kSecretKeyParts{"token", "ticket", "authorization"};
constexpr std::string_view kSecretKey = "uhs";

bool is_masking_flag(std::string_view argument) {
  return documents::equals_ignoring_ascii_case(argument, "--accesstoken") ||
         documents::equals_ignoring_ascii_case(argument, "--userProperties");
}

bool holds_launch_secret(std::string_view text, std::span<const std::string> secrets) {
  return is_sensitive_launch_text(text) || holds_secret_value(text, secrets);
}

bool is_token_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '+': case '/': case '=': case '!': case '*': case '$':
      return true;
    default:
      return false;
  }
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The largest length not above `limit` that ends on a UTF-8 character boundary.
std::size_t utf8_boundary_at_most(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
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
      if (characters == count) break;
      ++characters;
    }
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return out;
}

}  // namespace

void add_secret_value(SecretValues& secrets, std::string_view value) {
  if (value.empty() || std::ranges::find(secrets, value) != secrets.end()) return;
  secrets.emplace_back(value);
}

bool is_secret_member_key(std::string_view key) {
  const std::string lower = documents::ascii_lowercase(key);
  return lower == kSecretKey ||
         std::ranges::any_of(kSecretKeyParts, [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

bool is_sensitive_launch_text(std::string_view text) {
  const std::string lowered = documents::ascii_lowercase(text);
  return std::ranges::any_of(kSecretMarkers,
                             [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

bool holds_secret_value(std::string_view text, std::span<const std::string> secrets) {
  return std::ranges::any_of(secrets, [&](const std::string& secret) {
    return !secret.empty() && text.find(secret) != std::string_view::npos;
  });
}

std::string mask_secret_values(std::string_view text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::ranges::stable_sort(longest_first, std::ranges::greater{}, &std::string_view::size);
  std::string masked(text);
  for (std::string_view secret : longest_first) {
    if (secret.empty()) continue;
    replace_all(masked, secret, kRedacted);
    // The same value inside a JSON string the writer produced (quotes cut off).
    const std::string quoted = json::to_compact_json(json::Value(std::string(secret)));
    const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    if (escaped != secret) replace_all(masked, escaped, kRedacted);
  }
  return masked;
}

void redact_json_secrets(json::Value& value, std::span<const std::string> secrets) {
  if (auto* object = value.as_object()) {
    for (auto& [key, member] : *object) {
      if (is_secret_member_key(key)) {
        member = json::Value(std::string(kRedacted));
      } else {
        redact_json_secrets(member, secrets);
      }
    }
  } else if (auto* array = value.as_array()) {
    for (auto& element : *array) redact_json_secrets(element, secrets);
  } else if (const std::string* text = value.as_string(); text && holds_secret_value(*text, secrets)) {
    value = json::Value(mask_secret_values(*text, secrets));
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

std::string redact_auth_body(std::string_view body, std::span<const std::string> secrets) {
  if (body.empty()) return {};
  if (auto document = json::parse_json(body, true)) {
    redact_json_secrets(*document, secrets);
    std::string written = json::to_compact_json(*document);
    if (written.size() <= kLoggedJsonBodyLimit) return written;
    const std::size_t cut = utf8_boundary_at_most(written, kLoggedJsonBodyLimit);
    return fmt::format("{}... [truncated, {} bytes]", std::string_view(written).substr(0, cut), written.size());
  }
  // Not JSON: nothing can be told apart by its key, so the known values and
  // anything that looks like a token are masked before a short preview is shown.
  const std::string redacted =
      redact_token_runs(mask_secret_values(documents::lossy_utf8_text(body), secrets));
  return fmt::format("[non-json body, {} bytes] {}", body.size(), one_line_preview(redacted, kNonJsonPreviewChars));
}

std::string redact_output_line(std::string_view line, std::span<const std::string> secrets) {
  return holds_launch_secret(line, secrets) ? std::string(kRedactedLine) : std::string(line);
}

std::vector<std::string> redact_command_arguments(std::span<const std::string> args,
                                                  std::span<const std::string> secrets) {
  std::vector<std::string> shown;
  shown.reserve(args.size());
  bool mask_next = false;
  for (const std::string& argument : args) {
    if (mask_next) {
      shown.emplace_back(kRedactedValue);
      mask_next = false;
    } else if (is_masking_flag(argument)) {
      shown.push_back(argument);
      mask_next = true;
    } else if (holds_launch_secret(argument, secrets)) {
      // The name before "=" stays readable, unless the secret value sits in it.
      const std::size_t equals = argument.find('=');
      const bool keep_name = equals != std::string::npos &&
                             !holds_secret_value(std::string_view(argument).substr(0, equals), secrets);
      shown.push_back(keep_name ? argument.substr(0, equals + 1) + std::string(kRedactedValue)
                                : std::string(kRedactedValue));
    } else {
      shown.push_back(argument);
    }
  }
  return shown;
}

}  // namespace quorvane::redaction
