#include "auth/login_window.hpp"

#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "auth/microsoft.hpp"
#include "net/url.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

std::unexpected<std::string> invalid_url(std::string_view reason) {
  return std::unexpected(fmt::format("URL OAuth Microsoft invalide: {}", reason));
}

std::string open_failure(std::string_view reason) {
  return fmt::format("Impossible d'ouvrir la popup Microsoft: {}", reason);
}

OAuthAnswer wait_for_answer(concurrency::Channel<OAuthAnswer>::Receiver& answers) {
  while (true) {
    auto received = answers.receive_for(std::chrono::minutes(10));
    if (received.message) return std::move(*received.message);
    if (received.closed) return std::unexpected(std::string(kClosedWithoutAnswerText));
  }
}

}  // namespace

std::expected<void, std::string> check_oauth_url(std::string_view auth_url, const settings::Settings& settings) {
  auto url = net::parse_absolute_url(auth_url);
  if (!url) return invalid_url(url.error());
  auto login = net::parse_absolute_url(settings.microsoft_login_origin);
  // Only the login page of the settings may be shown: the window trusts what
  // it loads with the player's Microsoft password.
  const bool secure_or_test =
      url->scheme == "https" || (url->scheme == "http" && settings::is_loopback_origin(settings.microsoft_login_origin));
  if (!login || !secure_or_test || url->scheme != login->scheme || url->host != login->host ||
      url->port != login->port) {
    return invalid_url(fmt::format("l'adresse doit être une page de {}", settings.microsoft_login_origin));
  }
  return {};
}

std::optional<OAuthAnswer> oauth_redirect_answer(std::string_view url) {
  if (!url.starts_with(kMicrosoftDesktopRedirectUrl)) return std::nullopt;
  // The query lies between the first '?' and the fragment.
  const std::string_view before_fragment = url.substr(0, url.find('#'));
  std::string_view query;
  if (const std::size_t mark = before_fragment.find('?'); mark != std::string_view::npos) {
    query = before_fragment.substr(mark + 1);
  }
  const auto pairs = net::parse_form_pairs(query);
  for (std::string_view key : {"code", "error_description", "error"}) {
    for (const auto& [name, value] : pairs) {
      if (name != key) continue;
      if (key == "code") return OAuthAnswer(value);
      return OAuthAnswer(std::unexpected(value));
    }
  }
  return OAuthAnswer(std::unexpected(std::string(kNoCodeText)));
}

platform::PopupNavigation OAuthAttempt::handle_oauth_navigation(std::string_view url) {
  auto answer = oauth_redirect_answer(url);
  if (!answer) return platform::PopupNavigation::Allow;
  if (!take_the_answer()) return platform::PopupNavigation::Refuse;
  (void)answers_.send(std::move(*answer));
  return platform::PopupNavigation::RefuseAndClose;
}

void OAuthAttempt::handle_oauth_window_destroyed() {
  if (take_the_answer()) (void)answers_.send(std::unexpected(std::string(kLoginCancelledText)));
}

std::expected<std::string, std::string> start_microsoft_oauth(const Services& services, std::string auth_url) {
  TRY(check_oauth_url(auth_url, services.settings));
  if (!services.application) {
    return std::unexpected(open_failure("aucune fenêtre n'est disponible (lancement sans interface)"));
  }

  auto [sender, answers] = concurrency::Channel<OAuthAnswer>::open();
  // The window's handlers own the attempt: once the window and its handlers
  // are gone, the channel closes.
  auto attempt = std::make_shared<OAuthAttempt>(std::move(sender));
  platform::PopupWindowEvents events{
      [attempt](std::string_view url) { return attempt->handle_oauth_navigation(url); },
      [attempt] { attempt->handle_oauth_window_destroyed(); },
  };
  attempt.reset();

  platform::PopupWindowOptions options{std::string(kLoginWindowLabel), std::move(auth_url),
                                       std::string(kLoginWindowTitle), kLoginWindowWidth, kLoginWindowHeight,
                                       true, true};
  // Opening under the label `auth` destroys an older sign-in window first,
  // which answers its own attempt as cancelled.
  TRY_ASSIGN(window, services.application->open_popup_window(std::move(options), std::move(events)), open_failure);

  // The handle closes this attempt's own window (if the answer did not) when
  // it goes out of scope, never a newer one.
  const std::unique_ptr<platform::PopupWindow> own_window = std::move(window);
  return wait_for_answer(answers);
}

}  // namespace quorvane::auth
