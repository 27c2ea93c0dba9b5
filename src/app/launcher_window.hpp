#pragma once
// The launcher's host: the GTK web-view host set up with the page server, the
// asset scheme and the page bridge, built from the application context.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.hpp"
#include "app/page_bridge.hpp"
#include "platform/gtk_host.hpp"

namespace quorvane::app {

// The scheme of the page's own origin (kPageOrigin) and of the asset protocol.
inline constexpr std::string_view kPageScheme = kPageOrigin.substr(0, kPageOrigin.find("://"));
inline constexpr std::string_view kAssetScheme = "asset";

struct LauncherHost {
  std::unique_ptr<platform::GtkHost> host;
  std::unique_ptr<PageBridge> bridge;
};

// Opens the display and prepares the web context, the two schemes and the
// bridge, whose own commands go to `commands`. Fails without a display.
std::expected<LauncherHost, std::string> build_launcher_host(
    const ApplicationContext& context, CommandSink commands,
    std::function<void(std::string_view label)> on_page_loaded = {});

// Creates the window `main` of the configuration, showing the start page.
// `on_closed` runs on the main thread once it has gone.
std::expected<void, std::string> open_main_window(LauncherHost& launcher, const ApplicationContext& context,
                                                  std::function<void()> on_closed = {});

}  // namespace quorvane::app
