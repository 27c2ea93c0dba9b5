#pragma once
// The Microsoft sign-in window: the page builds the authorization address, the
// launcher shows it in a small window of its own, watches every navigation of
// that window, and answers with the code of the redirect to the desktop
// redirect page, which is never loaded.

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "concurrency/channel.hpp"
#include "platform/application_handle.hpp"
#include "services/services.hpp"

namespace quorvane::auth {

inline constexpr std::string_view kLoginWindowLabel = "auth";
inline constexpr std::string_view kLoginWindowTitle = "Connexion Microsoft";
inline constexpr int kLoginWindowWidth = 500;
inline constexpr int kLoginWindowHeight = 650;

inline constexpr std::string_view kLoginCancelledText = "Connexion Microsoft annulée.";
inline constexpr std::string_view kNoCodeText = "Microsoft n'a retourné aucun code OAuth.";
inline constexpr std::string_view kClosedWithoutAnswerText = "La popup Microsoft s'est fermée sans réponse.";

// The code, or the French error text, of one attempt.
using OAuthAnswer = std::expected<std::string, std::string>;

// Accepts an authorization address only on the login origin of the settings:
// https, or plain http when that origin is a loopback one (tests). Error:
// "URL OAuth Microsoft invalide: {}".
std::expected<void, std::string> check_oauth_url(std::string_view auth_url, const settings::Settings& settings);

// The answer carried by a navigation to the desktop redirect page (any address
// that begins with it, byte for byte): the query's first `code`, else its
// `error_description`, else its `error`, else kNoCodeText. None for any other
// address.
std::optional<OAuthAnswer> oauth_redirect_answer(std::string_view url);

// One sign-in attempt, shared by the two event handlers of its window: the
// first of them to answer is the only one that sends.
class OAuthAttempt {
 public:
  explicit OAuthAttempt(concurrency::Channel<OAuthAnswer>::Sender answers) : answers_(std::move(answers)) {}

  // Lets every navigation through except the redirect, which is refused and
  // answers (once); the window is then closed.
  platform::PopupNavigation handle_oauth_navigation(std::string_view url);
  // A window destroyed before any answer cancels the attempt.
  void handle_oauth_window_destroyed();

 private:
  bool take_the_answer() { return !answered_.exchange(true); }
  std::atomic<bool> answered_{false};
  concurrency::Channel<OAuthAnswer>::Sender answers_;
};

// The command: checks the address, opens the window `auth` (which replaces,
// and so cancels, an older one) and waits for the attempt's answer.
std::expected<std::string, std::string> start_microsoft_oauth(const Services& services, std::string auth_url);

}  // namespace quorvane::auth
