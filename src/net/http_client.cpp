/*
 * Puts together request values and looks up headers; nothing here sends anything. The JSON and
 * form helpers append their Content-Type after the caller's headers and do not replace one already
 * there.
 */
#include "net/http_client.hpp"

#include "documents/unicode_text.hpp"

namespace quorvane::net {

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    // The view points into the header's own string, so the headers must outlive it and stay
    // unmodified while it is used.
    if (documents::equals_ignoring_ascii_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

HttpHeader launcher_user_agent_header() { return HttpHeader{"User-Agent", std::string(kLauncherUserAgent)}; }

HttpRequest get_request(std::string url, HttpHeaders headers) {
  return HttpRequest{"GET", std::move(url), std::move(headers), std::nullopt, {}};
}

HttpRequest json_post_request(std::string url, std::string json, HttpHeaders headers) {
  headers.push_back({"Content-Type", "application/json"});
  return HttpRequest{"POST", std::move(url), std::move(headers), std::move(json), {}};
}

HttpRequest form_post_request(std::string url, const std::vector<std::pair<std::string, std::string>>& fields,
                              HttpHeaders headers) {
  headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  return HttpRequest{"POST", std::move(url), std::move(headers), form_urlencode(fields), {}};
}

HttpRequest multipart_post_request(std::string url, std::vector<MultipartPart> parts, HttpHeaders headers) {
  // No Content-Type is added, because it has to name the boundary, which is not chosen yet.
  return HttpRequest{"POST", std::move(url), std::move(headers), std::nullopt, std::move(parts)};
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  // application/x-www-form-urlencoded: unreserved bytes stay, blanks become
  // '+', everything else is %XX.
  auto encode = [](std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // Unsigned matters: a negative char would make c >> 4 a negative index into kHex. The UTF-8
    // bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '*') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    // Testing out is enough to spot the first pair, since even an empty name and value leave "="
    // behind.
    if (!out.empty()) out.push_back('&');
    encode(out, name);
    out.push_back('=');
    encode(out, value);
  }
  return out;
}

}  // namespace quorvane::net
