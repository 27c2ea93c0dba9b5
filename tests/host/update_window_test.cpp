// The launcher program offered a release it cannot install, driven with the
// pointer: the content server offers a newer release whose signature is not
// one, the player presses "Mettre à jour le launcher", and the refusal shows
// under the button in the error tone while the button offers the installation
// again. A picture of the window goes to build/page-artefacts/.
//
// The layout follows the screen: the 1920 × 1080 screen of the suite gives the
// short layout; run on a taller screen, the test checks the full-size one.

#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"
#include "host/launcher_screen.hpp"
#include "storage/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
using quorvane::fakes::FakeHttpServer;
using quorvane::fakes::FakeResponse;
using quorvane::storage::testing::read_bytes;
using quorvane::storage::testing::ScopedEnv;
using quorvane::storage::testing::TempFolder;

// Where the main button (its centre and its box) and the status line under it
// (room for two lines of text) lie in each window profile.
struct Layout {
  int button_x, button_y;
  Area button;
  Area status;
};
constexpr Layout kShort{398, 516, {174, 489, 449, 54}, {174, 560, 486, 64}};
constexpr Layout kFull{449, 633, {190, 601, 519, 64}, {190, 682, 486, 64}};

// A well-formed minisign public key (its key bytes sign nothing): the updater
// gets as far as the release's signature.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkKUldRQkFnTUVCUVlIQ0NBaElpTWtKU1luS0NrcUt5d3RMaTh3TVRJek5EVTJOemc1T2pzOFBUNC8K";

// Share of the region drawn in the status line's error red (#f87171, text
// and border, anti-aliased over the dark background); the offer's amber and
// the loading grey have far less red over green.
double error_red_share(const std::vector<unsigned long>& pixels) {
  if (pixels.empty()) return 0.0;
  std::size_t red = 0;
  for (unsigned long p : pixels) {
    const int r = static_cast<int>((p >> 16) & 0xff);
    const int g = static_cast<int>((p >> 8) & 0xff);
    if (r > 120 && r - g > 60) ++red;
  }
  return static_cast<double>(red) / static_cast<double>(pixels.size());
}

// A line of error text in the status region, against none before.
constexpr double kErrorTextShare = 0.01;
// What may differ in the button between two looks at the same label.
constexpr double kSameButtonShare = 0.005;

TEST(UpdateWindow, AFailedInstallationShowsItsTextUnderTheMainButton) {
  Display* display = open_test_display();
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  const Profile profile = profile_for(display);
  const Layout layout = profile.name == "1080" ? kShort : kFull;

  FakeHttpServer content;
  content.script("GET", "/quorvane/launcher/latest.json",
                 {FakeResponse::json(R"({"version":"1.2.1","notes":"Corrections","pub_date":"2026-12-01",)"
                                     R"("platforms":{"linux-x86_64":{"url":")" +
                                     content.url("/quorvane-1.2.1") + R"(","signature":"c2ln"}}})")});
  ScopedEnv env{"QUORVANE_CONTENT_ORIGIN", content.origin()};
  env.set("QUORVANE_UPDATER_PUBKEY", std::string(kPublicKey));
  TempFolder folder;
  const auto diagnostics = [&] { return read_bytes(folder / "stderr.txt"); };

  const pid_t pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);
  const auto window = wait_for_size(display, "Quorvane", profile.width, profile.height);
  ASSERT_TRUE(window && window->width == profile.width) << diagnostics();
  for (auto end = std::chrono::steady_clock::now() + 30s;
       content.requests_to("/quorvane/launcher/latest.json").empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(content.requests_to("/quorvane/launcher/latest.json").size(), 1u) << diagnostics();
  wait_until_still(display, window->id, {0, layout.button.y, profile.width, profile.height - layout.button.y});
  const auto offered_button = capture(display, window->id, layout.button);
  const auto offered_status = capture(display, window->id, layout.status);
  ASSERT_LT(error_red_share(offered_status), kErrorTextShare / 10) << "the offer is drawn in the error tone";

  Pointer pointer(display, window->id);
  pointer.click(layout.button_x, layout.button_y);
  pointer.move(profile.rest_x, profile.rest_y);
  wait_for_change(display, window->id, layout.status, offered_status, kErrorTextShare);
  wait_until_still(display, window->id, layout.status);
  EXPECT_TRUE(save_png(display, window->id, profile.width, profile.height,
                       fs::path(QUORVANE_BUILD_DIR) / "page-artefacts" /
                           ("update-failure-" + std::to_string(profile.width) + "x" +
                            std::to_string(profile.height) + ".png")));

  EXPECT_GT(error_red_share(capture(display, window->id, layout.status)), kErrorTextShare)
      << "no error text under the button";
  EXPECT_LT(changed_share(offered_button, capture(display, window->id, layout.button)), kSameButtonShare)
      << "the button does not offer the installation again";
  // Refused on its signature, before anything was downloaded.
  EXPECT_TRUE(content.requests_to("/quorvane-1.2.1").empty());

  request_close(display, window->id);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0) << diagnostics();
  XCloseDisplay(display);
}

}  // namespace
