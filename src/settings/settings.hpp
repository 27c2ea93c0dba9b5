#pragma once
// Every remote origin, identifier and host the launcher talks to. Each has a
// compiled default and an environment variable that overrides it, so tests can
// point the launcher at fake services on 127.0.0.1.

#include <cstdint>
#include <string>

namespace quorvane::settings {

struct Settings {
  std::string microsoft_login_origin;      // authorize, token and desktop redirect paths
  std::string microsoft_client_id;
  std::string xbox_user_auth_origin;
  std::string xsts_origin;
  std::string minecraft_services_origin;   // login, profile, skins
  std::string version_manifest_origin;     // official metadata
  std::string libraries_origin;
  std::string assets_origin;
  std::string forge_maven_origin;
  std::string adoptium_api_origin;
  std::string content_origin;              // the server's modpack and updater manifests
  std::string updater_pubkey;              // base64 of the minisign public key file
  std::string discord_app_id;
  std::string discord_invite_url;
  std::string website_url;
  std::string server_host;                 // game server for the status query
  std::uint16_t status_port = 25565;
  std::string ca_bundle;                   // extra trusted CA file; empty for none
  bool updater_restart = true;             // an installed update restarts the launcher (tests turn it off)
};

// The compiled defaults with the QUORVANE_* environment overrides applied.
// Read once per call; cheap enough to call per operation.
Settings load_settings();

// True for http(s) origins on 127.0.0.0/8, localhost or [::1]: the only hosts
// plain http is accepted for.
bool is_loopback_origin(const std::string& origin);

}  // namespace quorvane::settings
