/*
 * Turns the argument lists of a version into finished strings. The flags and placeholder values
 * are built from the request first; expand_launch_arguments then walks the list, drops what the
 * rules refuse and passes each remaining text down to substitute_placeholders. A placeholder
 * without a value comes back up as an error and the partly filled list is discarded. Nothing is
 * shared between calls, so the same inputs give the same arguments.
 */
#include "minecraft/launch/launch_arguments.hpp"

#include <algorithm>
#include <variant>

#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/version_rules.hpp"
#include "result/try.hpp"
#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace {

// std::clamp requires the minimum not to exceed the maximum; keep that when changing either bound.
constexpr std::uint32_t kMinHeapMb = 2048;
constexpr std::uint32_t kMaxHeapMb = 16384;

// Uses find because operator[] would insert the missing name and does not work on a const map.
bool flag_or_false(const std::map<std::string, bool>& flags, const std::string& name) {
  auto it = flags.find(name);
  return it != flags.end() && it->second;
}

// The text is resolved before the push, so a failure leaves out as it was. One text gives exactly
// one element: a value with spaces is not split, and an empty result is still added.
MinecraftResult<void> append_resolved(std::vector<std::string>& out, std::string_view text,
                                      const PlaceholderValues& values) {
  TRY_ASSIGN(resolved, resolve_argument_placeholders(text, values));
  out.push_back(std::move(resolved));
  return {};
}

}  // namespace

FeatureFlags launch_feature_flags(const LaunchPreparationRequest& request) {
  FeatureFlags flags = request.features;
  for (const char* name : {"is_demo_user", "has_quick_play_support", "has_quick_plays_support",
                           "is_quick_play_singleplayer", "is_quick_play_multiplayer", "is_quick_play_realms"}) {
    // Writes every listed name, so each has an explicit entry even when the request omits it.
    // Flags outside the list stay as the request sent them.
    flags[name] = flag_or_false(request.features, name);
  }
  // Overwrites any value the request sent under this name: a width of 1280 without a height gives
  // false.
  flags["has_custom_resolution"] = request.resolutionWidth.has_value() && request.resolutionHeight.has_value();
  return flags;
}

// Each missing size falls back by itself: a width of 1280 without a height gives 1280 and 480.
PlaceholderValues build_placeholder_values(const PlaceholderSources& sources) {
  const LaunchPreparationRequest& request = sources.request;
  const std::string assets = storage::display_path(sources.paths.assets);
  PlaceholderValues values{
      {"auth_player_name", request.authPlayerName},
      {"version_name", sources.profile.version_name},
      {"game_directory", storage::display_path(sources.game_path)},
      {"assets_root", assets},
      {"assets_index_name", sources.profile.asset_index_name},
      {"auth_uuid", request.authUuid},
      {"auth_access_token", request.authAccessToken},
      {"user_type", request.userType},
      {"version_type", sources.profile.version_type},
      {"natives_directory", storage::display_path(sources.natives_directory)},
      {"launcher_name", request.launcherName},
      {"launcher_version", request.launcherVersion},
      {"classpath", std::string(sources.classpath)},
      {"classpath_separator", std::string(sources.host.classpath_separator)},
      {"library_directory", storage::display_path(sources.paths.libraries)},
      {"clientid", request.clientId},
      {"xuid", request.xuid},
      {"auth_xuid", request.xuid},
      {"user_properties", request.userProperties},
      {"resolution_width", request.resolutionWidth ? std::to_string(*request.resolutionWidth) : "854"},
      {"resolution_height", request.resolutionHeight ? std::to_string(*request.resolutionHeight) : "480"},
      {"game_assets", assets},
      {"arch", "64"},
  };
  // Runs last so that an extra sharing a built-in name, such as classpath, replaces it; a new name
  // is added.
  for (const auto& [name, value] : request.extraPlaceholders) values[name] = value;
  return values;
}

// For "a${arch}b" with arch at 64, open is 1 and close is 7, the name is the four characters from
// 3, and the scan resumes at 8, giving "a64b". The first "}" ends the name, so "${a${b}" looks up
// "a${b".
std::expected<std::string, std::string> substitute_placeholders(std::string_view text,
                                                                const PlaceholderValues& values) {
  std::string out;
  std::size_t position = 0;
  for (;;) {
    const std::size_t open = text.find("${", position);
    if (open == std::string_view::npos) {
      // position may equal the text's length after a closing brace at the end; substr then gives
      // an empty tail.
      out.append(text.substr(position));
      return out;
    }
    out.append(text.substr(position, open - position));
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) return std::unexpected(std::string("invalid_placeholder"));
    const std::string name(text.substr(open + 2, close - open - 2));
    auto value = values.find(name);
    if (value == values.end()) return std::unexpected(name);
    out.append(value->second);
    position = close + 1;
  }
}

MinecraftResult<std::string> resolve_argument_placeholders(std::string_view argument,
                                                           const PlaceholderValues& values) {
  TRY_ASSIGN(resolved, substitute_placeholders(argument, values), [&](auto&& error) {
    return minecraft::placeholder_resolution_error(error, argument,
                                                   "Aucune valeur n'a ete fournie pour ce placeholder.");
  });
  return resolved;
}

MinecraftResult<std::vector<std::string>> expand_launch_arguments(std::span<const documents::ManifestArgument> arguments,
                                                                  const FeatureFlags& flags,
                                                                  const PlaceholderValues& values,
                                                                  const platform::HostPlatform& host) {
  std::vector<std::string> out;
  for (const documents::ManifestArgument& argument : arguments) {
    if (const auto* text = std::get_if<std::string>(&argument.form)) {
      TRY(append_resolved(out, *text, values));
      continue;
    }
    const auto& conditional = std::get<documents::ConditionalManifestArgument>(argument.form);
    // Judged before any substitution, so a refused argument cannot fail the launch over a
    // placeholder that has no value.
    if (!minecraft::rules_allow(conditional.rules, flags, host)) continue;
    if (const auto* one = std::get_if<std::string>(&conditional.value.form)) {
      TRY(append_resolved(out, *one, values));
    } else {
      // An empty list adds nothing.
      for (const std::string& each : std::get<std::vector<std::string>>(conditional.value.form)) {
        TRY(append_resolved(out, each, values));
      }
    }
  }
  return out;
}

// 1024 becomes 2048, 32768 becomes 16384, and 4096 stays.
std::uint32_t clamp_max_memory_mb(std::uint32_t requested) { return std::clamp(requested, kMinHeapMb, kMaxHeapMb); }

void push_max_memory_argument(std::vector<std::string>& jvm_args, std::optional<std::uint32_t> max_memory_mb) {
  // Without -Xmx, the JVM picks its own heap limit. A request of 0 is still a request and gives
  // "-Xmx2048M".
  if (!max_memory_mb) return;
  jvm_args.push_back("-Xmx" + std::to_string(clamp_max_memory_mb(*max_memory_mb)) + "M");
}

}  // namespace quorvane::launch
