#pragma once
// Reading URLs: the parts of an absolute http(s) address, and the pairs of a
// form-encoded query. Writing a form is form_urlencode in http_client.hpp.

#include <cstdint>
#include <expected>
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

}  // namespace quorvane::net
