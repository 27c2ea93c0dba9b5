// The sign-in window's flow over a stand-in host: the redirect's answer, the
// address check, cancellation, a second sign-in, and windows that go away.

#include "auth/login_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "auth_test_support.hpp"
#include "fake_application.hpp"

namespace quorvane::auth {
namespace {

using namespace testing;
using platform::PopupNavigation;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Checks the two URL functions with tables, then plays whole sign-ins through a fake window host.
// start_microsoft_oauth blocks until it has an answer, so start() runs it on another thread while
// the test thread acts as page and user. The order matters: wait for the window first, then
// navigate or close it, then read the future, because acting with no open window throws. The
// redirect address below is the base of the URLs that end a sign-in.
const std::string kRedirect = "https://login.live.com/oauth20_desktop.srf";

TEST(OAuthRedirect, AnswersTheCodeElseTheErrorOfTheRedirect) {
  // The answer has three states: nullopt for a page that is not the redirect, a value for a code,
  // and an unexpected for an error.
  struct Case {
    std::string url;
    std::optional<OAuthAnswer> answer;
  };
  // The redirect is recognised by a plain, case-sensitive prefix, so "extra" after it still
  // matches and an upper-case host does not. A code wins over an error wherever it stands, even
  // when empty. The fragment is cut off before the query is looked for, so "#x?code=abc" holds no
  // code. Values are form-decoded: "a%2Bb+c" becomes "a+b c". error_description is preferred to
  // error.
  const Case cases[] = {
      {kRedirect + "?code=abc&state=x", OAuthAnswer("abc")},
      {kRedirect + "?error=e&code=abc", OAuthAnswer("abc")},
      {kRedirect + "?code=", OAuthAnswer("")},
      {kRedirect + "?code=a%2Bb+c#frag", OAuthAnswer("a+b c")},
      {kRedirect + "?error=access_denied&error_description=The+user+cancelled",
       OAuthAnswer(std::unexpected("The user cancelled"))},
      {kRedirect + "?error=access_denied", OAuthAnswer(std::unexpected("access_denied"))},
      {kRedirect, OAuthAnswer(std::unexpected(std::string(kNoCodeText)))},
      {kRedirect + "#code=abc", OAuthAnswer(std::unexpected(std::string(kNoCodeText)))},
      {kRedirect + "#x?code=abc", OAuthAnswer(std::unexpected(std::string(kNoCodeText)))},
      {kRedirect + "extra?code=z", OAuthAnswer("z")},
      {"https://login.live.com/oauth20_authorize.srf?code=abc", std::nullopt},
      {"https://LOGIN.live.com/oauth20_desktop.srf?code=abc", std::nullopt},
      {"https://login.live.com/oauth20_desktop.sr", std::nullopt},
      {"http://127.0.0.1:1/oauth20_desktop.srf?code=abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(oauth_redirect_answer(c.url), c.answer) << c.url;
}

TEST(OAuthUrl, OnlyTheLoginOriginOfTheSettingsIsShown) {
  settings::Settings public_login;
  public_login.microsoft_login_origin = "https://login.live.com";
  settings::Settings test_login;
  test_login.microsoft_login_origin = "http://127.0.0.1:8123";
  struct Case {
    const settings::Settings* settings;
    std::string url;
    bool accepted;
  };
  // Scheme, host and port must all match the configured origin. "LOGIN.LIVE.COM:443" passes
  // because host case is ignored and 443 is the default port of https; 8443, plain http and a
  // longer host name fail. With a loopback origin configured, the public one is refused too.
  const Case cases[] = {
      {&public_login, "https://login.live.com/oauth20_authorize.srf?client_id=x", true},
      {&public_login, "https://LOGIN.LIVE.COM:443/oauth20_authorize.srf", true},
      {&public_login, "http://login.live.com/oauth20_authorize.srf", false},
      {&public_login, "https://login.live.com.evil.example/oauth20_authorize.srf", false},
      {&public_login, "https://login.live.com:8443/", false},
      {&public_login, "file:///etc/passwd", false},
      {&test_login, "http://127.0.0.1:8123/oauth20_authorize.srf", true},
      {&test_login, "http://127.0.0.1:9999/oauth20_authorize.srf", false},
      {&test_login, "https://login.live.com/oauth20_authorize.srf", false},
  };
  for (const Case& c : cases) {
    auto checked = check_oauth_url(c.url, *c.settings);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.url;
    if (!checked) {
      EXPECT_THAT(checked.error(), StartsWith("URL OAuth Microsoft invalide: ")) << c.url;
    }
  }
  // Text that does not parse as a URL gets the same opening as a wrong origin.
  EXPECT_THAT(check_oauth_url("not a url", public_login).error(), StartsWith("URL OAuth Microsoft invalide: "));
}

class LoginWindowTest : public NoTokenLeakTest {
 protected:
  // Members are initialised before this body runs, so app already exists although it is declared
  // after services.
  LoginWindowTest() {
    services.settings.microsoft_login_origin = "https://login.live.com";
    services.application = app;
  }
  // std::launch::async is required: a deferred call would not start until get(), and
  // wait_for_window would wait forever. The lambda uses the fixture, which is sound because the
  // destructor of a future from std::async waits for its task.
  std::future<std::expected<std::string, std::string>> start() {
    return std::async(std::launch::async, [this] {
      return start_microsoft_oauth(services, "https://login.live.com/oauth20_authorize.srf?client_id=c");
    });
  }
  // Consumes the future, so it can be called once per sign-in.
  std::expected<std::string, std::string> answer_of(std::future<std::expected<std::string, std::string>>& pending) {
    EXPECT_EQ(pending.wait_for(10s), std::future_status::ready);
    return shown(pending.get());
  }

  Services services;
  std::shared_ptr<FakeApplication> app = std::make_shared<FakeApplication>();
};

TEST_F(LoginWindowTest, OpensTheWindowAndAnswersTheCodeOfTheRedirectWhichIsNeverLoaded) {
  auto pending = start();
  // Opening happens on the other thread, so the options can only be read after this wait.
  const auto window = app->wait_for_window();
  EXPECT_EQ(window->options.label, "auth");
  EXPECT_EQ(window->options.url, "https://login.live.com/oauth20_authorize.srf?client_id=c");
  EXPECT_EQ(window->options.title, "Connexion Microsoft");
  EXPECT_EQ(window->options.width, 500);
  EXPECT_EQ(window->options.height, 650);
  EXPECT_TRUE(window->options.resizable);
  EXPECT_TRUE(window->options.centred);

  EXPECT_EQ(app->navigate("https://login.live.com/oauth20_authorize.srf?client_id=c"), PopupNavigation::Allow);
  EXPECT_EQ(app->navigate("https://login.live.com/ppsecure/post.srf"), PopupNavigation::Allow);
  // The code is taken from the address itself; refusing the navigation keeps the redirect page
  // from loading.
  EXPECT_EQ(app->navigate(kRedirect + "?code=" + std::string(kAuthorizationCode)),
            PopupNavigation::RefuseAndClose);
  auto answer = pending.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, kAuthorizationCode);
  EXPECT_EQ(app->open_count(), 0u);
}

TEST_F(LoginWindowTest, ASecondRedirectIsRefusedAndSendsNothing) {
  auto [sender, receiver] = concurrency::Channel<OAuthAnswer>::open();
  // Drives the attempt directly, without a host, to send it events in an order the fake window
  // would not allow after closing.
  OAuthAttempt attempt(std::move(sender));
  EXPECT_EQ(attempt.handle_oauth_navigation(kRedirect + "?error=e"), PopupNavigation::RefuseAndClose);
  // The second redirect gets Refuse, not RefuseAndClose, since the first one has already asked for
  // the close.
  EXPECT_EQ(attempt.handle_oauth_navigation(kRedirect + "?code=late"), PopupNavigation::Refuse);
  attempt.handle_oauth_window_destroyed();
  EXPECT_EQ(receiver.receive_for(0ms).message, OAuthAnswer(std::unexpected("e")));
  // Neither the late code nor the destroyed event may add a second message; a wait of 0 ms just
  // polls.
  EXPECT_FALSE(receiver.receive_for(0ms).message);
}

TEST_F(LoginWindowTest, ARedirectWithoutCodeAnswersItsErrorAndClosesTheWindow) {
  auto pending = start();
  app->wait_for_window();
  // Decodes to "L'utilisateur a refusé": %27 is the apostrophe, + a space, and %C3%A9 the two
  // UTF-8 bytes of é.
  EXPECT_EQ(app->navigate(kRedirect + "?error=access_denied&error_description=L%27utilisateur+a+refus%C3%A9"),
            PopupNavigation::RefuseAndClose);
  EXPECT_EQ(answer_of(pending).error(), "L'utilisateur a refusé");
  EXPECT_EQ(app->open_count(), 0u);
}

TEST_F(LoginWindowTest, ClosingTheWindowCancelsTheSignIn) {
  auto pending = start();
  app->wait_for_window();
  app->user_closes();
  EXPECT_EQ(answer_of(pending).error(), "Connexion Microsoft annulée.");
}

TEST_F(LoginWindowTest, ASecondSignInCancelsTheFirstAndKeepsOneWindow) {
  auto first = start();
  // Without this wait the two threads could open their windows in either order, and the first
  // sign-in might cancel the second.
  app->wait_for_window(1);
  auto second = start();
  app->wait_for_window(2);
  // Both windows use the label "auth", so opening the second makes the host destroy the first, and
  // that event cancels the first sign-in.
  EXPECT_EQ(answer_of(first).error(), "Connexion Microsoft annulée.");
  // The first attempt's end closes nothing of the second one.
  EXPECT_EQ(app->open_count(), 1u);
  EXPECT_EQ(app->navigate(kRedirect + "?code=second"), PopupNavigation::RefuseAndClose);
  EXPECT_EQ(answer_of(second).value(), "second");
  EXPECT_EQ(app->opened_total(), 2u);
}

TEST_F(LoginWindowTest, AWindowThatGoesAwayWithoutAnEventAnswersAllTheSame) {
  auto pending = start();
  app->wait_for_window();
  // The handlers are released without on_destroyed being called, so the sign-in has to end without
  // that event, and its text differs from a cancellation.
  app->drop_silently();
  EXPECT_EQ(answer_of(pending).error(), "La popup Microsoft s'est fermée sans réponse.");
}

TEST_F(LoginWindowTest, NoWindowIsOpenedForABadAddressAndAHostFailureIsNamed) {
  // Called on the test thread, since these failures return without waiting for a window event.
  EXPECT_THAT(shown(start_microsoft_oauth(services, "https://evil.example/oauth20_authorize.srf")).error(),
              StartsWith("URL OAuth Microsoft invalide: "));
  // The address is checked before the host is asked for a window.
  EXPECT_EQ(app->opened_total(), 0u);

  app->refuse_with = "pas d'écran";
  EXPECT_EQ(shown(start_microsoft_oauth(services, "https://login.live.com/oauth20_authorize.srf")).error(),
            "Impossible d'ouvrir la popup Microsoft: pas d'écran");

  // Having no host at all is reported with the same opening as a host that refuses.
  services.application = nullptr;
  EXPECT_THAT(shown(start_microsoft_oauth(services, "https://login.live.com/oauth20_authorize.srf")).error(),
              StartsWith("Impossible d'ouvrir la popup Microsoft: "));
}

}  // namespace
}  // namespace quorvane::auth
