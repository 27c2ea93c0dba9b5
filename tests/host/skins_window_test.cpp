// The appearance panel in the launcher's real window: the page restores a
// signed-in player, opens the panel from the avatar, and draws the skins of
// the data folder through the real asset scheme (the avatar's face, each
// card's snapshots and the 3D preview), while a library entry whose file lies
// outside the skins folder is refused by the scheme's scope and shows
// "Aperçu indisponible". A picture of the page goes to build/page-artefacts/.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>

#include <cctype>

#include <fmt/format.h>

#include "app/launcher_window.hpp"
#include "host/event_loop.hpp"
#include "documents/json/value.hpp"
#include "platform/data_folders.hpp"
#include "storage/test_support.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using json::Value;
using storage::testing::ScopedEnv;
using storage::testing::TempFolder;

// Serialises the text as a JSON string, surrounding quotes included, so a path can be spliced into
// the hand-written JSON below without escaping its quotes or backslashes.
std::string js_string(const std::string& text) { return json::to_compact_json(Value(text)); }

std::string asset_url(const fs::path& path) {
  std::string url = "asset://localhost/";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

// Body of an async function run in the page; the object it returns is what the test compares. A
// `waitFor` that times out yields null instead of throwing, so a missing element shows up as a
// wrong value in the answer. `settled` needs exactly three cards, the two files of the skins
// folder plus the entry added by `route`, each with its back snapshot or an error. A front
// snapshot counts as drawn only above 1000 opaque pixels, so a blank picture does not pass.
constexpr std::string_view kPanelChecks = R"JS(
const waitFor = async (probe, ms) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value || Date.now() > end) return value ?? null;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};
// Opaque pixels of a picture.
const opaque = async (src) => {
  const image = new Image();
  image.src = src;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const g = canvas.getContext('2d');
  g.drawImage(image, 0, 0);
  const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
  let count = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 200) count += 1;
  return count;
};
const out = {};
const avatarButton = await waitFor(() => document.querySelector('.compact-account__avatar-button'), 20000);
out.signedIn = Boolean(avatarButton);
if (!avatarButton) return out;
const face = await waitFor(() => document.querySelector('img.minecraft-avatar'), 10000);
out.avatar = face ? await opaque(face.src) : 0;
avatarButton.click();
const settled = () => {
  const cards = [...document.querySelectorAll('.appearance-card')];
  if (cards.length !== 3) return null;
  const done = cards.every((card) => card.querySelector('.appearance-card__snapshot--back, .appearance-card__error'));
  return done ? cards : null;
};
const cards = (await waitFor(settled, 60000)) ?? [];
out.cards = [];
for (const card of cards) {
  const front = card.querySelector('.appearance-card__snapshot--front');
  out.cards.push([
    card.querySelector('.appearance-card__name').textContent,
    front ? `snapshot ${(await opaque(front.src)) > 1000}` : card.querySelector('.appearance-card__error-label').textContent,
  ]);
}
out.preview = (await waitFor(() => {
  const error = document.querySelector('.minecraft-skin-viewer3d__error-detail');
  if (error) return error.textContent;
  const canvas = document.querySelector('.minecraft-skin-viewer3d__canvas');
  return canvas && canvas.width > 1 ? 'drawn' : null;
}, 20000));
await new Promise((resolve) => setTimeout(resolve, 1000));
return out;
)JS";

class SkinsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path fixtures = fs::path(QUORVANE_SOURCE_DIR) / "tests/fixtures/skins";
    fs::create_directories(data_root / "skins");
    fs::copy_file(fixtures / "classic-64x64.png", data_root / "skins" / "alpha.png");
    fs::copy_file(fixtures / "legacy-64x32.png", data_root / "skins" / "beta.png");
    // A valid skin outside the skins folder, which the asset scope must refuse.
    fs::copy_file(fixtures / "classic-64x64.png", data_root / "outside.png");
    // Copies made back to back would have nearly equal times. Setting beta one hour behind alpha
    // fixes the newest-first order that the test expects of the cards.
    fs::last_write_time(data_root / "skins" / "beta.png",
                        fs::last_write_time(data_root / "skins" / "alpha.png") - std::chrono::hours(1));

    // Settings and data folder are looked up here, after the fixture's members have already
    // redirected the environment to the temporary folder.
    auto built = build_app_context(embedded_page_files(), settings::load_settings(), platform::application_data_dir());
    ASSERT_TRUE(built) << built.error();
    context = std::move(*built);
  }

  // The signed-in player the page restores at start; the library as the core
  // lists it, with one more entry naming a file outside the skins folder.
  void route(const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
    // Both commands get the same fixed account and never reach the dispatcher. The skin is given
    // as an asset URL, so the avatar's face also has to come through the scheme.
    if (command == "get_auth_session" || command == "refresh_auth_session") {
      session_asked = true;
      const std::string account = R"({"username":"Alexandrine","uuid":"069a79f444e94726a5befca90e38aaf5","skinUrl":)" +
                                  js_string(asset_url(data_root / "skins" / "alpha.png")) + R"(,"isActive":true})";
      return reply({true, account});
    }
    if (command == "list_minecraft_skins") {
      // The real command runs first and its answer is amended on the way back; `reply` is moved
      // into the callback, which may outlive this call. A failed answer passes through unchanged.
      return dispatcher.invoke(caller, command, args, [this, reply = std::move(reply)](CommandReply answer) {
        if (answer.ok) {
          const std::string outside = R"({"id":"outside","name":"Ailleurs","filePath":)" +
                                      js_string((data_root / "outside.png").string()) +
                                      R"(,"variant":"classic","addedAt":1})";
          // Relies on the answer ending in `]}`, the list being the object's last member: `[A,B]}`
          // becomes `[A,B,outside]}`. The leading comma is valid only because the list already
          // holds the two copied skins.
          answer.json.insert(answer.json.size() - 2, "," + outside);
        }
        reply(std::move(answer));
      });
    }
    dispatcher.invoke(caller, command, args, std::move(reply));
  }

  // The page as the window's web view draws it, saved as a PNG; then `done`.
  static void save_page_picture(const fs::path& file, std::function<void()> done) {
    WebKitWebView* view = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr && view == nullptr; it = it->next) {
      view = find_web_view(GTK_WIDGET(it->data));
    }
    g_list_free(windows);
    // Without a web view there is no picture, but `done` must still run, since it is what closes
    // the window.
    if (view == nullptr) return done();
    // The GTK callback takes only a raw pointer, so the file and the continuation travel in a heap
    // object that the callback takes back into a `unique_ptr`.
    struct Pending {
      fs::path file;
      std::function<void()> done;
    };
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          // A failed snapshot returns null and is skipped; `done` runs either way, so the picture
          // never decides the test's result.
          if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            fs::create_directories(pending->file.parent_path());
            cairo_surface_write_to_png(surface, pending->file.c_str());
            cairo_surface_destroy(surface);
          }
          pending->done();
        },
        new Pending{file, std::move(done)});
  }

  // Depth-first search that stops at the first web view. The list of children belongs to the
  // caller and is freed here, the widgets in it do not.
  static WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it != nullptr && found == nullptr; it = it->next) found = find_web_view(GTK_WIDGET(it->data));
    g_list_free(children);
    return found;
  }

  bool session_asked = false;
  // Declaration order matters: the folder must exist before the variables that point into it, and
  // those must be set before the context and the dispatcher are built. Destruction runs the other
  // way, so the folder goes last.
  TempFolder data;
  ScopedEnv appdata{"APPDATA", data.path().string()};
  ScopedEnv temp{"TEMP", (data.path() / "tmp").string()};
  ScopedEnv gsettings{"GSETTINGS_BACKEND", "memory"};
  fs::path data_root = data.path() / "Launcher Quorvane";
  ApplicationContext context;
  Dispatcher dispatcher{build_services()};
};

// Returns a reference into `object`, or to a static empty value when it is not an object or lacks
// the key, so lookups need no check of their own.
const Value& member(const Value& object, const std::string& key) {
  static const Value missing;
  const auto* o = object.as_object();
  if (o == nullptr) return missing;
  auto it = o->find(key);
  return it == o->end() ? missing : it->second;
}

TEST_F(SkinsWindowTest, SkinsOfTheDataFolderDrawThroughTheAssetScheme) {
  LauncherHost* running = nullptr;
  // Empty means the script never answered, an error that it failed, a value that it returned its
  // JSON.
  std::optional<std::expected<std::string, std::string>> result;
  auto launcher = build_launcher_host(
      context,
      [&](const CallerIdentity& caller, std::string_view command, std::string_view args, ReplyCallback reply) {
        route(caller, command, args, std::move(reply));
      },
      [&](std::string_view label) {
        // Reads `running`, which is null until the host is built, so it must be assigned before
        // the window opens.
        running->host->call_page_function(label, std::string(kPanelChecks),
                                          [&](std::expected<std::string, std::string> r) {
                                            result = std::move(r);
                                            // The picture comes before the close because it needs
                                            // the live web view; closing then ends the loop below.
                                            save_page_picture(
                                                fs::path(QUORVANE_BUILD_DIR) / "page-artefacts" /
                                                    "window-appearance.png",
                                                [&] { (void)running->host->close("main"); });
                                          });
      });
  ASSERT_TRUE(launcher) << launcher.error();
  running = &*launcher;
  ASSERT_TRUE(open_main_window(*launcher, context));
  // The script's own waits add up to at most 20 + 10 + 60 + 20 + 1 = 111 seconds, so a slow page
  // reports what is missing before this limit cuts it off.
  ASSERT_TRUE(quorvane::testing::run_until_closed(*launcher->host, std::chrono::seconds(150)))
      << "the window did not close";

  ASSERT_TRUE(result.has_value() && *result) << (result ? result->error() : "no answer");
  const auto out = json::parse_json(**result);
  ASSERT_TRUE(out) << **result;
  SCOPED_TRACE(**result);
  ASSERT_TRUE(session_asked) << "the page did not ask for the stored session at start";
  EXPECT_EQ(json::to_compact_json(member(*out, "signedIn")), "true");
  EXPECT_NE(json::to_compact_json(member(*out, "avatar")), "0") << "the avatar's face was cut from the asset";
  // The library in its order (newest first), the skins of the data folder
  // drawn, the file outside refused.
  EXPECT_EQ(json::to_compact_json(member(*out, "cards")),
            R"([["alpha","snapshot true"],["beta","snapshot true"],["Ailleurs","Aperçu indisponible"]])");
  // If the 3D viewer fails, its error text stands here instead of "drawn" and appears in the
  // failure message.
  EXPECT_EQ(json::to_compact_json(member(*out, "preview")), R"("drawn")");
}

}  // namespace
}  // namespace quorvane::app
