// The launcher program started while the Minecraft services are down, seen on
// the X display: the player stays signed in with the stored session, the
// session dot says it is not connected, and the renewal's long error shows
// under its headline with its border and its details toggle in view, folded
// and unfolded. The same test serves both window profiles: the screen's
// height picks the profile, as it does for the page. Pictures of each state
// (and of the settings drawer over the header) go to build/page-artefacts/.

#include <gtest/gtest.h>
#include <signal.h>

#include "auth/auth_test_support.hpp"
#include "host/launcher_screen.hpp"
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

const fs::path kArtefacts = fs::path(QUORVANE_BUILD_DIR) / "page-artefacts";

// The session dot's two colours.
constexpr unsigned long kConnectedGreen = 0x4caf50;
constexpr unsigned long kUnreachableRed = 0xf44336;
// Pixels of the 9-pixel dot's solid middle.
constexpr std::size_t kDotPixels = 20;

class OfflineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    profile = profile_for(display);
    xbox.script("POST", "/user/authenticate", {FakeResponse::json(auth::xbox_answer(auth::kXboxUserToken))});
    xsts.script("POST", "/xsts/authorize", {FakeResponse::json(auth::xbox_answer(auth::kXstsToken))});
    minecraft.script("POST", "/authentication/login_with_xbox", {FakeResponse::json(auth::minecraft_outage_answer(), 503)});
    write_signed_in_session(data_root_under(folder.path()));
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (display != nullptr) XCloseDisplay(display);
  }

  std::string diagnostics() { return read_bytes(folder.path() / "stderr.txt"); }

  // The left third of the window's lower half, where the toggle lies: the
  // scroll bar of the details is further right.
  Area toggle_column() const { return {0, profile.height / 2, profile.width / 3, profile.height / 2}; }

  bool fully_inside_window(const Area& a) const {
    return a.x >= 0 && a.y >= 0 && a.x + a.width <= profile.width && a.y + a.height <= profile.height;
  }

  void picture(const std::string& state) {
    EXPECT_TRUE(save_png(display, window.id, profile.width, profile.height,
                         kArtefacts / ("offline-start-" + profile.name + "-" + state + ".png")))
        << state;
  }

  Display* display = nullptr;
  Profile profile;
  TopWindow window;
  pid_t pid = -1;
  TempFolder folder{"qv-offline"};
  FakeHttpServer xbox;
  FakeHttpServer xsts;
  FakeHttpServer minecraft;
  OnlyTheseServicesAnswer services{{"QUORVANE_XBOX_USER_AUTH_ORIGIN", xbox.origin()},
                                   {"QUORVANE_XSTS_ORIGIN", xsts.origin()},
                                   {"QUORVANE_MINECRAFT_SERVICES_ORIGIN", minecraft.origin()}};
};

TEST_F(OfflineStart, ShowsTheSessionNotConnectedAndTheWholeErrorWithItsToggle) {
  pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);
  const auto shown = wait_for_size(display, "Quorvane", profile.width, profile.height);
  ASSERT_TRUE(shown && shown->width == profile.width && shown->height == profile.height) << diagnostics();
  window = *shown;

  // Folded: the first sentence in its box, the toggle under it.
  const auto folded = settled_details_toggle(display, window.id, profile, toggle_column(), 90s);
  if (!folded) picture("without-toggle");
  ASSERT_TRUE(folded) << "no details toggle shows\n" << diagnostics();
  EXPECT_TRUE(fully_inside_window(*folded));
  EXPECT_GE(minecraft.requests().size(), 1u);

  // The dot, in the header's band at the top right, is red and not green. The
  // server's answer comes on its own: on a loaded machine it may follow the
  // session's error.
  const Area header{profile.width / 2, 60, profile.width / 2, 240};
  wait_for([&] { return find_colour(display, window.id, header, kUnreachableRed, 12).count >= kDotPixels; }, 30s);
  EXPECT_GE(find_colour(display, window.id, header, kUnreachableRed, 12).count, kDotPixels);
  EXPECT_EQ(find_colour(display, window.id, header, kConnectedGreen, 12).count, 0u);
  picture("folded");

  // Unfolded: the toggle, now "Masquer les détails" under the details, still
  // shows whole.
  const auto unfolded = unfold_details(display, window.id, profile, toggle_column(), *folded);
  ASSERT_TRUE(unfolded) << "the toggle left the window once the details showed";
  EXPECT_TRUE(fully_inside_window(*unfolded));
  EXPECT_GT(unfolded->y, folded->y) << "the details did not unfold";
  picture("unfolded");

  // The settings drawer over the header (its title area over the capsule).
  // A click while the page is busy can be lost on a loaded machine: tried
  // again until the drawer shows.
  Pointer pointer(display, window.id);
  const Area right_half{profile.width / 2, 0, profile.width / 2, profile.height};
  const auto closed = capture(display, window.id, right_half);
  for (int attempt = 0; attempt < 3; ++attempt) {
    pointer.click(profile.gear_x, profile.gear_y);
    std::this_thread::sleep_for(2s);
    wait_until_still(display, window.id, right_half);
    if (changed_share(closed, capture(display, window.id, right_half)) > 0.2) break;
  }
  picture("drawer");

  request_close(display, window.id);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
  pid = -1;
}

}  // namespace
