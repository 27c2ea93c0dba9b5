// The URL rules that every request, and every redirect target, follows.
#include "net/http_client_impl.hpp"

#include <fmt/format.h>

#include "settings/settings.hpp"

namespace quorvane::net::detail {

// Parses the URL with libcurl, then accepts https to either kind of host but plain http only to a
// loopback one; anything else comes back as InvalidRequest. The flags in the result later steer
// configure's proxy and redirect options.
std::expected<CheckedUrl, HttpError> check_url(const std::string& url) {
  auto invalid = [&](std::string message) { return std::unexpected(HttpError{HttpErrorKind::InvalidRequest, std::move(message)}); };
  CURLU* handle = curl_url();
  if (handle == nullptr) return invalid("memoire insuffisante pour analyser l'URL");
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(handle);
    return invalid(fmt::format("URL invalide '{}': {}", url, curl_url_strerror(rc)));
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(handle, CURLUPART_HOST, &host, 0);
  // Copied before curl_free releases the originals; a part libcurl did not supply is still null
  // and becomes empty text.
  std::string scheme_text = scheme != nullptr ? scheme : "";
  std::string host_text = host != nullptr ? host : "";
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(handle);

  CheckedUrl checked;
  checked.loopbackHost = !host_text.empty() && settings::is_loopback_origin("http://" + host_text);
  if (scheme_text == "https") return checked;
  if (scheme_text != "http") {
    return invalid(fmt::format("schema d'URL non pris en charge (http ou https seulement): '{}'", url));
  }
  if (!checked.loopbackHost) {
    return invalid(fmt::format("http non chiffre refuse pour un hote distant, https est requis: '{}'", url));
  }
  checked.loopbackHttp = true;
  return checked;
}

}  // namespace quorvane::net::detail
