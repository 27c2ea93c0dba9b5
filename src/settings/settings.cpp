/*
 * Builds the settings from environment variables laid over compiled defaults, and judges from its
 * text alone whether an origin names this machine. Strings pass through from_env, and origins also
 * through origin_from_env, which gives them one form without trailing slashes. Each load reads the
 * environment again and keeps no state between calls. The loopback check takes an origin apart in
 * order, scheme, authority, host, port, and answers false at the first piece that does not fit.
 */
#include "settings/settings.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#ifndef QUORVANE_DEFAULT_MICROSOFT_CLIENT_ID
// A build may define this macro and those below itself, as string literals, to replace the
// defaults.
#define QUORVANE_DEFAULT_MICROSOFT_CLIENT_ID "00000000-0000-0000-0000-000000000000"
#endif
#ifndef QUORVANE_DEFAULT_CONTENT_ORIGIN
#define QUORVANE_DEFAULT_CONTENT_ORIGIN "https://content.quorvane.invalid"
#endif
#ifndef QUORVANE_DEFAULT_UPDATER_PUBKEY
#define QUORVANE_DEFAULT_UPDATER_PUBKEY ""
#endif
#ifndef QUORVANE_DEFAULT_DISCORD_APP_ID
#define QUORVANE_DEFAULT_DISCORD_APP_ID "000000000000000000"
#endif
#ifndef QUORVANE_DEFAULT_DISCORD_INVITE_URL
#define QUORVANE_DEFAULT_DISCORD_INVITE_URL "https://discord.quorvane.invalid/invite"
#endif
#ifndef QUORVANE_DEFAULT_WEBSITE_URL
#define QUORVANE_DEFAULT_WEBSITE_URL "https://www.quorvane.invalid"
#endif
#ifndef QUORVANE_DEFAULT_SERVER_HOST
#define QUORVANE_DEFAULT_SERVER_HOST "play.quorvane.invalid"
#endif

namespace quorvane::settings {
namespace {

// A variable set to the empty text counts as unset, so the environment can replace a default but
// cannot blank it.
std::string from_env(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return std::string(fallback);
}

// Origins are compared and joined without a trailing slash.
std::string origin_from_env(const char* name, std::string_view fallback) {
  std::string origin = from_env(name, fallback);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

Settings load_settings() {
  Settings s;
  s.microsoft_login_origin = origin_from_env("QUORVANE_MICROSOFT_LOGIN_ORIGIN", "https://login.live.com");
  s.microsoft_client_id = from_env("QUORVANE_MICROSOFT_CLIENT_ID", QUORVANE_DEFAULT_MICROSOFT_CLIENT_ID);
  s.xbox_user_auth_origin = origin_from_env("QUORVANE_XBOX_USER_AUTH_ORIGIN", "https://user.auth.xboxlive.com");
  s.xsts_origin = origin_from_env("QUORVANE_XSTS_ORIGIN", "https://xsts.auth.xboxlive.com");
  s.minecraft_services_origin =
      origin_from_env("QUORVANE_MINECRAFT_SERVICES_ORIGIN", "https://api.minecraftservices.com");
  s.version_manifest_origin = origin_from_env("QUORVANE_VERSION_MANIFEST_ORIGIN", "https://piston-meta.mojang.com");
  s.libraries_origin = origin_from_env("QUORVANE_LIBRARIES_ORIGIN", "https://libraries.minecraft.net");
  s.assets_origin = origin_from_env("QUORVANE_ASSETS_ORIGIN", "https://resources.download.minecraft.net");
  s.forge_maven_origin = origin_from_env("QUORVANE_FORGE_MAVEN_ORIGIN", "https://maven.minecraftforge.net");
  s.adoptium_api_origin = origin_from_env("QUORVANE_ADOPTIUM_API_ORIGIN", "https://api.adoptium.net");
  s.content_origin = origin_from_env("QUORVANE_CONTENT_ORIGIN", QUORVANE_DEFAULT_CONTENT_ORIGIN);
  s.updater_pubkey = from_env("QUORVANE_UPDATER_PUBKEY", QUORVANE_DEFAULT_UPDATER_PUBKEY);
  s.discord_app_id = from_env("QUORVANE_DISCORD_APP_ID", QUORVANE_DEFAULT_DISCORD_APP_ID);
  s.discord_invite_url = from_env("QUORVANE_DISCORD_INVITE_URL", QUORVANE_DEFAULT_DISCORD_INVITE_URL);
  s.website_url = from_env("QUORVANE_WEBSITE_URL", QUORVANE_DEFAULT_WEBSITE_URL);
  s.server_host = from_env("QUORVANE_SERVER_HOST", QUORVANE_DEFAULT_SERVER_HOST);
  const std::string port = from_env("QUORVANE_STATUS_PORT", "25565");
  std::uint16_t parsed = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), parsed);
  // The whole text must be a number from 1 to 65535: "80x" stops before the end, "70000" overflows
  // the 16-bit type and "0" is refused. In those cases the port keeps the record's default, 25565,
  // without an error.
  if (ec == std::errc{} && end == port.data() + port.size() && parsed != 0) s.status_port = parsed;
  s.ca_bundle = from_env("QUORVANE_CA_BUNDLE", "");
  // "0" keeps the process running after an update is installed, for tests.
  s.updater_restart = from_env("QUORVANE_UPDATER_RESTART", "1") != "0";
  return s;
}

// No name is looked up. The scheme and "localhost" must be in lower case, since the comparisons
// are exact.
bool is_loopback_origin(const std::string& origin) {
  std::string_view rest = origin;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  // The authority ends where a URL parser ends it; a user part would put the
  // real host after the '@' ("http://localhost:1@example.com" is remote).
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (rest.find('@') != std::string_view::npos) return false;
  std::string_view host = rest;
  // The bracketed address holds colons itself, so it is cut by its fixed length of 5 before the
  // other forms are split at their first colon.
  if (rest.starts_with("[::1]")) {
    host = rest.substr(0, 5);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  // What follows the host must be a colon and a complete port: "[::1]x", "localhost:" and
  // "localhost:80a" are refused, while "localhost:8080" passes.
  if (host.size() < rest.size()) {
    if (rest[host.size()] != ':') return false;
    const std::string_view port = rest.substr(host.size() + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value > 65535) return false;
  }
  if (host == "[::1]" || host == "localhost") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  // With <=, the empty part after a final dot is still looked at, so "127.0.0.1." is refused.
  for (std::size_t start = 0; start <= host.size();) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size() || value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

}  // namespace quorvane::settings
