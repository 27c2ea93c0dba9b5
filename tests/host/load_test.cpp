// A burst of 1,000 commands from the page of the real window, immediate and
// task kinds mixed (and names that match no command): every request answered
// exactly once, each kind with the same answer every time, and the window's
// frame clock kept ticking while the burst ran (the main loop never stuck).

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>
#include <mutex>

#include "app/launcher_window.hpp"
#include "host/event_loop.hpp"
#include "documents/json/value.hpp"
#include "fakes/fake_http_server.hpp"
#include "platform/data_folders.hpp"
#include "storage/test_support.hpp"
#include "support/sanitizer_slowdown.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using json::Value;
using storage::testing::ScopedEnv;
using storage::testing::TempFolder;

constexpr int kBurst = 1000;

// The burst, run inside the page once it has loaded; answers one object.
constexpr std::string_view kBurstScript = R"JS(
const q = window.__QUORVANE__;
const kinds = [
  ['get_main_instance_config', {}], ['check_main_instance_modpack_state', {}], ['get_auth_session', {}],
  ['refresh_auth_session', {}], ['is_main_instance_running', {}], ['check_main_instance_modpack_state', {}],
  ['ensure_main_instance', {}], ['get_launcher_java_runtime_state', {}], ['refresh_auth_session', {}],
  ['no_such_command', {}],
];
await q.invoke('initialize_launcher_storage', {});

// Replies come back as objects whose keys need not keep one order.
const canonical = (value) => JSON.stringify(value, (key, v) =>
  v && typeof v === 'object' && !Array.isArray(v)
    ? Object.fromEntries(Object.keys(v).sort().map((name) => [name, v[name]])) : v);

await new Promise((resolve) => setTimeout(resolve, 200));

const settled = new Array(BURST).fill(0);
const answers = kinds.map(() => new Set());
const started = performance.now();
const calls = [];
for (let i = 0; i < BURST; i += 1) {
  const k = i % kinds.length;
  const note = (ok, value) => {
    settled[i] += 1;
    answers[k].add(canonical({ ok, value }));
  };
  calls.push(q.invoke(kinds[k][0], kinds[k][1]).then((v) => note(true, v), (e) => note(false, e)));
}
await Promise.all(calls);
const burstMs = performance.now() - started;
return {
  answered: settled.filter((n) => n === 1).length,
  answeredTwice: settled.filter((n) => n > 1).length,
  distinctAnswers: answers.map((set) => set.size),
  sample: answers.map((set) => [...set][0]),
  burstMs,
};
)JS";

const Value& member(const Value& object, const std::string& key) {
  static const Value missing;
  const auto* o = object.as_object();
  if (o == nullptr) return missing;
  auto it = o->find(key);
  return it == o->end() ? missing : it->second;
}

double number(const Value& value) { return std::stod(json::to_compact_json(value)); }

class LoadTest : public ::testing::Test {
 protected:
  TempFolder data;
  ScopedEnv appdata{"APPDATA", data.path().string()};
  ScopedEnv temp{"TEMP", (data.path() / "tmp").string()};
  ScopedEnv gsettings{"GSETTINGS_BACKEND", "memory"};
  fakes::FakeHttpServer content;
  ScopedEnv content_origin{"QUORVANE_CONTENT_ORIGIN", content.origin()};
  Dispatcher dispatcher{build_services()};
};

TEST_F(LoadTest, AThousandCommandsInOneBurstAreEachAnsweredOnceWhileTheWindowKeepsDrawing) {
  content.script("GET", "/quorvane/manifests/stable.json",
                 {fakes::FakeResponse::json(
                     R"({"manifestVersion":1,"packName":"Quorvane RP","packVersion":"2.4.0","channel":"stable",)"
                     R"("minecraftVersion":"1.20.1","forgeVersion":"47.4.10","baseUrl":")" +
                     content.url("/pack/") + R"(","files":[]})")});
  auto built = build_app_context(embedded_page_files(), settings::load_settings(), platform::application_data_dir());
  ASSERT_TRUE(built) << built.error();
  const ApplicationContext context = std::move(*built);

  // Replies handed back by the core, counted per request: any thread may give one.
  std::mutex mutex;
  std::deque<std::atomic<int>> replies;
  std::atomic<int> requests{0};
  LauncherHost* running = nullptr;
  std::optional<std::expected<std::string, std::string>> result;
  gint64 starting_us = 0;  // the main thread's time in starting the commands
  // The end of the burst, shared with the callbacks that close the window.
  struct BurstEnd {
    LauncherHost* launcher = nullptr;
    gint64 finished_at = 0;
    guint fallback_close = 0;  // the close of a window that never drew again
    std::vector<gint64> ticks;  // the main window's frames
  } end;
  const std::string body = "const BURST = " + std::to_string(kBurst) + ";\n" + std::string(kBurstScript);
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        std::atomic<int>* count = nullptr;
        {
          std::lock_guard lock(mutex);
          count = &replies.emplace_back(0);  // a deque keeps its elements in place
        }
        requests += 1;
        const gint64 t0 = g_get_monotonic_time();
        dispatcher.invoke(caller, command, args, [count, reply = std::move(reply)](CommandReply answer) {
          *count += 1;
          reply(std::move(answer));
        });
        starting_us += g_get_monotonic_time() - t0;
      },
      [&](std::string_view label) {
        running->host->call_page_function(label, body, [&](std::expected<std::string, std::string> r) {
          result = std::move(r);
          end.finished_at = g_get_monotonic_time();
          // The window closes at its first frame after the burst (below); one
          // that never draws again is closed after the longest gap allowed.
          end.fallback_close = g_timeout_add_seconds(5, [](gpointer data) -> gboolean {
            auto* burst = static_cast<BurstEnd*>(data);
            burst->fallback_close = 0;
            (void)burst->launcher->host->close("main");
            return G_SOURCE_REMOVE;
          }, &end);
        });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  end.launcher = running;
  ASSERT_TRUE(open_main_window(*launcher, context));
  // The frame clock of the main window: one tick per frame GTK would draw.
  // The first tick after the burst closes the window (from the loop, not from
  // inside the window's own frame), so frames bound the burst on both sides.
  GList* toplevels = gtk_window_list_toplevels();
  ASSERT_NE(toplevels, nullptr);
  gtk_widget_add_tick_callback(GTK_WIDGET(toplevels->data), [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
    auto* burst = static_cast<BurstEnd*>(data);
    burst->ticks.push_back(g_get_monotonic_time());
    if (burst->finished_at == 0) return G_SOURCE_CONTINUE;
    g_idle_add([](gpointer host) -> gboolean {
      (void)static_cast<LauncherHost*>(host)->host->close("main");
      return G_SOURCE_REMOVE;
    }, burst->launcher);
    return G_SOURCE_REMOVE;
  }, &end, nullptr);
  g_list_free(toplevels);
  ASSERT_TRUE(quorvane::testing::run_until_closed(*launcher->host, std::chrono::seconds(120)))
      << "the window did not close";
  if (end.fallback_close != 0) g_source_remove(end.fallback_close);

  ASSERT_TRUE(result.has_value()) << "the burst never finished";
  ASSERT_TRUE(*result) << result->error();
  const auto parsed = json::parse_json(**result);
  ASSERT_TRUE(parsed) << **result;
  const Value& out = *parsed;
  SCOPED_TRACE(**result);

  // Every request reached the core once and got one reply from it.
  ASSERT_GE(requests.load(), kBurst);
  int unanswered = 0;
  int answered_twice = 0;
  {
    std::lock_guard lock(mutex);
    for (const auto& count : replies) {
      unanswered += count == 0 ? 1 : 0;
      answered_twice += count > 1 ? 1 : 0;
    }
  }
  EXPECT_EQ(unanswered, 0);
  EXPECT_EQ(answered_twice, 0);
  // Every promise of the burst settled once, and each kind always got the same answer.
  EXPECT_EQ(number(member(out, "answered")), kBurst);
  EXPECT_EQ(number(member(out, "answeredTwice")), 0);
  EXPECT_EQ(json::to_compact_json(member(out, "distinctAnswers")), "[1,1,1,1,1,1,1,1,1,1]");
  const std::string samples = json::to_compact_json(member(out, "sample"));
  EXPECT_NE(samples.find(R"(\"packName\":\"Quorvane RP\")"), std::string::npos) << "the modpack check";
  EXPECT_NE(samples.find(R"(command no_such_command not found)"), std::string::npos);

  // The window's frame clock kept ticking through the burst, and ticked again
  // once it was over.
  const double burst_ms = number(member(out, "burstMs"));
  const gint64 burst_start = end.finished_at - static_cast<gint64>(burst_ms * 1000);
  int frames = 0;
  bool drawn_after = false;
  gint64 previous = burst_start;
  gint64 longest_gap = 0;
  for (gint64 tick : end.ticks) {
    if (tick < burst_start) continue;
    frames += 1;
    longest_gap = std::max(longest_gap, tick - previous);
    previous = tick;
    if (tick > end.finished_at) {
      drawn_after = true;
      break;
    }
  }
  if (!drawn_after) longest_gap = std::max(longest_gap, g_get_monotonic_time() - previous);
  std::printf("[load] %d commands (%d requests reached the core, %d unanswered, %d answered twice) in %.0f ms; "
              "%d frames meanwhile and just after, longest gap between frames %.0f ms; %.0f ms of the main thread "
              "spent starting commands\n",
              kBurst, requests.load(), unanswered, answered_twice, burst_ms, frames,
              static_cast<double>(longest_gap) / 1000, static_cast<double>(starting_us) / 1000);
  // A quick burst may see no frame of its own; the gap below, up to the first
  // frame after it, is what shows the window kept drawing.
  EXPECT_TRUE(drawn_after) << "the window never drew again after the burst";
  EXPECT_GE(frames, 1);
  // While the burst arrives the main thread starts one thread per task
  // command; on a busy machine that holds frames back for a second or two,
  // never for long (a sanitizer build runs the whole burst many times slower).
  EXPECT_LT(longest_gap, 5'000'000 * quorvane::testing::kSanitizerSlowdown);
}

}  // namespace
}  // namespace quorvane::app
