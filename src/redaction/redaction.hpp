#pragma once
// Secrets never reach a log line, a reply or an error text. This is the one
// list of what counts as secret, and the masking every caller goes through:
// - a JSON member, by its key: the key, ASCII letters lowered, holds "token",
//   "ticket" or "authorization", or is "uhs" (sign-in answers);
// - a free text, by marker: ASCII letters lowered, it holds one of twelve
//   markers such as "access_token" or "bearer " (a launch's command line, the
//   game's output);
// - a known value, wherever it appears: the tokens an operation sent or
//   received, a launch's access token, whatever key or marker surrounds them,
//   as it stands, escaped by the JSON writer, or percent- or form-encoded.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/json/value.hpp"

namespace quorvane::redaction {

inline constexpr std::string_view kRedacted = "[REDACTED]";
inline constexpr std::string_view kRedactedLine = "[redacted-sensitive-log-line]";
inline constexpr std::string_view kRedactedValue = "<redacted>";

// A logged JSON body is cut after this many bytes.
inline constexpr std::size_t kLoggedJsonBodyLimit = 4096;
// A body that is not JSON is shown as a preview of at most this many characters.
inline constexpr std::size_t kNonJsonPreviewChars = 512;
// A run of at least this many token characters (letters, digits and
// "-._~+/=!*$") in a body that is not JSON is taken for a token.
inline constexpr std::size_t kTokenRunLength = 20;

// A known value shorter than this many characters is never masked by value:
// it would cut ordinary words apart ("Failed t[REDACTED]"). Its key or marker
// still masks it.
inline constexpr std::size_t kShortestMaskedValueChars = 8;

// The secret values one operation knows. Values shorter than
// kShortestMaskedValueChars (the empty one included) are never matched.
using SecretValues = std::vector<std::string>;

// Adds `value` unless it is empty or already listed.
void add_secret_value(SecretValues& secrets, std::string_view value);

// True for a member whose value is a secret (see above).
bool is_secret_member_key(std::string_view key);

// True when the text, ASCII letters lowered, holds one of the twelve markers.
bool is_sensitive_launch_text(std::string_view text);

// True when the text holds one of the known values, as it stands or
// percent-encoded (see mask_secret_values).
bool holds_secret_value(std::string_view text, std::span<const std::string> secrets);

// Every occurrence of a known value becomes "[REDACTED]": as it stands, as the
// JSON writer escapes it inside a string, and percent- or form-encoded, each
// byte standing as itself or as "%XX" in either case of hex digits, a blank
// also as "+" (a service that echoes a form field it was sent); longer values
// first, so a value that holds another is masked whole.
std::string mask_secret_values(std::string_view text, std::span<const std::string> secrets);

// Replaces, in place, the value of every secret member (whatever its type) by
// "[REDACTED]", and masks the known values in every other string, at any depth.
void redact_json_secrets(json::Value& value, std::span<const std::string> secrets = {});

// Every run of kTokenRunLength or more token characters becomes "[REDACTED]".
std::string redact_token_runs(std::string_view text);

// A body made safe to log, on one line:
// - JSON (white space around it allowed): written compactly (members in byte
//   order of their keys) with its secrets redacted, cut after
//   kLoggedJsonBodyLimit bytes;
// - anything else, a document nested too deep included:
//   "[non-json body, N bytes]" and a blank, then the first
//   kNonJsonPreviewChars characters with known values and token runs
//   redacted and control characters shown as blanks;
// - an empty body stays empty.
std::string redact_auth_body(std::string_view body, std::span<const std::string> secrets = {});

// "[redacted-sensitive-log-line]" for a line that holds a marker or a known
// value, else the line.
std::string redact_output_line(std::string_view line, std::span<const std::string> secrets);

// A command line as it may be shown: the argument after "--accessToken" or
// "--userProperties" (ASCII case ignored) as "<redacted>", one that holds a
// marker or a known value as its text up to the first "=" followed by
// "=<redacted>" (or "<redacted>" without "=", or when the value sits before
// the "="), any other unchanged. A masking flag as the last argument masks
// nothing.
std::vector<std::string> redact_command_arguments(std::span<const std::string> args,
                                                  std::span<const std::string> secrets);

}  // namespace quorvane::redaction
