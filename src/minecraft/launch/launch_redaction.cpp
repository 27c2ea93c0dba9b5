#include "minecraft/launch/launch_redaction.hpp"

#include <algorithm>
#include <array>

#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace {

constexpr std::array<std::string_view, 12> kSecretMarkers{
    "access_token",  "accesstoken", "authorization", "bearer ", "identity_token", "minecraft_access_token",
    "refresh_token", "refreshtoken", "token:",       "xsts",    "xbox_token",     "--userproperties",
};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_masking_flag(std::string_view argument) {
  return ascii_iequals(argument, "--accesstoken") || ascii_iequals(argument, "--userProperties");
}

bool holds_secret_value(std::string_view text, std::span<const std::string> secrets) {
  return std::ranges::any_of(secrets, [&](const std::string& secret) {
    return !secret.empty() && text.find(secret) != std::string_view::npos;
  });
}

}  // namespace

std::vector<std::string> launch_secret_values(const documents::LaunchPreparationRequest& request) {
  std::vector<std::string> secrets;
  if (!request.authAccessToken.empty()) secrets.push_back(request.authAccessToken);
  if (!request.userProperties.empty() && request.userProperties != "{}") secrets.push_back(request.userProperties);
  return secrets;
}

bool is_sensitive_launch_text(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), ascii_lower);
  return std::ranges::any_of(kSecretMarkers,
                             [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

bool holds_launch_secret(std::string_view text, std::span<const std::string> secrets) {
  return is_sensitive_launch_text(text) || holds_secret_value(text, secrets);
}

std::string redact_output_line(std::string_view line, std::span<const std::string> secrets) {
  return holds_launch_secret(line, secrets) ? std::string(kRedactedLine) : std::string(line);
}

std::vector<std::string> display_command(const std::filesystem::path& java, std::span<const std::string> args,
                                         std::span<const std::string> secrets) {
  std::vector<std::string> shown;
  shown.reserve(args.size() + 1);
  shown.push_back(storage::display_path(java));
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

}  // namespace quorvane::launch
