// The Microsoft sign-in window for real, under a virtual display: the launcher
// host with its main window, the popup handle the commands get, and a login
// page served by a fake on 127.0.0.1 that sends the window to the desktop
// redirect address by a server redirect or by script, or never does.

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/launcher_window.hpp"
#include "app/popup_windows.hpp"
#include "auth/login_window.hpp"
#include "fakes/fake_http_server.hpp"
#include "host/event_loop.hpp"
#include "platform/data_folders.hpp"
#include "platform/main_thread.hpp"
#include "support/scratch.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using platform::PopupNavigation;
using quorvane::testing::ScopedEnv;
using quorvane::testing::TempFolder;
using namespace std::chrono_literals;
using Answer = std::expected<std::string, std::string>;

const std::string kRedirect = "https://login.live.com/oauth20_desktop.srf";

FakeResponse page(const std::string& script) {
  return FakeResponse::ok("<!doctype html><title>Connexion</title><p>Microsoft</p><script>" + script + "</script>",
                          "text/html; charset=utf-8");
}

// The popup handle the commands get, with every navigation decision noted.
class RecordingApplication final : public platform::ApplicationHandle {
 public:
  explicit RecordingApplication(std::shared_ptr<PopupWindows> inner) : inner_(std::move(inner)) {}

  std::expected<std::unique_ptr<platform::PopupWindow>, std::string> open_popup_window(
      platform::PopupWindowOptions options, platform::PopupWindowEvents events) override {
    events.on_navigation = [this, decide = std::move(events.on_navigation)](std::string_view url) {
      const auto decision = decide(url);
      std::lock_guard lock(mutex_);
      decisions_.emplace_back(std::string(url), decision);
      return decision;
    };
    return inner_->open_popup_window(std::move(options), std::move(events));
  }

  std::vector<std::pair<std::string, PopupNavigation>> decisions() {
    std::lock_guard lock(mutex_);
    return decisions_;
  }

 private:
  std::shared_ptr<PopupWindows> inner_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, PopupNavigation>> decisions_;
};

// Runs `work` on the main thread and waits for its result.
template <class F>
auto on_main(F work) {
  std::promise<decltype(work())> done;
  auto result = done.get_future();
  platform::post_to_main_thread([&] { done.set_value(work()); });
  return result.get();
}

class SignInWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_app_context(embedded_page_files(), settings::load_settings(), platform::application_data_dir());
    ASSERT_TRUE(built) << built.error();
    context = std::move(*built);
    services.settings.microsoft_login_origin = login.origin();
    services.application = recording;
  }

  // The launcher host with its main window; closing it destroys the popups,
  // as the program wires it.
  void open_launcher() {
    auto built = build_launcher_host(
        context,
        [](const CallerIdentity&, std::string_view, std::string_view, ReplyCallback reply) {
          reply({false, "\"not in this test\""});
        },
        [this](std::string_view label) {
          if (on_loaded) on_loaded(std::string(label));
        });
    ASSERT_TRUE(built) << built.error();
    launcher.emplace(std::move(*built));
    popups->attach(launcher->host.get());
    ASSERT_TRUE(open_main_window(*launcher, context, [popups = popups] { popups->destroy_all(); }));
  }

  std::future<Answer> sign_in() {
    return std::async(std::launch::async, [this] {
      return auth::start_microsoft_oauth(services, login.url("/oauth20_authorize.srf?client_id=c"));
    });
  }

  // Serves the windows until `done` holds (checked on the main thread), then
  // closes the main window; answers whether the event loop then ended by
  // itself within a minute.
  bool run_until(std::function<bool()> done) {
    struct Poll {
      std::function<bool()> done;
      platform::GtkHost* host;
      bool finished = false;
    };
    Poll poll{std::move(done), launcher->host.get()};
    const guint poller = g_timeout_add(20, [](gpointer data) -> gboolean {
      auto* p = static_cast<Poll*>(data);
      if (!p->done()) return G_SOURCE_CONTINUE;
      p->finished = true;
      (void)p->host->close("main");
      return G_SOURCE_REMOVE;
    }, &poll);
    const bool closed = quorvane::testing::run_until_closed(*launcher->host, std::chrono::seconds(60));
    // A sign-in still waiting after a failure must not hold the test up.
    popups->destroy_all();
    if (!poll.finished) g_source_remove(poller);
    return closed;
  }

  static bool ready(std::future<Answer>& answer) { return answer.wait_for(0s) == std::future_status::ready; }

  bool decided(const std::string& url, PopupNavigation decision) {
    for (const auto& [seen, made] : recording->decisions()) {
      if (seen == url && made == decision) return true;
    }
    return false;
  }

  TempFolder data;
  ScopedEnv appdata{"APPDATA", data.path().string()};
  ScopedEnv temp{"TEMP", (data.path() / "tmp").string()};
  FakeHttpServer login;
  ApplicationContext context;
  std::shared_ptr<PopupWindows> popups = std::make_shared<PopupWindows>();
  std::shared_ptr<RecordingApplication> recording = std::make_shared<RecordingApplication>(popups);
  Services services;
  std::optional<LauncherHost> launcher;
  std::function<void(std::string)> on_loaded;
};

TEST_F(SignInWindowTest, AServerRedirectToTheDesktopAddressAnswersItsCodeAndIsNeverLoaded) {
  login.script("GET", "/oauth20_authorize.srf", {FakeResponse::redirect(kRedirect + "?code=from-302&state=s")});
  open_launcher();
  auto answer = sign_in();
  std::size_t open_after = 99;
  ASSERT_TRUE(run_until([&] {
    if (!ready(answer)) return false;
    open_after = popups->open_count();
    return true;
  }));
  EXPECT_EQ(answer.get(), Answer("from-302"));
  EXPECT_EQ(open_after, 0u) << "the window is gone once it has answered";
  EXPECT_EQ(login.requests_to("/oauth20_authorize.srf").size(), 1u);
  EXPECT_TRUE(decided(login.url("/oauth20_authorize.srf?client_id=c"), PopupNavigation::Allow));
  // Refused before it could load: the view never goes to the redirect address.
  EXPECT_TRUE(decided(kRedirect + "?code=from-302&state=s", PopupNavigation::RefuseAndClose));
}

TEST_F(SignInWindowTest, AScriptNavigationIsCaughtTooAndThePageHasNoWayToTheCore) {
  // The page reports what it can see of the launcher's bridge through the code.
  login.script("GET", "/oauth20_authorize.srf",
               {page("const seen = [typeof window.__QUORVANE__, typeof window.webkit?.messageHandlers?.quorvane]"
                     ".join('-');"
                     "setTimeout(() => { location.href = '" + kRedirect + "?code=' + seen; }, 50);")});
  open_launcher();
  auto answer = sign_in();
  ASSERT_TRUE(run_until([&] { return ready(answer); }));
  EXPECT_EQ(answer.get(), Answer("undefined-undefined"));
  EXPECT_TRUE(decided(kRedirect + "?code=undefined-undefined", PopupNavigation::RefuseAndClose));
}

TEST_F(SignInWindowTest, ARedirectWithoutCodeAnswersItsErrorDescription) {
  login.script("GET", "/oauth20_authorize.srf",
               {page("location.href = '" + kRedirect +
                     "?error=access_denied&error_description=Le+joueur+a+refus%C3%A9';")});
  open_launcher();
  auto answer = sign_in();
  ASSERT_TRUE(run_until([&] { return ready(answer); }));
  EXPECT_EQ(answer.get(), Answer(std::unexpected("Le joueur a refusé")));
}

TEST_F(SignInWindowTest, ClosingTheWindowCancelsTheSignIn) {
  login.script("GET", "/oauth20_authorize.srf", {page("")});
  open_launcher();
  on_loaded = [&](const std::string& label) {
    if (label == "auth") (void)launcher->host->close("auth");  // as the window's close button does
  };
  auto answer = sign_in();
  ASSERT_TRUE(run_until([&] { return ready(answer); }));
  EXPECT_EQ(answer.get(), Answer(std::unexpected("Connexion Microsoft annulée.")));
}

TEST_F(SignInWindowTest, ASecondSignInCancelsTheFirstAndKeepsOneWindow) {
  login.script("GET", "/oauth20_authorize.srf", {page("")});
  open_launcher();
  std::future<Answer> first = sign_in();
  std::future<Answer> second;
  int auth_loads = 0;
  std::size_t open_with_second = 99;
  on_loaded = [&](const std::string& label) {
    if (label != "auth") return;
    if (++auth_loads == 1) {
      second = sign_in();
    } else {
      open_with_second = popups->open_count();
      (void)launcher->host->close("auth");
    }
  };
  ASSERT_TRUE(run_until([&] { return second.valid() && ready(first) && ready(second); }));
  EXPECT_EQ(first.get(), Answer(std::unexpected("Connexion Microsoft annulée.")));
  EXPECT_EQ(second.get(), Answer(std::unexpected("Connexion Microsoft annulée.")));
  EXPECT_EQ(open_with_second, 1u);
  EXPECT_EQ(login.requests_to("/oauth20_authorize.srf").size(), 2u);
}

TEST_F(SignInWindowTest, ClosingTheMainWindowClosesTheSignInWindowAndEndsTheEventLoop) {
  login.script("GET", "/oauth20_authorize.srf", {page("")});
  open_launcher();
  on_loaded = [&](const std::string& label) {
    if (label == "auth") (void)launcher->host->close("main");
  };
  auto answer = sign_in();
  bool answered_before_the_loop_ended = false;
  // Nothing closes the main window but the page load above.
  ASSERT_TRUE(run_until([] { return false; })) << "the sign-in window kept the event loop alive";
  answered_before_the_loop_ended = answer.wait_for(5s) == std::future_status::ready;
  ASSERT_TRUE(answered_before_the_loop_ended);
  EXPECT_EQ(answer.get(), Answer(std::unexpected("Connexion Microsoft annulée.")));
  EXPECT_EQ(popups->open_count(), 0u);
}

// A handle closes its own window only: an older attempt ending late never
// touches the newer window under the same label, and closing twice is nothing.
TEST_F(SignInWindowTest, AHandleClosesItsOwnWindowOnceAndNeverANewerOne) {
  login.script("GET", "/oauth20_authorize.srf", {page("")});
  open_launcher();
  int first_destroyed = 0;
  int second_destroyed = 0;
  auto open = [&](int& destroyed) {
    platform::PopupWindowOptions options{"auth", login.url("/oauth20_authorize.srf"), "Connexion Microsoft", 500, 650};
    return popups->open_popup_window(std::move(options),
                                     {[](std::string_view) { return PopupNavigation::Allow; }, [&] { ++destroyed; }});
  };
  std::size_t open_after_first_closes = 99;
  std::size_t open_after_second_closes = 99;
  auto steps = std::async(std::launch::async, [&] {
    auto first = open(first_destroyed);
    auto second = open(second_destroyed);  // replaces the first
    if (!first || !second) return false;
    (*first)->close();
    (*first)->close();
    open_after_first_closes = on_main([&] { return popups->open_count(); });
    (*second)->close();
    (*second)->close();
    second->reset();
    open_after_second_closes = on_main([&] { return popups->open_count(); });
    return true;
  });
  ASSERT_TRUE(run_until([&] { return steps.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(steps.get());
  EXPECT_EQ(first_destroyed, 1);
  EXPECT_EQ(second_destroyed, 1);
  EXPECT_EQ(open_after_first_closes, 1u);
  EXPECT_EQ(open_after_second_closes, 0u);
}

}  // namespace
}  // namespace quorvane::app
