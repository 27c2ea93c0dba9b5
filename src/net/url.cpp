#include "net/url.hpp"

#include <curl/curl.h>

#include <utility>

#include <fmt/format.h>

namespace quorvane::net {

struct BaseUrl::Handle {
  CURLU* url = nullptr;
  ~Handle() { curl_url_cleanup(url); }
};

namespace {

struct OwnedUrl {
  CURLU* url = nullptr;
  ~OwnedUrl() { curl_url_cleanup(url); }
  CURLU* release() { return std::exchange(url, nullptr); }
};

std::string part_of(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string copy = text;
  curl_free(text);
  return copy;
}

}  // namespace

std::expected<BaseUrl, std::string> parse_base_url(std::string_view text) {
  OwnedUrl parsed{curl_url()};
  if (parsed.url == nullptr) return std::unexpected(std::string("out of memory"));
  const std::string input(text);
  if (CURLUcode rc = curl_url_set(parsed.url, CURLUPART_URL, input.c_str(), 0); rc != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }
  const std::string scheme = part_of(parsed.url, CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") {
    return std::unexpected(fmt::format("Schema d'URL non pris en charge: '{}' (http ou https attendu).", scheme));
  }
  auto handle = std::make_shared<BaseUrl::Handle>();
  handle->url = parsed.release();
  return BaseUrl(std::move(handle));
}

std::expected<std::string, std::string> resolve_url_reference(const BaseUrl& base, std::string_view reference) {
  // Each resolution works on its own copy: the base is shared.
  OwnedUrl resolved{curl_url_dup(base.handle()->url)};
  if (resolved.url == nullptr) return std::unexpected(std::string("out of memory"));
  const std::string input(reference);
  if (CURLUcode rc = curl_url_set(resolved.url, CURLUPART_URL, input.c_str(), CURLU_URLENCODE); rc != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }
  std::string serialised = part_of(resolved.url, CURLUPART_URL);
  if (serialised.empty()) return std::unexpected(std::string("URL vide apres resolution"));
  return serialised;
}

}  // namespace quorvane::net
