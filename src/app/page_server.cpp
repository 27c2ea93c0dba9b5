/*
 * Turns the address of a page file or of an asset into a complete PageResponse. serve works from
 * the embedded table: it decodes the path, tries several keys, unpacks the brotli stream, picks a
 * type and, for an HTML file, attaches the policy extended with script hashes. serve_asset works
 * from disk: it decodes the address to an absolute path, resolves it, checks it against the
 * allowed roots and reads it under a size limit. Both use the same decoding and typing helpers,
 * keep no state between requests and report failures as plain-text responses with an error status.
 */
#include "app/page_server.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/files.hpp"
#include "storage/layout.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStartPage = "index.html";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a byte from 0x80 up can be.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A dot before the last "/" belongs to a folder name, so "/v1.2/readme" has no extension. The
// result is a view into path and must not outlive it.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Only the kinds a web page needs told apart from plain text.
std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  // The length test has to come first: substr(8, 4) throws on fewer than 8 bytes, and the format
  // name sits in bytes 8 to 11, after the RIFF size field.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  std::string_view text = bytes;
  // A byte order mark and leading white space may precede the markup, so both are skipped before
  // the comparison.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  // 14 is the length of "<!doctype html", the longer of the two prefixes, so a large file is not
  // lower-cased whole.
  const std::string head = ascii_lower(text.substr(0, 14));
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  return std::nullopt;
}

// PNG, JPEG, GIF and WebP have no entry here because content_type_for recognises them by their
// bytes first. An unlisted or missing extension gives the generic binary type.
std::string_view type_from_extension(std::string_view path) {
  const std::string ext = ascii_lower(extension_of(path));
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  return "application/octet-stream";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The tokens are views into text, so the caller has to keep that text alive. Runs of white space,
// also at either end, yield no empty tokens.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

PageResponse status_only(int status, std::string_view text) {
  PageResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.body = std::string(text);
  return response;
}

}  // namespace

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". In "%2F" the digits 2 and 15
// give 2 * 16 + 15 = 47, the "/" character. A "+" stays a plus.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: a "%" in one of the last two places is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit(text[i + 1]);
      const int lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view request_path_of(std::string_view uri) {
  if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const auto slash = uri.find_first_of("/?#");
    uri.remove_prefix(slash == std::string_view::npos ? uri.size() : slash);
  }
  return uri.substr(0, uri.find_first_of("?#"));
}

std::expected<std::string, std::string> decompress_page_file(const EmbeddedPageFile& file) {
  std::string out(file.size, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written. A stream
  // longer than file.size therefore fails to decompress, while a shorter one succeeds and is
  // caught by the length check below.
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(file.compressed.size(),
                                              reinterpret_cast<const std::uint8_t*>(file.compressed.data()),
                                              &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected("the stored stream of " + std::string(file.key) + " does not decompress");
  }
  if (out_size != file.size) {
    return std::unexpected("the stored stream of " + std::string(file.key) + " has the wrong length");
  }
  return out;
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  // An SVG is text and may open with an XML declaration or a comment, so its bytes are not
  // consulted. For other extensions the bytes win over the name: a route such as "/settings"
  // answered with the start page is still typed text/html when the file opens with the doctype.
  if (ascii_lower(extension_of(path)) != "svg") {
    if (auto sniffed = sniff_content_type(bytes)) return std::string(*sniffed);
  }
  return std::string(type_from_extension(path));
}

// Parses the policy into directives, extends the first script-src and writes everything back with
// single spaces. With one hash, "default-src 'self'" becomes "default-src 'self'; script-src
// 'self' 'sha256-…';".
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string_view> script_hashes,
                                      std::span<const std::string_view> inline_hashes) {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    // The last directive needs no ";": find then gives npos and min cuts it to the end of the
    // text. start becomes size + 1 afterwards, which ends the loop.
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    const auto tokens = split_tokens(policy.substr(start, end - start));
    if (!tokens.empty()) {
      Directive d{ascii_lower(tokens.front()), {}};
      for (std::size_t i = 1; i < tokens.size(); ++i) d.sources.emplace_back(tokens[i]);
      directives.push_back(std::move(d));
    }
    start = end + 1;
  }

  auto script = std::ranges::find(directives, std::string("script-src"), &Directive::name);
  if (script == directives.end()) {
    directives.push_back({"script-src", {}});
    // push_back may move the elements, so the iterator is taken anew instead of reusing the old
    // end.
    script = std::prev(directives.end());
  }
  auto& sources = script->sources;
  if (std::ranges::find(sources, std::string("'self'")) == sources.end()) sources.insert(sources.begin(), "'self'");
  for (auto list : {script_hashes, inline_hashes}) {
    for (auto hash : list) {
      // A hash found in both lists, or already written in the policy, is added once.
      if (!hash.empty() && std::ranges::find(sources, hash) == sources.end()) sources.emplace_back(hash);
    }
  }

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += ' ';
    out += d.name;
    for (const auto& s : d.sources) out += ' ' + s;
    out += ';';
  }
  return out;
}

PageResponse serve(const EmbeddedPageFiles& files, std::string_view content_security_policy, std::string_view path) {
  // 1. One trailing "/" goes; 2. percent-decoding; 3. the empty path is the start page.
  if (path.ends_with('/')) path.remove_suffix(1);
  // This string owns the text that requested points into, so it has to live until the content type
  // has been chosen.
  std::string decoded = percent_decode(path);
  std::string_view requested = decoded;
  if (requested.empty()) {
    requested = kStartPage;
  } else if (requested.starts_with('/')) {
    requested.remove_prefix(1);
  }

  // 4. The file itself, then "{path}.html", "{path}/index.html", then the start page.
  const std::string base = "/" + std::string(requested);
  const EmbeddedPageFile* file = nullptr;
  // Keys are compared as whole strings, so ".." in a path is plain text here. For "/some/route"
  // the keys are "/some/route", "/some/route.html", "/some/route/index.html" and "/index.html"; an
  // unknown route thus gets the start page with status 200, not a 404.
  for (const std::string& key : {base, base + ".html", base + "/index.html", "/" + std::string(kStartPage)}) {
    if ((file = find_page_file(files, key)) != nullptr) break;
  }
  if (file == nullptr) return status_only(500, "the page files hold no start page");

  // 5. A fresh buffer per request; nothing is cached.
  auto bytes = decompress_page_file(*file);
  if (!bytes) return status_only(500, bytes.error());

  PageResponse response;
  response.content_type = content_type_for(requested, *bytes);
  // The policy goes with the HTML file served, whatever the requested path
  // made of its type (a missing "/x.svg" still serves the start page).
  if (ascii_lower(file->key).ends_with(".html") && !content_security_policy.empty()) {
    response.headers.emplace_back(
        "Content-Security-Policy",
        policy_with_script_hashes(content_security_policy, files.script_hashes,
                                  inline_script_hashes_of(files, file->key)));
  }
  response.body = std::move(*bytes);
  return response;
}

// The root is stored as the layout gives it; serve_asset resolves it on each request, so links in
// it are followed as they stand at that moment.
AssetScope skin_asset_scope(const fs::path& application_data_dir) {
  return AssetScope{{storage::launcher_paths_under(application_data_dir).skinsDir}};
}

namespace {

// The absolute file path an asset address names: what follows the authority,
// up to a query or fragment, percent-decoded.
std::optional<fs::path> asset_path_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = uri.substr(scheme_end + 3);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rest = rest.substr(slash + 1);
  // The cut comes before decoding, so an encoded "%3F" or "%23" stays part of the file name. With
  // neither character present, min gives npos and the whole rest is kept.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  const std::string decoded = percent_decode(rest);
  // A zero byte would end the name early in system calls that take C strings, so the path opened
  // could differ from the path checked.
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
  fs::path path(decoded);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// Compares whole path components, not characters: "/a/skins/x.png" lies within "/a/skins", but
// "/a/skins2/x.png" does not. The root itself does not count as within. Both paths must already be
// canonical, since ".." and links are not interpreted here.
bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

}  // namespace

PageResponse serve_asset(const AssetScope& scope, std::string_view uri) {
  const auto requested = asset_path_of(uri);
  if (!requested) return status_only(403, "asset path not allowed");

  std::error_code ec;
  // The weak form also accepts a path whose last parts do not exist, so a missing file inside the
  // scope gets as far as the 404 below. From here on the resolved path is used, so the scope check
  // and the read refer to the same name.
  const fs::path canonical = fs::weakly_canonical(*requested, ec);
  if (ec) return status_only(403, "asset path not allowed");
  const bool allowed = std::ranges::any_of(scope.allowed_roots, [&](const fs::path& root) {
    std::error_code root_ec;
    const fs::path canonical_root = fs::weakly_canonical(root, root_ec);
    // A root that cannot be resolved admits nothing, and the remaining roots are still tried.
    return !root_ec && is_within(canonical, canonical_root);
  });
  if (!allowed) return status_only(403, "asset path not allowed");

  // Tested after the scope, so a path outside it gets 403 whether or not it exists. Folders end
  // here as "not found", too.
  if (!fs::is_regular_file(canonical, ec)) return status_only(404, "asset not found");
  auto bytes = platform::read_file_at_most(canonical, kMaxAssetBytes);
  if (!bytes && bytes.error() == std::errc::file_too_large) return status_only(413, "asset too large");
  if (!bytes) return status_only(404, "asset not found");

  PageResponse response;
  // generic_string writes "/" separators on every platform, the only separator extension_of knows.
  response.content_type = content_type_for(canonical.generic_string(), *bytes);
  // Skin images are drawn into canvases (the 3D preview), which needs CORS.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.body = std::move(*bytes);
  return response;
}

}  // namespace quorvane::app
