#include "net/url.hpp"

#include <charconv>
#include <memory>
#include <utility>

#include <curl/curl.h>

#include <fmt/format.h>

#include "documents/unicode_text.hpp"

namespace quorvane::net {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// One part of the parsed URL, empty when the URL has none.
std::string part_of(CURLU* handle, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string value = text;
  curl_free(text);
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::expected<UrlParts, std::string> parse_absolute_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return std::unexpected(std::string("out of memory"));
  const std::string owned(text);
  if (owned.find('\0') != std::string::npos) return std::unexpected(std::string("Malformed input to a URL function"));
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));

  UrlParts parts;
  parts.scheme = documents::ascii_lowercase(part_of(handle.get(), CURLUPART_SCHEME));
  parts.host = documents::ascii_lowercase(part_of(handle.get(), CURLUPART_HOST));
  const std::string port = part_of(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::from_chars(port.data(), port.data() + port.size(), parts.port);
  parts.path = part_of(handle.get(), CURLUPART_PATH);
  parts.query = part_of(handle.get(), CURLUPART_QUERY);
  return parts;
}

std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(form_decode(pair), std::string{});
    } else {
      pairs.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
    }
  }
  return pairs;
}

struct BaseUrl::Handle {
  CURLU* url = nullptr;
  ~Handle() { curl_url_cleanup(url); }
};

namespace {

constexpr const char* kMalformed = "Malformed input to a URL function";

// A URL as typed or written in a document: leading and trailing C0 controls
// and blanks are dropped, and tabs and newlines go wherever they stand, so a
// value copied with its line break still names the same address.
std::string without_url_blanks(std::string_view text) {
  const auto c0_or_blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && c0_or_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && c0_or_blank(text.back())) text.remove_suffix(1);
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  }
  return kept;
}

// Percent-encodes, with upper-case digits, the bytes a reference may not
// carry as they are: controls, blanks, non-ASCII bytes and the few marks each
// part reserves. The parser would encode them too, but in lower case, and a
// server that compares paths as texts would see another file.
std::string percent_encode_reference(std::string_view reference) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  enum class Part { path, query, fragment } part = Part::path;
  std::string encoded;
  encoded.reserve(reference.size());
  for (const char c : reference) {
    if (c == '#' && part != Part::fragment) {
      part = Part::fragment;
    } else if (c == '?' && part == Part::path) {
      part = Part::query;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      bool escape = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
      if (part == Part::path) escape = escape || c == '`' || c == '{' || c == '}';
      if (part == Part::query) escape = escape || c == '\'';
      if (part == Part::fragment) escape = escape || c == '`';
      if (escape) {
        encoded.push_back('%');
        encoded.push_back(kHex[byte >> 4]);
        encoded.push_back(kHex[byte & 0x0F]);
        continue;
      }
    }
    encoded.push_back(c);
  }
  return encoded;
}

}  // namespace

std::expected<BaseUrl, std::string> parse_base_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlHandleDeleter> parsed(curl_url());
  if (!parsed) return std::unexpected(std::string("out of memory"));
  const std::string input = without_url_blanks(text);
  // A NUL would end the text early for the parser: refuse it as it stands.
  if (input.find('\0') != std::string::npos) return std::unexpected(std::string(kMalformed));
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, input.c_str(), 0); rc != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }
  const std::string scheme = documents::ascii_lowercase(part_of(parsed.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") {
    return std::unexpected(fmt::format("Schema d'URL non pris en charge: '{}' (http ou https attendu).", scheme));
  }
  auto handle = std::make_shared<BaseUrl::Handle>();
  handle->url = parsed.release();
  return BaseUrl(std::move(handle));
}

std::expected<std::string, std::string> resolve_url_reference(const BaseUrl& base, std::string_view reference) {
  // Each resolution works on its own copy: the base is shared.
  std::unique_ptr<CURLU, UrlHandleDeleter> resolved(curl_url_dup(base.handle()->url));
  if (!resolved) return std::unexpected(std::string("out of memory"));
  const std::string input = without_url_blanks(reference);
  if (input.find('\0') != std::string::npos) return std::unexpected(std::string(kMalformed));
  const std::string encoded = percent_encode_reference(input);
  if (CURLUcode rc = curl_url_set(resolved.get(), CURLUPART_URL, encoded.c_str(), 0); rc != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }
  std::string serialised = part_of(resolved.get(), CURLUPART_URL);
  if (serialised.empty()) return std::unexpected(std::string("URL vide apres resolution"));
  return serialised;
}

}  // namespace quorvane::net
