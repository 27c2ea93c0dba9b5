// Addresses from outside: any text read as an absolute URL, as a form query,
// as a navigation of the sign-in window, as an authorization address to show,
// and as a loopback origin. Nothing crashes, and the checks that guard the
// player hold: an address accepted for the sign-in window is on the login
// origin, and a text taken for a loopback origin names a loopback host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "auth/login_window.hpp"
#include "auth/microsoft.hpp"
#include "net/url.hpp"
#include "settings/settings.hpp"

namespace {

using namespace quorvane;

void require(bool condition) {
  if (!condition) std::abort();
}

bool lower_case(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

bool loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

void check_origin_checks(const std::string& text) {
  auto parts = net::parse_absolute_url(text);
  if (parts) require(lower_case(parts->scheme) && lower_case(parts->host));
  // Whatever else the text holds, the host a URL parser finds in it is the
  // one the loopback check judged.
  if (settings::is_loopback_origin(text) && parts) require(loopback_host(parts->host));
  for (const char* origin : {"https://login.live.com", "http://127.0.0.1:8123"}) {
    settings::Settings settings;
    settings.microsoft_login_origin = origin;
    if (auth::check_oauth_url(text, settings)) {
      auto login = net::parse_absolute_url(origin);
      require(parts.has_value() && login.has_value());
      require(parts->scheme == login->scheme && parts->host == login->host && parts->port == login->port);
    }
  }
}

void check_redirect(std::string_view query) {
  const std::string url = std::string(auth::kMicrosoftDesktopRedirectUrl) + std::string(query);
  require(auth::oauth_redirect_answer(url).has_value());
  if (!query.starts_with(auth::kMicrosoftDesktopRedirectUrl)) require(!auth::oauth_redirect_answer(query));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_origin_checks(text);
  (void)net::parse_form_pairs(text);
  check_redirect(text);
  return 0;
}
