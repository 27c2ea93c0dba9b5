#include "app/launcher_window.hpp"

#include "app/bridge_script.hpp"
#include "app/layout_profile.hpp"
#include "app/window_icon.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "platform/child_process.hpp"
#include "platform/data_folders.hpp"
#include "platform/executable_file.hpp"
#include "platform/main_thread.hpp"
#include "platform/process_control.hpp"
#include "result/try.hpp"
#include "storage/layout.hpp"

namespace quorvane::app {
namespace {

platform::SchemeReply to_scheme_reply(PageResponse response) {
  return {response.status, std::move(response.content_type), std::move(response.headers), std::move(response.body)};
}

// The self-update of this program file: the release manifest and key of the
// configuration; a release in place starts the new program and ends this one.
std::shared_ptr<updater::Updater> launcher_updater(const ApplicationContext& context) {
  updater::UpdaterParameters config;
  config.manifest_url = context.updater.endpoints.empty() ? std::string() : context.updater.endpoints.front();
  config.public_key = context.updater.pubkey;
  config.current_version = context.identity.version;
  config.target = platform::running_executable_path().value_or(std::filesystem::path());
  config.ca_bundle = context.updater.ca_bundle;
  if (context.updater.restart) {
    config.restart = [](const std::filesystem::path& installed) {
      if (auto started = platform::spawn_detached({installed}); !started) {
        diagnostics::write_diagnostic_line("[updater] the new launcher could not be started: " +
                                           started.error().message);
      }
      platform::end_process(0);
    };
  }
  return std::make_shared<updater::Updater>(std::move(config));
}

}  // namespace

std::expected<LauncherHost, std::string> build_launcher_host(const ApplicationContext& context, CommandSink commands,
                                                             std::function<void(std::string_view)> on_page_loaded) {
  // The bridge needs the host and the host's callbacks need the bridge: the
  // callbacks reach it through this slot, filled before any window exists.
  auto bridge_slot = std::make_shared<PageBridge*>(nullptr);

  platform::HostOptions options;
  options.page_scheme = std::string(kPageScheme);
  options.serve_page = [&context](std::string_view uri) {
    return to_scheme_reply(serve(*context.page_files, context.content_security_policy, request_path_of(uri)));
  };
  options.asset_scheme = std::string(kAssetScheme);
  // Asset requests are answered on worker threads: they keep their own copy
  // of the scope rather than a reference into the context.
  options.serve_asset = [scope = context.asset_scope](std::string_view uri) {
    return to_scheme_reply(serve_asset(scope, uri));
  };
  // Local storage lives in the launcher's private data root, so the page's
  // settings survive a restart (and a reset of the game files) and no other
  // user can read them.
  if (auto data = platform::application_data_dir()) {
    options.website_data_dir = storage::launcher_paths_under(*data).root / "webview";
  }
  options.message_handler = std::string(kBridgeMessageHandler);
  options.bridge_script = bridge_script(context.page_settings);
  options.on_page_message = [bridge_slot](platform::PageMessage message, platform::PageReply reply) {
    (*bridge_slot)->handle(caller_identity(message.window_label, message.page_uri), message.cmd, message.args_json,
                           [reply = std::move(reply)](CommandReply answer) {
                             answer.ok ? reply.resolve(std::move(answer.json)) : reply.reject(std::move(answer.json));
                           });
  };
  options.on_window_resized = [bridge_slot](std::string_view label, platform::PhysicalSize size) {
    (*bridge_slot)->window_resized(label, size);
  };
  options.on_page_loaded = std::move(on_page_loaded);
  options.window_icon_png = window_icon_png();
  options.program_name = context.identity.identifier;

  TRY_ASSIGN(host, platform::GtkHost::start(std::move(options)));
  LauncherHost launcher;
  launcher.host = std::move(host);
  launcher.bridge = std::make_unique<PageBridge>(
      *launcher.host, std::move(commands),
      FrameworkServices{context.identity.version, launcher_updater(context), platform::post_to_main_thread});
  *bridge_slot = launcher.bridge.get();
  return launcher;
}

std::expected<void, std::string> open_main_window(LauncherHost& launcher, const ApplicationContext& context,
                                                  std::function<void()> on_closed) {
  const WindowConfig& w = context.window;
  platform::WindowOptions options;
  options.label = w.label;
  options.url = std::string(kPageOrigin) + w.page;
  options.title = w.title;
  // The page fixes its window to its layout profile's size as soon as it
  // runs; opened at that size already, the window is mapped once, at the size
  // it keeps, rather than at the configured one first.
  const platform::LogicalSize size = window_size_for_screen(launcher.host->work_area_height());
  options.width = static_cast<int>(size.width);
  options.height = static_cast<int>(size.height);
  options.min_size = size;
  options.resizable = w.resizable;
  options.decorated = w.decorated;
  options.transparent = w.transparent;
  // The page's shell colour, under its picture: what the window shows before
  // the page's first paint where the screen cannot show it transparent.
  options.ground_rgb = kPageGroundRgb;
  options.visible = w.visible;
  options.focused = w.focused;
  options.confine_to_origin = std::string(kPageOrigin);
  options.bridge = true;
  options.on_closed = std::move(on_closed);
  return launcher.host->create_window(options);
}

}  // namespace quorvane::app
