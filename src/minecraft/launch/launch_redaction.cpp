/*
 * Gathers the secret values of a launch request and builds the command line for display, masking
 * the arguments but not the Java path.
 */
#include "minecraft/launch/launch_redaction.hpp"

#include <algorithm>
#include <iterator>

#include "storage/path_text.hpp"

namespace quorvane::launch {

redaction::SecretValues launch_secret_values(const documents::LaunchPreparationRequest& request) {
  redaction::SecretValues secrets;
  redaction::add_secret_value(secrets, request.authAccessToken);
  // The comparison is on the exact text, so "{ }" with a space is still handed over as a secret.
  if (request.userProperties != "{}") redaction::add_secret_value(secrets, request.userProperties);
  return secrets;
}

std::vector<std::string> display_command(const std::filesystem::path& java, std::span<const std::string> args,
                                         std::span<const std::string> secrets) {
  std::vector<std::string> shown{storage::display_path(java)};
  std::ranges::move(redaction::redact_command_arguments(args, secrets), std::back_inserter(shown));
  return shown;
}

}  // namespace quorvane::launch
