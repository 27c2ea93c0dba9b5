// The launcher's window as the X display shows it, drawn without compositing
// (the virtual display has no graphics processor, so the web view draws
// without it): from its first mapping it has its profile's size and is never
// black, and the panels laid over the main screen (the appearance panel, the
// settings drawer) let nothing of what lies behind them show through. The
// same test serves both window profiles: the screen's height picks the
// profile. Pictures go to build/window-artefacts/<profile>/.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>

#include "auth/service_answers.hpp"
#include "fakes/fake_http_server.hpp"
#include "support/scratch.hpp"
// After the rest, with Xlib's macros.
#include "host/main_button.hpp"
#include "host/signed_in_offline.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
using quorvane::fakes::FakeHttpServer;
using quorvane::fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
namespace auth = quorvane::auth::testing;

const fs::path kArtefacts = fs::path(QUORVANE_BUILD_DIR) / "window-artefacts";

constexpr unsigned long kWhite = 0xffffff;
constexpr unsigned long kConnectedGreen = 0x4caf50;

Area intersection(const Area& a, const Area& b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

double luma(unsigned long pixel) {
  return 0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
}

// How much of what lies behind a panel shows through it, from 0 (nothing)
// to 1 (all of it), in `region` (window coordinates) of two pictures of the
// whole window: `behind` without the panel, `over` with it. The light
// pixels of `behind` there (letters, icons) are told from the dark ones
// beside them, in small tiles where the panel itself draws no edge (its
// texts and borders are far sharper than a letter seen through it): a panel
// that lets a share of the page through is lighter by that share over the
// light ones. None when no such tile holds both.
std::optional<double> see_through(const std::vector<unsigned long>& behind, const std::vector<unsigned long>& over,
                                  const Profile& profile, const Area& region) {
  constexpr int kTile = 8;
  constexpr double kPanelEdge = 24;  // levels of luma within a tile
  double shown = 0;
  double there = 0;
  int tiles = 0;
  for (int ty = region.y; ty + kTile <= region.y + region.height; ty += kTile) {
    for (int tx = region.x; tx + kTile <= region.x + region.width; tx += kTile) {
      double lowest = 255, highest = 0;
      double light_behind = 0, dark_behind = 0, light_over = 0, dark_over = 0;
      int lights = 0, darks = 0;
      for (int y = ty; y < ty + kTile; ++y) {
        for (int x = tx; x < tx + kTile; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * profile.width + x;
          const double seen = luma(behind[at]);
          const double drawn = luma(over[at]);
          lowest = std::min(lowest, drawn);
          highest = std::max(highest, drawn);
          if (seen >= 140) {
            light_behind += seen;
            light_over += drawn;
            ++lights;
          } else if (seen <= 70) {
            dark_behind += seen;
            dark_over += drawn;
            ++darks;
          }
        }
      }
      if (lights == 0 || darks == 0 || highest - lowest > kPanelEdge) continue;
      shown += light_over / lights - dark_over / darks;
      there += light_behind / lights - dark_behind / darks;
      ++tiles;
    }
  }
  if (tiles < 10) return std::nullopt;
  return shown / there;
}

// Drawn through a panel that blurs what lies behind it (a browser drawing
// the same page with compositing), the letters behind it average to this
// little; a panel that hides them, to nothing.
constexpr double kMostSeenThrough = 0.01;

class WindowSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    profile = profile_for(display);
    fs::create_directories(artefacts());
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      // The display lets the window go a moment later: the next test must
      // not take it for its own.
      if (display != nullptr) wait_for([&] { return !find_window(display, "Quorvane"); }, 10s);
    }
    if (display != nullptr) XCloseDisplay(display);
  }

  std::string diagnostics() { return read_bytes(folder.path() / "stderr.txt"); }
  fs::path artefacts() const { return kArtefacts / profile.name; }
  Area whole() const { return {0, 0, profile.width, profile.height}; }

  void picture(const std::string& name) {
    EXPECT_TRUE(save_png(display, window.id, profile.width, profile.height, artefacts() / (name + ".png"))) << name;
  }

  Display* display = nullptr;
  Profile profile;
  TopWindow window;
  pid_t pid = -1;
  TempFolder folder{"qv-surfaces"};
};

// ---- The first frames -------------------------------------------------------

struct Frame {
  std::chrono::milliseconds after;  // since the start
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
};

// Whether a frame shows the page: more than a sliver of it lighter than the
// window's ground (the title bar, the title, the button, the picture).
bool shows_page(const Frame& frame) {
  if (frame.pixels.empty()) return false;
  std::size_t drawn = 0;
  for (unsigned long p : frame.pixels) {
    if (!near(p, kWindowGround, 12) && p != 0) ++drawn;
  }
  return drawn * 100 > frame.pixels.size();
}

void save_frame(const Frame& frame, const fs::path& file) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, frame.width, frame.height);
  guchar* rows = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const unsigned long p = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
      guchar* at = rows + y * stride + x * 3;
      at[0] = static_cast<guchar>((p >> 16) & 0xff);
      at[1] = static_cast<guchar>((p >> 8) & 0xff);
      at[2] = static_cast<guchar>(p & 0xff);
    }
  }
  EXPECT_TRUE(gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr)) << file;
  g_object_unref(picture);
}

TEST_F(WindowSurfaces, FromItsFirstMappingTheWindowHasItsProfilesSizeAndIsNeverBlack) {
  const auto start = std::chrono::steady_clock::now();
  pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);

  // Every frame the display shows of the window, from its mapping until a
  // second after the page's first frame.
  std::vector<Frame> frames;
  std::optional<std::size_t> first_page;
  for (auto end = start + 120s; std::chrono::steady_clock::now() < end;) {
    if (first_page && frames.back().after - frames[*first_page].after > 1s) break;
    // (A window resized or gone while it is read gives no picture.)
    if (const auto shown = find_window(display, "Quorvane")) {
      Frame frame{std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start),
                  shown->width, shown->height, capture(display, shown->id, {0, 0, shown->width, shown->height})};
      if (!frame.pixels.empty()) {
        if (!first_page && shows_page(frame)) first_page = frames.size();
        frames.push_back(std::move(frame));
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(frames.empty()) << "the window never showed\n" << diagnostics();
  ASSERT_TRUE(first_page) << "the page never showed\n" << diagnostics();

  std::string seen;
  for (const Frame& frame : frames) {
    seen += " " + std::to_string(frame.after.count()) + "ms:" + std::to_string(frame.width) + "x" +
            std::to_string(frame.height) + (black_share(frame.pixels) > 0.5 ? ":black" : "");
  }
  SCOPED_TRACE("frames:" + seen);
  for (const Frame& frame : frames) {
    EXPECT_EQ(std::pair(frame.width, frame.height), std::pair(profile.width, profile.height))
        << "the window is mapped at another size " << frame.after.count() << " ms into the start";
    EXPECT_LT(black_share(frame.pixels), 0.5) << "the window is black " << frame.after.count() << " ms into the start";
  }
  save_frame(frames.front(), artefacts() / "first-frame.png");
  save_frame(frames[*first_page], artefacts() / "first-page-frame.png");
  const auto mapped = frames.front().after.count();
  const auto page = frames[*first_page].after.count();
  std::printf("[first frames %s] mapped after %lld ms, the page's first frame after %lld ms\n", profile.name.c_str(),
              static_cast<long long>(mapped), static_cast<long long>(page));
  RecordProperty("mapped_ms", std::to_string(mapped));
  RecordProperty("first_page_frame_ms", std::to_string(page));
}

// ---- Panels over the main screen --------------------------------------------

// The main screen of a signed-in player (the session stored, the services
// answering), every other remote host a loopback port where nothing listens.
class PanelsOverTheMainScreen : public WindowSurfaces {
 protected:
  void SetUp() override {
    WindowSurfaces::SetUp();
    login.script("POST", "/oauth20_token.srf", {FakeResponse::json(auth::microsoft_token_answer())});
    xbox.script("POST", "/user/authenticate", {FakeResponse::json(auth::xbox_answer(auth::kXboxUserToken))});
    xsts.script("POST", "/xsts/authorize", {FakeResponse::json(auth::xbox_answer(auth::kXstsToken))});
    minecraft.script("POST", "/authentication/login_with_xbox", {FakeResponse::json(auth::minecraft_login_answer())});
    // No skin: the avatar shows the initial, and nothing is fetched from outside.
    minecraft.script("GET", "/minecraft/profile",
                     {FakeResponse::json(R"({"id":")" + std::string(auth::kProfileId) +
                                         R"(","name":"Alexandrine","skins":[],"capes":[]})")});
    write_signed_in_session(data_root_under(folder.path()));
  }

  FakeHttpServer login;
  FakeHttpServer xbox;
  FakeHttpServer xsts;
  FakeHttpServer minecraft;
  OnlyTheseServicesAnswer services{{"QUORVANE_MICROSOFT_LOGIN_ORIGIN", login.origin()},
                                   {"QUORVANE_XBOX_USER_AUTH_ORIGIN", xbox.origin()},
                                   {"QUORVANE_XSTS_ORIGIN", xsts.origin()},
                                   {"QUORVANE_MINECRAFT_SERVICES_ORIGIN", minecraft.origin()}};
};

TEST_F(PanelsOverTheMainScreen, LetNothingOfThePageBehindThemShowThrough) {
  pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);
  const auto shown = wait_for_size(display, "Quorvane", profile.width, profile.height);
  ASSERT_TRUE(shown && shown->width == profile.width && shown->height == profile.height) << diagnostics();
  window = *shown;
  const PanelPlaces places = panel_places(profile);

  // Signed in: the session dot is green, the main button at rest.
  const Area header{profile.width / 2, 60, profile.width / 2, 240};
  ASSERT_TRUE(wait_for([&] { return find_colour(display, window.id, header, kConnectedGreen, 12).count >= 20; }, 90s))
      << "the player is not signed in\n" << diagnostics();
  const auto button = settled_button(display, window.id, profile, kAmber);
  ASSERT_TRUE(button) << "no main button at rest\n" << diagnostics();
  const auto main_screen = capture(display, window.id, whole());
  picture("main-screen");

  // What lies behind the appearance panel: the title "Quorvane" (white, over
  // the button) and the main button's label.
  const Area above_button{button->x - 8, std::max(0, button->y - 140), profile.width / 2, 140};
  const auto title = colour_in(main_screen, whole(), above_button, kWhite, 8).box;
  ASSERT_TRUE(title) << "no title over the main button";
  const Area title_area = intersection({title->x - 4, title->y - 4, title->width + 8, title->height + 8},
                                       places.appearance);
  const Area label_area = intersection(*button, places.appearance);

  // The appearance panel, opened from the avatar.
  click_until_changed(display, window.id, profile, {avatar_x(profile), profile.gear_y}, places.appearance, 0.1);
  std::this_thread::sleep_for(3s);  // the library and the preview load
  const auto with_panel = capture(display, window.id, whole());
  picture("appearance-panel");
  EXPECT_GT(changed_share(main_screen, with_panel), 0.1) << "the appearance panel did not open";
  const auto title_through = see_through(main_screen, with_panel, profile, title_area);
  const auto label_through = see_through(main_screen, with_panel, profile, label_area);
  ASSERT_TRUE(title_through && label_through) << "the title or the label is not behind the panel";
  RecordProperty("appearance_title_seen_through", std::to_string(*title_through));
  RecordProperty("appearance_label_seen_through", std::to_string(*label_through));
  std::printf("[panels %s] through the appearance panel: title %.4f, label %.4f\n", profile.name.c_str(),
              *title_through, *label_through);
  EXPECT_LT(std::abs(*title_through), kMostSeenThrough) << "the title behind the appearance panel shows through";
  EXPECT_LT(std::abs(*label_through), kMostSeenThrough) << "the button's label behind the appearance panel shows through";

  // Closed by a click beside it, then the drawer from the settings button,
  // over the capsule and the settings button.
  Pointer(display, window.id).click(profile.width - 12, profile.height / 2);
  ASSERT_TRUE(wait_for([&] { return changed_share(main_screen, capture(display, window.id, whole())) < 0.05; }, 30s))
      << "the appearance panel did not close";
  wait_until_still(display, window.id, profile.below_logo_area());
  const auto back = capture(display, window.id, whole());
  click_until_changed(display, window.id, profile, {profile.gear_x, profile.gear_y}, places.drawer, 0.1);
  wait_until_still(display, window.id, places.drawer);
  const auto with_drawer = capture(display, window.id, whole());
  picture("settings-drawer");
  const Area header_under_drawer = intersection(header, places.drawer);
  const auto header_through = see_through(back, with_drawer, profile, header_under_drawer);
  ASSERT_TRUE(header_through) << "the capsule is not behind the drawer";
  RecordProperty("drawer_header_seen_through", std::to_string(*header_through));
  std::printf("[panels %s] through the drawer: header %.4f\n", profile.name.c_str(), *header_through);
  EXPECT_LT(std::abs(*header_through), kMostSeenThrough) << "the capsule behind the drawer shows through";

  request_close(display, window.id);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
  pid = -1;
}

}  // namespace
