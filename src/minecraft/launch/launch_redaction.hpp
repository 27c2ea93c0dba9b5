#pragma once
// Keeping the player's secrets out of what a launch shows: the command line
// as logged and returned, and the game's output lines as relayed (rules in the
// redaction module). Besides the secret markers, the launch's own secret
// values (the access token, user properties) are masked wherever they appear,
// so a game that prints the bare token never gets it relayed.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "documents/command_arguments.hpp"
#include "redaction/redaction.hpp"

namespace quorvane::launch {

// The values of one launch that must never be shown: the access token and the
// user properties, each when it holds anything (the empty object "{}" holds
// nothing).
redaction::SecretValues launch_secret_values(const documents::LaunchPreparationRequest& request);

// The Java path, then the arguments as redaction::redact_command_arguments
// shows them.
std::vector<std::string> display_command(const std::filesystem::path& java, std::span<const std::string> args,
                                         std::span<const std::string> secrets);

}  // namespace quorvane::launch
