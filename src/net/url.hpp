#pragma once
// Absolute http(s) URLs and references resolved against them, for documents
// that name their files relative to a base (the server's modpack manifest).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::net {

// A parsed absolute URL whose scheme is http or https.
class BaseUrl {
 public:
  struct Handle;
  explicit BaseUrl(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}
  const std::shared_ptr<const Handle>& handle() const { return handle_; }

 private:
  std::shared_ptr<const Handle> handle_;
};

// Parses `text` as it is. Fails with the parser's own text, or a French
// sentence naming a scheme other than http and https.
std::expected<BaseUrl, std::string> parse_base_url(std::string_view text);

// `reference` resolved against `base` by the relative-reference rules (a base
// without a final "/" loses its last segment), serialised; characters that
// cannot stand in a URL are percent-encoded. Fails with the parser's text.
std::expected<std::string, std::string> resolve_url_reference(const BaseUrl& base, std::string_view reference);

}  // namespace quorvane::net
