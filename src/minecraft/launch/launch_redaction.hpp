#pragma once
// Keeping the player's secrets out of what a launch shows: the command line
// as logged and returned, and the game's output lines as relayed. A text is
// sensitive when it carries one of the secret markers (ASCII case ignored) or
// one of the launch's own secret values (the access token, user properties),
// so a game that prints the bare token never gets it relayed.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/command_arguments.hpp"

namespace quorvane::launch {

inline constexpr std::string_view kRedactedLine = "[redacted-sensitive-log-line]";
inline constexpr std::string_view kRedactedValue = "<redacted>";

// The values of one launch that must never be shown: the access token and the
// user properties, each when it holds anything (the empty object "{}" holds
// nothing).
std::vector<std::string> launch_secret_values(const documents::LaunchPreparationRequest& request);

// True when the text, ASCII letters lowered, holds one of the twelve markers.
bool is_sensitive_launch_text(std::string_view text);

// The marker test, or the text holds one of `secrets`.
bool holds_launch_secret(std::string_view text, std::span<const std::string> secrets);

// "[redacted-sensitive-log-line]" for a sensitive line, else the line.
std::string redact_output_line(std::string_view line, std::span<const std::string> secrets);

// The Java path, then each argument: the one after "--accessToken" or
// "--userProperties" (ASCII case ignored) as "<redacted>", a sensitive one as
// its text up to the first "=" followed by "=<redacted>" (or "<redacted>"
// without "="), any other unchanged.
std::vector<std::string> display_command(const std::filesystem::path& java, std::span<const std::string> args,
                                         std::span<const std::string> secrets);

}  // namespace quorvane::launch
