#include "redaction/redaction.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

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

bool is_maskable_value(std::string_view secret) {
  const auto characters = std::ranges::count_if(
      secret, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return static_cast<std::size_t>(characters) >= kShortestMaskedValueChars;
}

// Whether text[at] begins "%XX" with the two hex digits of `byte`, in either case.
bool is_percent_encoded_byte(std::string_view text, std::size_t at, unsigned char byte) {
  constexpr std::string_view kHex = "0123456789abcdef";
  return at + 2 < text.size() && text[at] == '%' &&
         documents::ascii_lowered(text[at + 1]) == kHex[byte >> 4] &&
         documents::ascii_lowered(text[at + 2]) == kHex[byte & 0x0F];
}

// The length of the occurrence of `secret` that begins at text[at], each of its
// bytes as itself, as "%XX", or (a blank) as "+"; none when there is none.
std::optional<std::size_t> encoded_occurrence_at(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t end = at;
  for (const char c : secret) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_percent_encoded_byte(text, end, byte)) {
      end += 3;
    } else if (end < text.size() && (text[end] == c || (c == ' ' && text[end] == '+'))) {
      end += 1;
    } else {
      return std::nullopt;
    }
  }
  return end - at;
}

// Where the next occurrence of `secret` from `from` on begins, and its length.
std::optional<std::pair<std::size_t, std::size_t>> find_encoded(std::string_view text, std::string_view secret,
                                                                std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (auto length = encoded_occurrence_at(text, at, secret)) return std::pair{at, *length};
  }
  return std::nullopt;
}

void mask_encoded(std::string& text, std::string_view secret) {
  std::size_t from = 0;
  while (auto found = find_encoded(text, secret, from)) {
    text.replace(found->first, found->second, kRedacted);
    from = found->first + kRedacted.size();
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
    return is_maskable_value(secret) &&
           (text.find(secret) != std::string_view::npos || find_encoded(text, secret, 0).has_value());
  });
}

std::string mask_secret_values(std::string_view text, std::span<const std::string> secrets) {
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::ranges::stable_sort(longest_first, std::ranges::greater{}, &std::string_view::size);
  std::string masked(text);
  for (std::string_view secret : longest_first) {
    if (!is_maskable_value(secret)) continue;
    // The value as it stands first: the encoded search reads "%25" in the text
    // as an encoded '%', so it would miss a value that holds "%25" itself.
    replace_all(masked, secret, kRedacted);
    mask_encoded(masked, secret);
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
