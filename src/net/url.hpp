#pragma once
// Reading URLs: the parts of an absolute http(s) address, the pairs of a
// form-encoded query, and references resolved against a base (documents that
// name their files relative to one, like the server's modpack manifest).
// Writing a form is form_urlencode in http_client.hpp.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::net {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 hosts keep their brackets
  std::uint16_t port = 0;  // the scheme's default when the address names none
  std::string path;
  std::string query;  // without the '?', empty when there is none
};

// Parses an absolute URL. The failure is the URL parser's own text.
std::expected<UrlParts, std::string> parse_absolute_url(std::string_view text);

// The pairs of an application/x-www-form-urlencoded text, in order: '+' is a
// blank, %XX sequences are decoded (an incomplete one is kept as it is), a
// pair without '=' has an empty value, empty pairs are skipped.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view text);

// A parsed absolute URL whose scheme is http or https.
class BaseUrl {
 public:
  struct Handle;
  explicit BaseUrl(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}
  const std::shared_ptr<const Handle>& handle() const { return handle_; }

 private:
  std::shared_ptr<const Handle> handle_;
};

// Parses `text` once leading and trailing controls and blanks, and every tab
// and newline, are dropped. Fails with the parser's own text, or a French
// sentence naming a scheme other than http and https.
std::expected<BaseUrl, std::string> parse_base_url(std::string_view text);

// `reference` resolved against `base` by the relative-reference rules (a base
// without a final "/" loses its last segment), serialised; blanks are dropped
// as for the base, and characters that cannot stand in a URL are
// percent-encoded in upper case. Fails with the parser's text.
std::expected<std::string, std::string> resolve_url_reference(const BaseUrl& base, std::string_view reference);

}  // namespace quorvane::net
