// The GTK host on its own, under a virtual display, with a page and a bridge
// of the test's making: which windows get the page channel, the per-window
// navigation filter and close callback, and asset requests answered away from
// the main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/event_loop.hpp"
#include "platform/gtk_host.hpp"
#include "platform/software_rendering.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOrigin = "probe://localhost";

// A page channel of the test's own: the bridge object and the handler name.
constexpr std::string_view kBridgeScript = R"JS(
window.__PROBE__ = {
  send: (text) => window.webkit.messageHandlers.probe.postMessage({ cmd: text, args: '{}' }),
};
)JS";

// What a page can see of the core: the bridge object, the message handler.
constexpr std::string_view kChannelCheck = R"JS(
return [typeof window.__PROBE__, typeof window.webkit?.messageHandlers?.probe, location.href].join(' ');
)JS";

SchemeReply html(std::string body) { return {200, "text/html", {}, std::move(body)}; }

class HostTest : public ::testing::Test {
 protected:
  HostOptions options() {
    HostOptions o;
    o.page_scheme = std::string(kOrigin.substr(0, kOrigin.find(':')));
    o.serve_page = [](std::string_view) { return html("<!doctype html><title>probe</title><p>probe</p>"); };
    o.message_handler = "probe";
    o.bridge_script = std::string(kBridgeScript);
    o.on_page_loaded = [this](std::string_view label) {
      loads.emplace_back(label);
      if (on_loaded) on_loaded(std::string(label));
    };
    return o;
  }

  static WindowOptions window(std::string label, std::string url) {
    WindowOptions w;
    w.label = std::move(label);
    w.url = std::move(url);
    w.title = "probe " + w.label;
    return w;
  }

  // The window made for `label`, found by the title `window` gives it.
  static GtkWindow* shown_window(const std::string& label) {
    const std::string title = "probe " + label;
    GtkWindow* shown = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(it->data)), title.c_str()) == 0) shown = GTK_WINDOW(it->data);
    }
    g_list_free(toplevels);
    return shown;
  }

  // Runs the host until its last window has closed (or half a minute has
  // passed) and answers whether it ended by itself.
  static bool run_until_closed(GtkHost& host) {
    return quorvane::testing::run_until_closed(host, std::chrono::seconds(30));
  }

  std::vector<std::string> loads;
  std::function<void(std::string)> on_loaded;
};

// The window of a sign-in page shows pages from outside: it must have no
// way to reach the commands, whether it shares the page's context or has an
// ephemeral one of its own.
TEST_F(HostTest, OnlyWindowsAskingForTheBridgeGetThePageChannel) {
  auto started = GtkHost::start(options());
  ASSERT_TRUE(started) << started.error();
  GtkHost& host = **started;
  std::map<std::string, std::string> seen;
  on_loaded = [&](std::string label) {
    host.call_page_function(label, std::string(kChannelCheck), [&, label](std::expected<std::string, std::string> r) {
      seen[label] = r ? *r : "failed: " + r.error();
      (void)host.close(label);
    });
  };

  auto main = window("main", std::string(kOrigin) + "/index.html");
  main.bridge = true;
  ASSERT_TRUE(host.create_window(main));
  ASSERT_TRUE(host.create_window(window("plain", std::string(kOrigin) + "/index.html")));
  auto ephemeral = window("auth", "about:blank");
  ephemeral.ephemeral = true;
  ASSERT_TRUE(host.create_window(ephemeral));
  ASSERT_TRUE(run_until_closed(host));

  EXPECT_EQ(seen["main"], R"("object object probe://localhost/index.html")");
  EXPECT_EQ(seen["plain"], R"("undefined undefined probe://localhost/index.html")");
  EXPECT_EQ(seen["auth"], R"("undefined undefined about:blank")");
}

// The filter sees where the page is sent and can stop it there (as a sign-in
// window stops at its redirect address) and close its window; the close
// callback then runs once.
TEST_F(HostTest, TheNavigationFilterStopsAddressesAndTheCloseCallbackRunsOnce) {
  auto started = GtkHost::start(options());
  ASSERT_TRUE(started) << started.error();
  GtkHost& host = **started;
  std::vector<std::string> asked;
  int closed = 0;
  auto w = window("auth", std::string(kOrigin) + "/start");
  w.on_navigation = [&](std::string_view uri) {
    asked.emplace_back(uri);
    if (!uri.starts_with("probe://localhost/done")) return NavigationDecision::Allow;
    (void)host.close("auth");
    return NavigationDecision::Ignore;
  };
  w.on_closed = [&] {
    ++closed;
    EXPECT_FALSE(host.is_maximized("auth").has_value()) << "the window is gone when its callback runs";
  };
  // The first page sends itself on, the second to the redirect address.
  on_loaded = [&, count = 0](std::string label) mutable {
    const char* next = ++count == 1 ? "probe://localhost/next" : "probe://localhost/done?code=abc";
    host.call_page_function(label, "location.href = '" + std::string(next) + "'; return true;",
                            [](std::expected<std::string, std::string>) {});
  };
  ASSERT_TRUE(host.create_window(w));
  ASSERT_TRUE(run_until_closed(host));

  EXPECT_EQ(asked, (std::vector<std::string>{"probe://localhost/start", "probe://localhost/next",
                                             "probe://localhost/done?code=abc"}));
  EXPECT_EQ(loads, (std::vector<std::string>{"auth", "auth"})) << "the redirect address was never loaded";
  EXPECT_EQ(closed, 1);
}

// A skin read from a slow disk must not hold up the window: the asset
// handler runs on a worker thread while the main thread keeps serving the
// page. Here the handler waits for a message the page sends after asking for
// the picture, which the main thread can only pass on if it is free.
TEST_F(HostTest, AssetRequestsAreAnsweredOffTheMainThread) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::atomic<bool> on_main_thread{false};
  const auto main_thread = std::this_thread::get_id();

  HostOptions o = options();
  o.asset_scheme = "asset";
  o.serve_asset = [&](std::string_view uri) {
    if (std::this_thread::get_id() == main_thread) on_main_thread = true;
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 10s, [&] { return released; })) return SchemeReply{503, "text/plain", {}, "held up"};
    return SchemeReply{200, "text/plain", {{"Access-Control-Allow-Origin", "*"}}, "asset " + std::string(uri)};
  };
  o.on_page_message = [&](PageMessage message, PageReply reply) {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    reply.resolve("\"" + message.cmd + " done\"");
  };
  auto started = GtkHost::start(std::move(o));
  ASSERT_TRUE(started) << started.error();
  GtkHost& host = **started;
  std::optional<std::expected<std::string, std::string>> result;
  on_loaded = [&](std::string label) {
    host.call_page_function(label,
                            "const asset = fetch('asset://localhost/skin.png').then(async (r) => r.status + ' ' + "
                            "await r.text(), (e) => 'failed ' + e);\n"
                            "const sent = await window.__PROBE__.send('release');\n"
                            "return [sent.value, await asset].join(', ');",
                            [&, label](std::expected<std::string, std::string> r) {
                              result = std::move(r);
                              (void)host.close(label);
                            });
  };
  auto w = window("main", std::string(kOrigin) + "/index.html");
  w.bridge = true;
  ASSERT_TRUE(host.create_window(w));
  ASSERT_TRUE(run_until_closed(host));

  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(*result) << result->error();
  EXPECT_EQ(**result, R"("release done, 200 asset asset://localhost/skin.png")");
  EXPECT_FALSE(on_main_thread);
}

// The launcher's window has a fixed size; its title bar's maximise button
// must still cover the screen, and restoring must give back the fixed size.
TEST_F(HostTest, AFixedSizeWindowMaximisesAndRestoresToItsSize) {
  auto started = GtkHost::start(options());
  ASSERT_TRUE(started) << started.error();
  GtkHost& host = **started;
  auto w = window("main", std::string(kOrigin) + "/index.html");
  w.width = 1400;
  w.height = 950;
  w.resizable = false;
  w.decorated = false;
  w.min_size = LogicalSize{1400, 950};
  w.max_size = LogicalSize{1400, 950};
  ASSERT_TRUE(host.create_window(w));

  GtkWindow* shown = shown_window("main");
  ASSERT_NE(shown, nullptr);
  // Runs the loop until the window has the size asked for (or two seconds).
  auto size_becomes = [&](int width, int height) {
    for (int i = 0; i < 200; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      int w_now = 0;
      int h_now = 0;
      gtk_window_get_size(shown, &w_now, &h_now);
      if (w_now == width && h_now == height) return true;
      g_usleep(10'000);
    }
    return false;
  };
  GdkRectangle screen{};
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  ASSERT_TRUE(size_becomes(1400, 950));

  ASSERT_TRUE(host.toggle_maximize("main"));
  EXPECT_TRUE(size_becomes(screen.width, screen.height));
  EXPECT_EQ(host.is_maximized("main"), true);

  ASSERT_TRUE(host.toggle_maximize("main"));
  EXPECT_TRUE(size_becomes(1400, 950));
  EXPECT_EQ(host.is_maximized("main"), false);
  EXPECT_FALSE(gtk_window_get_resizable(shown)) << "the fixed size is back";
  (void)host.close("main");
  ASSERT_TRUE(run_until_closed(host));
}

// A machine without a graphics processor (this virtual display, no render
// device) draws its windows without compositing: the software rasteriser
// then redraws only what changed, not the whole window at every frame.
TEST_F(HostTest, WithoutARenderDeviceWindowsAreDrawnWithoutCompositing) {
  std::error_code none;
  for (const auto& device : std::filesystem::directory_iterator("/dev/dri", none)) {
    if (device.path().filename().string().starts_with("renderD")) GTEST_SKIP() << "this machine has a render device";
  }
  EXPECT_TRUE(renders_in_software());

  auto started = GtkHost::start(options());
  ASSERT_TRUE(started) << started.error();
  GtkHost& host = **started;
  ASSERT_TRUE(host.create_window(window("main", std::string(kOrigin) + "/index.html")));
  GtkWindow* shown = shown_window("main");
  ASSERT_NE(shown, nullptr);
  WebKitWebView* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(shown)));
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  (void)host.close("main");
  ASSERT_TRUE(run_until_closed(host));
}

// A machine without a file manager: GLib answers in English that nothing
// handles folders; the player reads which folder could not be opened, in French.
TEST_F(HostTest, AFolderNothingCanOpenIsNamedInFrench) {
  quorvane::testing::TempFolder scratch;
  const auto empty = scratch.path() / "empty";
  const auto folder = scratch.path() / "Launcher Quorvane" / "game";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(folder);
  // No application registered anywhere, for any type.
  quorvane::testing::ScopedEnv data_dirs{"XDG_DATA_DIRS", empty.string()};
  quorvane::testing::ScopedEnv data_home{"XDG_DATA_HOME", empty.string()};
  quorvane::testing::ScopedEnv config_dirs{"XDG_CONFIG_DIRS", empty.string()};
  quorvane::testing::ScopedEnv config_home{"XDG_CONFIG_HOME", empty.string()};
  quorvane::testing::ScopedEnv home{"HOME", empty.string()};
  auto started = GtkHost::start(options());
  ASSERT_TRUE(started) << started.error();
  auto opened = (*started)->open_path(folder.string());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Aucune application n'est installée pour ouvrir le dossier '" + folder.string() +
                                "'. Ouvre-le depuis ton gestionnaire de fichiers.");
}

}  // namespace
}  // namespace quorvane::platform
