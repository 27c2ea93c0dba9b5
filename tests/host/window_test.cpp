// The launcher's window for real, under a virtual display: the embedded page
// served by the page scheme, requests going page → core → page through the
// real dispatcher, the asset scope and the policy as the web view applies them,
// the resized event, and the end of the event loop when the page closes it.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <thread>

#include "app/launcher_window.hpp"
#include "app/setup_hook.hpp"
#include "auth/stored_session.hpp"
#include "discord_rpc/presence.hpp"
#include "fakes/fake_discord.hpp"
#include "host/event_loop.hpp"
#include "fakes/fake_http_server.hpp"
#include "documents/json/value.hpp"
#include "platform/data_folders.hpp"
#include "platform/software_rendering.hpp"
#include "storage/configuration_holder.hpp"
#include "storage/storage_commands.hpp"
#include "storage/test_support.hpp"
#include "support/other_launcher.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using json::Value;
using storage::testing::ScopedEnv;
using storage::testing::TempFolder;
using storage::testing::write_bytes;

// The page scripts' wait: the probe's value once it has one, or null after
// `ms` milliseconds.
constexpr std::string_view kWaitFor = R"JS(
const waitFor = async (probe, ms) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value || Date.now() > end) return value ?? null;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
};
)JS";

std::string with_wait_for(std::string_view script) { return std::string(kWaitFor) + std::string(script); }

// Checks made inside the page once it has loaded; answers one object.
constexpr std::string_view kPageChecks = R"JS(
const q = window.__QUORVANE__;
const settle = async (cmd, args) => {
  try { return { ok: true, value: await q.invoke(cmd, args) }; } catch (error) { return { ok: false, error }; }
};
const loadImage = (src) => new Promise((resolve) => {
  const image = new Image();
  image.onload = () => resolve(image.naturalWidth);
  image.onerror = () => resolve(-1);
  image.src = src;
});
const out = {};
out.href = location.href;
out.title = document.title;
// The page's own start-up runs first and rests (nobody is signed in here).
out.startedAs = await waitFor(() => {
  const state = document.querySelector('.app')?.dataset.launcherState;
  return state && state !== 'booting' ? state : null;
}, 20000);
const gear = await waitFor(() => document.querySelector('.settings-icon-btn'), 10000);
out.profile = document.querySelector('.app')?.getAttribute('data-layout-profile') ?? null;
gear?.click();
out.rendered = await waitFor(() => {
  const line = document.querySelector('.settings-about__text p');
  return line && /v\d/.test(line.textContent) ? line.textContent : null;
}, 10000);
out.echo = await settle('test_echo', { text: 'Équipe « Quorvane »', list: [1, 2.5, null], nested: { ok: true } });
out.beforeStorage = await settle('get_main_instance_config', {});
out.storage = await settle('initialize_launcher_storage', {});
out.unknown = await settle('no_such_command', {});
out.badArgs = await settle('set_discord_presence_enabled', { enabled: 'yes' });
out.refused = await settle('plugin:window|set_title', { label: 'main', value: 'Autre' });
out.version = await settle('plugin:app|version');
out.subtle = typeof crypto.subtle?.digest;
out.nativeSettings = q.settings;
out.nativeSettingsFrozen = Object.isFrozen(q.settings) && Object.isFrozen(q.settings.sessionBusyTexts) && Object.isFrozen(q);
localStorage.setItem('quorvane_probe', 'kept');
out.localStorage = localStorage.getItem('quorvane_probe');
const inline = document.createElement('script');
inline.textContent = 'window.__inlineRan = true;';
document.head.appendChild(inline);
out.inlineScriptRan = window.__inlineRan === true;
out.skinWidth = await loadImage('asset://localhost/' + encodeURIComponent(SKIN));
out.sessionWidth = await loadImage('asset://localhost/' + encodeURIComponent(SESSION));
out.sizeAtStart = [window.innerWidth, window.innerHeight];
const sizes = [];
const callback = q.registerCallback((message) => sizes.push(message.payload));
out.listen = await settle('plugin:event|listen', { event: 'window-resized', target: 'main', handler: callback });
const small = { width: 1240, height: 820 };
for (const [op, value] of [['set_min_size', null], ['set_max_size', null], ['set_resizable', false],
                           ['set_size', small], ['set_min_size', small], ['set_max_size', small]]) {
  const step = await settle('plugin:window|' + op, { label: 'main', value });
  if (!step.ok) out.layoutFailure = op + ': ' + step.error;
}
out.resized = await waitFor(() => sizes.find((s) => s.width === 1240) ?? null, 5000);
out.sizeAfter = [window.innerWidth, window.innerHeight];
out.maximized = await settle('plugin:window|is_maximized', { label: 'main' });
return out;
)JS";

std::string js_string(const std::string& text) { return json::to_compact_json(Value(text)); }

const Value& member(const Value& object, const std::string& key) {
  static const Value missing;
  const auto* o = object.as_object();
  if (o == nullptr) return missing;
  auto it = o->find(key);
  return it == o->end() ? missing : it->second;
}

std::string text_of(const Value& v) { return json::to_compact_json(v); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_root / "skins");
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
    gdk_pixbuf_fill(picture, 0xf4b976ff);
    ASSERT_TRUE(gdk_pixbuf_save(picture, (data_root / "skins" / "alex.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
    write_bytes(data_root / "auth_session.json", "{}");

    auto built = build_app_context(embedded_page_files(), settings::load_settings(), platform::application_data_dir());
    ASSERT_TRUE(built) << built.error();
    context = std::move(*built);
  }

  // Runs the window until it closes (or a minute has passed) and answers
  // whether it closed by itself.
  bool run_until_closed(LauncherHost& launcher) {
    return quorvane::testing::run_until_closed(*launcher.host, std::chrono::seconds(60));
  }

  TempFolder data;
  ScopedEnv appdata{"APPDATA", data.path().string()};
  ScopedEnv temp{"TEMP", (data.path() / "tmp").string()};
  ScopedEnv gsettings{"GSETTINGS_BACKEND", "memory"};  // the file chooser keeps its settings in memory
  ScopedEnv client_id{"QUORVANE_MICROSOFT_CLIENT_ID", "00000000-4242-4242-4242-000000000000"};
  ScopedEnv login_origin{"QUORVANE_MICROSOFT_LOGIN_ORIGIN", "http://127.0.0.1:9"};
  fs::path data_root = data.path() / "Launcher Quorvane";
  ApplicationContext context;
  Dispatcher dispatcher{build_services()};
};

TEST_F(MainWindowTest, ServesThePageAndRoundTripsRequestsThroughTheCore) {
  std::vector<std::string> dispatched;
  LauncherHost* running = nullptr;
  std::optional<std::expected<std::string, std::string>> result;
  const std::string body = "const SKIN = " + js_string((data_root / "skins" / "alex.png").string()) +
                           ";\nconst SESSION = " + js_string((data_root / "auth_session.json").string()) + ";\n" +
                           with_wait_for(kPageChecks);

  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        dispatched.push_back(caller.window_label + " " + caller.origin + " " + std::string(command));
        // One command of the test's own, answered from another thread; the
        // rest goes to the real dispatcher.
        if (command == "test_echo") {
          // From here on only the checks' own requests are kept, and the
          // main instance the start-up made is gone again.
          dispatched = {dispatched.back()};
          fs::remove(data_root / "instances" / "main" / "instance.json");
          std::thread([args = std::string(args), reply = std::move(reply)] { reply({true, args}); }).detach();
          return;
        }
        dispatcher.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        running->host->call_page_function(label, body, [&](std::expected<std::string, std::string> r) {
          result = std::move(r);
          (void)running->host->close("main");
        });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  ASSERT_TRUE(run_until_closed(*launcher)) << "the window did not close";

  ASSERT_TRUE(result.has_value()) << "the page checks never finished";
  ASSERT_TRUE(*result) << result->error();
  const auto parsed = json::parse_json(**result);
  ASSERT_TRUE(parsed) << **result;
  const Value& out = *parsed;
  SCOPED_TRACE(**result);

  // The page came from the embedded files and rendered what the core answered
  // (the version line of its settings drawer), in the tall screen's layout.
  EXPECT_EQ(text_of(member(out, "href")), "\"quorvane://localhost/index.html\"");
  EXPECT_EQ(text_of(member(out, "startedAs")), "\"unauthenticated\"");
  EXPECT_EQ(text_of(member(out, "rendered")), "\"Quorvane Launcher v1.2.0\"");
  EXPECT_EQ(text_of(member(out, "profile")), "\"layout-1440\"");
  EXPECT_EQ(text_of(member(out, "sizeAtStart")), "[1400,950]");

  // Own commands: the core's success value resolves the page's call and its
  // error value rejects it, both exactly as the core sent them.
  const std::string instance_json = (data_root / "instances" / "main" / "instance.json").string();
  EXPECT_EQ(text_of(member(out, "beforeStorage")),
            R"({"error":{"code":"instanceNotFound","message":"L'instance principale n'a pas encore ete initialisee.",)"
            R"("path":)" + js_string(instance_json) + R"(},"ok":false})");
  const Value& storage = member(out, "storage");
  EXPECT_EQ(text_of(member(storage, "ok")), "true");
  EXPECT_EQ(text_of(member(member(member(storage, "value"), "mainInstance"), "id")), "\"main\"");
  EXPECT_TRUE(fs::exists(data_root / "config.json"));
  // A reply given from another thread, as task commands give theirs.
  EXPECT_EQ(text_of(member(out, "echo")),
            R"({"ok":true,"value":{"list":[1,2.5,null],"nested":{"ok":true},"text":"Équipe « Quorvane »"}})");
  EXPECT_EQ(text_of(member(out, "unknown")), R"({"error":"command no_such_command not found","ok":false})");
  EXPECT_EQ(text_of(member(out, "badArgs")),
            R"({"error":"invalid args `enabled` for command `set_discord_presence_enabled`: invalid type: )"
            R"(string \"yes\", expected a boolean","ok":false})");
  EXPECT_EQ(text_of(member(out, "refused")),
            R"({"error":"Command plugin:window|set_title not allowed by ACL","ok":false})");
  EXPECT_EQ(text_of(member(out, "version")), R"({"ok":true,"value":"1.2.0"})");
  // The page's own presence requests go beside the checks' commands.
  std::erase_if(dispatched, [](const std::string& line) {
    return line.ends_with(" set_discord_activity") || line.ends_with(" complete_discord_preparation");
  });
  EXPECT_EQ(dispatched, (std::vector<std::string>{"main quorvane://localhost test_echo",
                                                  "main quorvane://localhost get_main_instance_config",
                                                  "main quorvane://localhost initialize_launcher_storage",
                                                  "main quorvane://localhost no_such_command",
                                                  "main quorvane://localhost set_discord_presence_enabled"}));

  // The page's origin is secure and keeps local storage; the policy header
  // stops scripts that carry no hash; the asset scope serves skins only.
  EXPECT_EQ(text_of(member(out, "subtle")), "\"function\"");
  // The sign-in's native settings, as the settings of this run have them, and
  // the core's texts of a session held by another launcher.
  const auto text = [](std::string_view value) { return json::to_compact_json(json::Value(std::string(value))); };
  EXPECT_EQ(text_of(member(out, "nativeSettings")),
            std::string(R"({"drawsWithoutCompositing":)") + (platform::renders_in_software() ? "true" : "false") +
                R"(,"microsoftClientId":"00000000-4242-4242-4242-000000000000","microsoftLoginOrigin":"http://127.0.0.1:9",)"
            R"("sessionBusyTexts":[)" + text(auth::kSessionRenewalBusyText) + "," + text(auth::kSessionFileBusyText) + "]}");
  EXPECT_EQ(text_of(member(out, "nativeSettingsFrozen")), "true");
  EXPECT_EQ(text_of(member(out, "localStorage")), "\"kept\"");
  EXPECT_EQ(text_of(member(out, "inlineScriptRan")), "false");
  EXPECT_EQ(text_of(member(out, "skinWidth")), "64");
  EXPECT_EQ(text_of(member(out, "sessionWidth")), "-1");

  // The layout step of the page: limits removed, resized, limits set again,
  // and the resized event delivered to the page.
  EXPECT_EQ(text_of(member(member(out, "listen"), "ok")), "true");
  EXPECT_EQ(text_of(member(out, "layoutFailure")), "null");
  EXPECT_EQ(text_of(member(out, "resized")), R"({"height":820,"width":1240})");
  EXPECT_EQ(text_of(member(out, "sizeAfter")), "[1240,820]");
  EXPECT_EQ(text_of(member(out, "maximized")), R"({"ok":true,"value":false})");
}

// The native dialogs, answered the way a player answers them: the poller
// below finds each dialog among the toplevel windows and responds to it.
constexpr std::string_view kDialogChecks = R"JS(
const q = window.__QUORVANE__;
const settle = async (cmd, args) => {
  try { return { ok: true, value: await q.invoke(cmd, args) }; } catch (error) { return { ok: false, error }; }
};
const confirm = { message: 'Supprimer "Alex" de ta bibliothèque ?', title: 'Supprimer le skin', kind: 'warning',
                  buttons: { ok: 'Supprimer', cancel: 'Annuler' } };
const skins = { options: { multiple: false, filters: [{ name: 'Skin Minecraft', extensions: ['png'] }] } };
const out = {};
out.confirmed = await settle('plugin:dialog|message', confirm);
out.dismissed = await settle('plugin:dialog|message', confirm);
out.chosen = await settle('plugin:dialog|open', skins);
out.cancelled = await settle('plugin:dialog|open', skins);
return out;
)JS";

struct DialogPlayer {
  fs::path skin;
  int answered = 0;
  std::vector<std::string> seen;  // what each dialog showed
  std::vector<std::string> chooser_titles;

  // One step: answers the first dialog on screen, if any.
  void answer_one() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
      GtkWidget* widget = GTK_WIDGET(it->data);
      // A dialog just answered can stay on screen until the main loop runs its
      // response; on a busy machine the next step would answer it twice.
      if (!gtk_widget_get_visible(widget) || g_object_get_data(G_OBJECT(widget), "answered") != nullptr) continue;
      if (GTK_IS_MESSAGE_DIALOG(widget)) {
        g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
        GtkDialog* dialog = GTK_DIALOG(widget);
        const char* title = gtk_window_get_title(GTK_WINDOW(widget));
        GtkWidget* ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
        GtkWidget* cancel = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL);
        seen.push_back(std::string("message ") + (title ? title : "") + " [" +
                       (ok ? gtk_button_get_label(GTK_BUTTON(ok)) : "") + "|" +
                       (cancel ? gtk_button_get_label(GTK_BUTTON(cancel)) : "") + "]");
        // The first is confirmed; the second is closed without a button.
        if (answered++ == 0) {
          gtk_dialog_response(dialog, GTK_RESPONSE_OK);
        } else {
          gtk_window_close(GTK_WINDOW(widget));
        }
        break;
      }
      if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
        if (answered == 2) {
          // The chooser takes the selection once it has read the folder: pick
          // the skin, then accept on a later step when it holds it.
          char* current = gtk_file_chooser_get_filename(chooser);
          const bool ready = current != nullptr && skin == current;
          g_free(current);
          if (!ready) {
            gtk_file_chooser_set_filename(chooser, skin.c_str());
            break;
          }
        }
        g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
        const char* title = gtk_window_get_title(GTK_WINDOW(widget));
        chooser_titles.emplace_back(title != nullptr ? title : "");
        GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
        seen.push_back(std::string("open ") + (filter ? gtk_file_filter_get_name(filter) : ""));
        gtk_dialog_response(GTK_DIALOG(widget), answered++ == 2 ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        break;
      }
    }
    g_list_free(windows);
  }
};

TEST_F(MainWindowTest, NativeDialogsAnswerThePage) {
  DialogPlayer player{data_root / "skins" / "alex.png"};
  const guint poller = g_timeout_add(100, [](gpointer p) -> gboolean {
    static_cast<DialogPlayer*>(p)->answer_one();
    return G_SOURCE_CONTINUE;
  }, &player);

  LauncherHost* running = nullptr;
  std::optional<std::expected<std::string, std::string>> result;
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        dispatcher.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        running->host->call_page_function(label, std::string(kDialogChecks),
                                          [&](std::expected<std::string, std::string> r) {
                                            result = std::move(r);
                                            (void)running->host->close("main");
                                          });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  ASSERT_TRUE(run_until_closed(*launcher));
  g_source_remove(poller);

  ASSERT_TRUE(result.has_value() && *result);
  const auto out = json::parse_json(**result);
  ASSERT_TRUE(out) << **result;
  EXPECT_EQ(player.seen, (std::vector<std::string>{"message Supprimer le skin [Supprimer|Annuler]",
                                                   "message Supprimer le skin [Supprimer|Annuler]",
                                                   "open Skin Minecraft", "open Skin Minecraft"}));
  EXPECT_EQ(text_of(member(*out, "confirmed")), R"({"ok":true,"value":"Supprimer"})");
  EXPECT_EQ(text_of(member(*out, "dismissed")), R"({"ok":true,"value":"Annuler"})");
  EXPECT_EQ(text_of(member(*out, "chosen")),
            R"({"ok":true,"value":)" + js_string((data_root / "skins" / "alex.png").string()) + "}");
  EXPECT_EQ(text_of(member(*out, "cancelled")), R"({"ok":true,"value":null})");
  // The page gives no title: the chooser says what it is for, not the application id.
  EXPECT_EQ(player.chooser_titles, (std::vector<std::string>{"Choisir un fichier", "Choisir un fichier"}));
}

// A file dropped on the window, or any address the page is sent to, loads in
// the window's view like a followed link: the launcher's page must stay, and
// the view that carries the command channel must never show another document.
TEST_F(MainWindowTest, TheWindowKeepsItsPageWhenSentElsewhere) {
  const std::string skin = (data_root / "skins" / "alex.png").string();
  const std::string elsewhere[] = {"file://" + skin, "asset://localhost/" + skin, "http://127.0.0.1:9/"};
  std::string send_away = "for (const place of [";
  for (const auto& place : elsewhere) send_away += js_string(place) + ", ";
  send_away +=
      "]) {\n  location.href = place;\n  await new Promise((resolve) => setTimeout(resolve, 500));\n}\n"
      "let version;\ntry { version = await window.__QUORVANE__.invoke('plugin:app|version'); }\n"
      "catch (error) { version = { error }; }\nreturn { href: location.href, version };";

  LauncherHost* running = nullptr;
  int loads = 0;
  std::optional<std::expected<std::string, std::string>> result;
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        dispatcher.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        if (++loads > 1) return (void)running->host->close("main");
        running->host->call_page_function(label, send_away, [&](std::expected<std::string, std::string> r) {
          result = std::move(r);
          (void)running->host->close("main");
        });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  ASSERT_TRUE(run_until_closed(*launcher));

  EXPECT_EQ(loads, 1) << "the view loaded another document";
  ASSERT_TRUE(result.has_value() && *result) << (result ? result->error() : "no answer");
  const auto out = json::parse_json(**result);
  ASSERT_TRUE(out) << **result;
  EXPECT_EQ(text_of(*out), R"({"href":"quorvane://localhost/index.html","version":"1.2.0"})");
}

// The page keeps its settings in local storage: they live in the private data
// root, in folders only the player can enter, and are there again when the
// launcher starts anew.
TEST_F(MainWindowTest, ThePagesStorageIsPrivateAndSurvivesARestart) {
  auto run_page = [&](const std::string& body) {
    std::optional<std::expected<std::string, std::string>> result;
    LauncherHost* running = nullptr;
    auto launcher = build_launcher_host(
        context,
        [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
          dispatcher.invoke(caller, command, args, std::move(reply));
        },
        [&](std::string_view label) {
          running->host->call_page_function(label, body, [&](std::expected<std::string, std::string> r) {
            result = std::move(r);
            (void)running->host->close("main");
          });
        });
    if (!launcher) return std::string("no host: ") + launcher.error();
    running = &*launcher;
    if (!open_main_window(*launcher, context) || !run_until_closed(*launcher)) return std::string("no window");
    if (!result) return std::string("no answer");
    return *result ? **result : "failed: " + result->error();
  };

  fs::remove_all(data_root);  // a first start: the host makes the data root
  EXPECT_EQ(run_page("const before = localStorage.getItem('quorvane_probe');\n"
                     "localStorage.setItem('quorvane_probe', 'kept');\nreturn String(before);"),
            "\"null\"");
  const fs::path webview = data_root / "webview";
  for (const fs::path& folder : {data_root, webview, webview / "data", webview / "cache"}) {
    EXPECT_EQ(storage::testing::mode_of(folder), 0700u) << folder;
  }
  bool stored = false;
  for (const auto& entry : fs::recursive_directory_iterator(webview / "data")) stored |= entry.is_regular_file();
  EXPECT_TRUE(stored) << "nothing was written below " << webview;
  EXPECT_EQ(fs::directory_iterator(data.path())->path(), data_root) << "the data root is all there is";

  EXPECT_EQ(run_page("return localStorage.getItem('quorvane_probe');"), "\"kept\"");
}

TEST_F(MainWindowTest, ThePagesCloseRequestEndsTheEventLoop) {
  LauncherHost* running = nullptr;
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        dispatcher.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        running->host->call_page_function(
            label, "window.__QUORVANE__.invoke('plugin:window|close', { label: 'main' }); return true;",
            [](std::expected<std::string, std::string>) {});
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  EXPECT_TRUE(run_until_closed(*launcher));
  EXPECT_EQ(launcher->host->is_maximized("main").error(), "window not found: main");
}

// The update gate for real: the content server offers a newer release, the
// page's check at load finds it through the updater, and the main button and
// the settings drawer offer it.
constexpr std::string_view kUpdateChecks = R"JS(
const out = {};
out.button = await waitFor(() => {
  const text = document.querySelector('.main-play-btn')?.textContent ?? '';
  return text.includes('Mettre à jour le launcher') ? text.trim() : null;
}, 15000);
(await waitFor(() => document.querySelector('.settings-icon-btn'), 5000))?.click();
out.offered = await waitFor(() => document.querySelector('.settings-update-details span')?.textContent ?? null, 5000);
return out;
)JS";

TEST_F(MainWindowTest, ANewerReleaseClosesTheGateUntilItIsInstalled) {
  fakes::FakeHttpServer content;
  content.script("GET", "/quorvane/launcher/latest.json",
                 {fakes::FakeResponse::json(R"({"version":"1.2.1","notes":"Corrections","pub_date":"2026-12-01",)"
                                            R"("platforms":{"linux-x86_64":{"url":")" +
                                            content.url("/quorvane-1.2.1") + R"(","signature":"c2ln"}}})")});
  ScopedEnv origin{"QUORVANE_CONTENT_ORIGIN", content.origin()};
  auto built = build_app_context(embedded_page_files(), settings::load_settings(), platform::application_data_dir());
  ASSERT_TRUE(built) << built.error();
  context = std::move(*built);

  LauncherHost* running = nullptr;
  std::optional<std::expected<std::string, std::string>> result;
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        dispatcher.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        running->host->call_page_function(label, with_wait_for(kUpdateChecks),
                                          [&](std::expected<std::string, std::string> r) {
                                            result = std::move(r);
                                            (void)running->host->close("main");
                                          });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  ASSERT_TRUE(run_until_closed(*launcher)) << "the window did not close";
  ASSERT_TRUE(result.has_value() && *result) << (result ? result->error() : "no result");
  const auto parsed = json::parse_json(**result);
  ASSERT_TRUE(parsed) << **result;
  EXPECT_EQ(text_of(member(*parsed, "button")), "\"Mettre à jour le launcher\"");
  EXPECT_EQ(text_of(member(*parsed, "offered")), "\"Version disponible : 1.2.1\"");
  EXPECT_EQ(content.requests_to("/quorvane/launcher/latest.json").size(), 1u);
  EXPECT_TRUE(content.requests_to("/quorvane-1.2.1").empty());
}

// What the page does at once when it has loaded, while its start-up waits for
// the configuration files: it has drawn its screen, and a short command that
// needs none of those files answers.
constexpr std::string_view kFirstAnswer = R"JS(
const out = {};
out.state = await waitFor(() => document.querySelector('.app')?.dataset.launcherState, 20000);
// Two frames: the first one drawn with the screen in it.
for (let i = 0; i < 2; ++i) await new Promise((resolve) => requestAnimationFrame(resolve));
out.running = await window.__QUORVANE__.invoke('is_main_instance_running', {});
return out;
)JS";

// Then, once the other launcher is gone, the page's start-up goes on: the
// state it reaches, or the one it is still in after a minute.
constexpr std::string_view kStartUpEnds = R"JS(
const state = () => document.querySelector('.app')?.dataset.launcherState;
return (await waitFor(() => (state() && state() !== 'booting' ? state() : null), 60000)) ?? state() ?? null;
)JS";

// Another launcher, stopped while it holds the configuration files, is there
// when this one starts. The setup hook's read of the presence setting waits
// for it where the wait holds up neither the window nor the page: the page is
// drawn and its first command answered before the other launcher lets go at
// all, though this launcher would wait far longer than that for the files.
// Meanwhile nothing reaches Discord; once the files are free, the presence
// starts with the stored setting and the page's start-up goes on.
TEST_F(MainWindowTest, AnotherLauncherHoldingTheConfigurationHoldsUpNeitherTheWindowNorThePage) {
  ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", data.path().string()};
  fakes::FakeDiscord discord(data.path() / "discord-ipc-0");
  Services services = build_services();
  // Past the test's own limits: only the other launcher letting go ends it.
  services.configuration_files_wait = std::chrono::seconds(90);
  // The stored setting shows the presence, so that its start can be seen.
  ASSERT_TRUE(storage::initialize_launcher_storage(services));
  // Made before the other launcher, so that a test that stops early lets
  // that one go before this one waits for what it queued.
  Dispatcher held_up(services);
  quorvane::testing::OtherLauncher holding("hold-configuration-files", {data.path().string()});
  ASSERT_TRUE(holding.wait_for_line(storage::testing::kConfigurationHeldLine)) << holding.errors();

  LauncherHost* running = nullptr;
  std::optional<std::expected<std::string, std::string>> first;
  std::optional<std::expected<std::string, std::string>> ended;
  bool held_at_first_answer = false;
  std::size_t shown_at_first_answer = 0;
  std::chrono::steady_clock::duration first_answer_after{};
  const auto start = std::chrono::steady_clock::now();
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        held_up.invoke(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        running->host->call_page_function(label, with_wait_for(kFirstAnswer), [&, label = std::string(label)](auto r) {
          first = std::move(r);
          first_answer_after = std::chrono::steady_clock::now() - start;
          held_at_first_answer = holding.running();
          shown_at_first_answer = discord.activities().size();
          holding.kill();
          running->host->call_page_function(label, with_wait_for(kStartUpEnds), [&](auto r) {
            ended = std::move(r);
            (void)running->host->close("main");
          });
        });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  run_setup_hook(held_up);
  ASSERT_TRUE(run_until_closed(*launcher)) << "the window did not close";

  ASSERT_TRUE(first.has_value() && *first) << (first ? first->error() : "the page never answered");
  const auto answered = json::parse_json(**first);
  ASSERT_TRUE(answered) << **first;
  EXPECT_EQ(text_of(member(*answered, "state")), "\"booting\"") << "not drawn during the start-up";
  EXPECT_EQ(text_of(member(*answered, "running")), "false");
  EXPECT_TRUE(held_at_first_answer) << "the other launcher had let go before the page answered";
  EXPECT_LT(first_answer_after, *services.configuration_files_wait) << "the window waited for the setting";
  EXPECT_EQ(shown_at_first_answer, 0u) << "the presence was shown before its setting was read";
  EXPECT_EQ(holding.wait(), -1);
  ASSERT_TRUE(ended.has_value() && *ended) << (ended ? ended->error() : "the start-up never ended");
  EXPECT_EQ(**ended, "\"unauthenticated\"");
  EXPECT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }, std::chrono::seconds(30)))
      << "the presence never started";
  discord_rpc::discord_shutdown();
}

}  // namespace
}  // namespace quorvane::app
