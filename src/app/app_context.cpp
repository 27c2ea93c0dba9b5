/*
 * Gathers build-time constants, the settings and the application-data folder into one
 * ApplicationContext. build_app_context is the way in: it parses the version text early, because a
 * text that fails ends the assembly with an error instead of a half-filled context. The window
 * shape and the content policy come from helpers that take no input, so they are the same on each
 * call.
 */
#include "app/app_context.hpp"

#include <charconv>

#include "auth/stored_session.hpp"
#include "updater/updater.hpp"

namespace quorvane::app {
namespace {

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must be defined by the build"
#endif
#ifndef QUORVANE_SKIN_TEXTURE_ORIGIN
#error "QUORVANE_SKIN_TEXTURE_ORIGIN must be defined by the build"
#endif


// Leading zeros are refused so that each number has one spelling: "0" gives 0, while "01" and an
// empty text give none.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports success when it stops at a non-digit, so the end must be checked too:
  // "2-rc" reads 2, stops at the dash and gives none. A number beyond 64 bits sets ec.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

WindowConfig main_window_config() {
  WindowConfig w;
  w.label = "main";
  w.page = "/index.html";
  w.title = "Quorvane";
  w.width = 1400;
  w.height = 950;
  w.min_width = 1400;
  w.min_height = 950;
  w.resizable = false;
  w.decorated = false;
  w.transparent = true;
  w.shadow = false;
  return w;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    // "1.2.0" shrinks to "2.0", then "0", then nothing. The last round has no dot to skip, and dot
    // + 1 would run past the end.
    text.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return version;
}

std::string content_security_policy() {
  // The page reaches the core through the window's message handler, never over
  // the network, so connect-src needs no channel origin; skins are shown from
  // the asset scheme and from the skin-texture host over https.
  const std::string textures = QUORVANE_SKIN_TEXTURE_ORIGIN;
  return "default-src 'self'; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data: blob: " + textures + "; "
         "connect-src 'self' " + textures + "; "
         "font-src 'self' data:; "
         "object-src 'none'; "
         "base-uri 'self';";
}

std::expected<ApplicationContext, std::string> build_app_context(
    const EmbeddedPageFiles& page_files, const settings::Settings& settings,
    const std::optional<std::filesystem::path>& application_data_dir,
    SoftwareRenderingQuestion renders_in_software) {
  ApplicationContext context;
  context.identity = {"Quorvane Launcher", "Quorvane", QUORVANE_VERSION, "com.quorvane.launcher"};

  const auto version = parse_semantic_version(context.identity.version);
  if (!version) return std::unexpected("the version text \"" + context.identity.version + "\" does not parse");
  context.package = {context.identity.product_name, *version, "Quorvane", "Quorvane Launcher", "quorvane"};

  context.window = main_window_config();
  context.content_security_policy = content_security_policy();
  if (application_data_dir) context.asset_scope = skin_asset_scope(*application_data_dir);
  // Filled by position in the order of UpdaterSettings. Most members are strings, so swapping two
  // of them would still compile.
  context.updater = {{settings.content_origin + std::string(updater::kReleaseManifestPath)},
                     settings.updater_pubkey,
                     "passive",
                     settings.ca_bundle,
                     settings.updater_restart};
  // The question is called here, during assembly, so the function pointer must not be null.
  context.page_settings = {settings.microsoft_client_id, settings.microsoft_login_origin,
                           {auth::kSessionBusyTexts.begin(), auth::kSessionBusyTexts.end()},
                           renders_in_software()};
  // Only the address is kept, so the caller's page files must outlive the context.
  context.page_files = &page_files;
  return context;
}

}  // namespace quorvane::app
