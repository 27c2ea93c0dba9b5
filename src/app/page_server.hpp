#pragma once
// Answers the window's requests for the page's own origin from the embedded
// page files alone, and serves skin images through the asset protocol.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/page_files.hpp"

namespace quorvane::app {

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request path of the page origin ("/", "/assets/index-….js", "/some/route"),
// answered with the file it names, "{path}.html", "{path}/index.html" or the
// start page, in that order. HTML files served carry the policy with the script
// hashes in "Content-Security-Policy". A stream that cannot be decompressed is
// answered with status 500.
PageResponse serve(const EmbeddedPageFiles& files, std::string_view content_security_policy,
                   std::string_view path);

// The policy with the page's script hashes added to script-src ("'self'" first
// when it is missing); other directives are kept as written.
std::string policy_with_script_hashes(std::string_view policy, std::span<const std::string_view> script_hashes,
                                      std::span<const std::string_view> inline_hashes);

// The path part of an address of the page origin ("quorvane://localhost/a/b?x"
// → "/a/b"), still percent-encoded.
std::string_view request_path_of(std::string_view uri);

// The bytes of one stored file, or why they cannot be produced.
std::expected<std::string, std::string> decompress_page_file(const EmbeddedPageFile& file);

// The type recognised from the bytes (pictures, HTML documents), else from the
// extension of the path; ".svg" is always typed by its extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// "%xx" sequences turned into bytes; a malformed sequence is kept as written.
std::string percent_decode(std::string_view text);

// The folders whose files (at any depth) the asset protocol may serve.
struct AssetScope {
  std::vector<std::filesystem::path> allowed_roots;
};

// The skins folder of the launcher's data root, as the storage layer finds it.
AssetScope skin_asset_scope(const std::filesystem::path& application_data_dir);

// The largest file the asset protocol serves. Skins weigh a few kilobytes; a
// larger file is no skin, and reading it whole would only cost memory.
inline constexpr std::uint64_t kMaxAssetBytes = 4 * 1024 * 1024;

// One asset-protocol address ("asset://localhost/<percent-encoded absolute path>").
// The path is canonicalised (links and ".." resolved) before the scope check: a
// file outside the scope is refused with 403 and nothing is read. A file larger
// than kMaxAssetBytes is refused with 413 without being read. Safe to call from
// several threads at once.
PageResponse serve_asset(const AssetScope& scope, std::string_view uri);

}  // namespace quorvane::app
