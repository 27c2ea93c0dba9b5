// The GTK host on its own, under a virtual display, with a page and a bridge
// of the test's making: which windows get the page channel, the per-window
// navigation filter and close callback, and asset requests answered away from
// the main thread.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/event_loop.hpp"
#include "platform/gtk_host.hpp"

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

}  // namespace
}  // namespace quorvane::platform
