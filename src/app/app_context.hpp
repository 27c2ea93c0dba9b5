#pragma once
// Everything the window and its page server need, fixed when the program is
// built: identity, the one window, the content security policy, the asset
// scope, the updater settings and the page files. Built once at start-up on
// its own thread and read-only afterwards.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge_script.hpp"
#include "app/page_files.hpp"
#include "app/page_server.hpp"
#include "platform/software_rendering.hpp"
#include "settings/settings.hpp"

namespace quorvane::app {

struct AppIdentity {
  std::string product_name;      // "Quorvane Launcher"
  std::string main_binary_name;  // "Quorvane"
  std::string version;           // "1.2.0"
  std::string identifier;        // "com.quorvane.launcher"
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string page;  // key of the start page in the page files
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;
  bool shadow = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focused = true;
};

// What the application configuration says about self-updates; the window
// turns it into the updater's parameters.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest URLs
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string installer_mode;          // "passive": the installer shows progress, asks nothing
  std::string ca_bundle;               // an extra trusted CA file; empty for none
  bool restart = true;                 // restart into an installed release
};

struct ApplicationContext {
  AppIdentity identity;
  PackageDetails package;
  WindowConfig window;
  std::string content_security_policy;
  AssetScope asset_scope;
  UpdaterSettings updater;
  PageNativeSettings page_settings;  // handed to the page by the bridge script
  const EmbeddedPageFiles* page_files = nullptr;
};

// "1.2.0" → {1, 2, 0}; none for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The policy sent with every HTML page (before the script hashes are added).
std::string content_security_policy();

// Whether the web views draw without a graphics processor, asked once the
// context is built.
using SoftwareRenderingQuestion = bool (*)();

// Assembles the context. The asset scope is the skins folder below the given
// application-data folder, and empty (everything refused) without one. The
// page learns from `renders_in_software` (the system's answer, unless a test
// gives its own) whether the window draws without compositing.
std::expected<ApplicationContext, std::string> build_app_context(
    const EmbeddedPageFiles& page_files, const settings::Settings& settings,
    const std::optional<std::filesystem::path>& application_data_dir,
    SoftwareRenderingQuestion renders_in_software = platform::renders_in_software);

}  // namespace quorvane::app
