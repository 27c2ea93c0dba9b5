#pragma once
// The Temurin JRE 17 release of the Adoptium API, and the SHA-256 its package
// must match. Nothing is kept between installs: every install asks again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "documents/remote.hpp"
#include "errors/minecraft_error.hpp"
#include "net/http_client.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::runtime {

using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

enum class ChecksumSource { api_metadata, checksum_link };

// "api_metadata" or "checksum_link".
std::string_view checksum_source_text(ChecksumSource source);

// The package an install downloads, with where its digest came from.
struct ResolvedJavaPackage {
  std::optional<std::uint64_t> packageSize;
  std::string packageName;
  std::string packageUrl;
  std::string checksum;  // 64 lower-case hexadecimal digits
  std::optional<std::string> apiChecksum;
  std::optional<std::string> checksumLink;
  std::optional<std::string> checksumLinkChecksum;
  ChecksumSource checksumSource = ChecksumSource::api_metadata;
  friend bool operator==(const ResolvedJavaPackage&, const ResolvedJavaPackage&) = default;
};

// Where the query goes and which build it asks for.
struct AdoptiumQuery {
  std::string api_origin;  // scheme and host, no trailing slash
  platform::HostPlatform host;
};

// The latest-release URL for the host's operating system.
std::string adoptium_release_url(const AdoptiumQuery& query);

// Trimmed, lower-cased, and exactly 64 hexadecimal digits; none otherwise.
std::optional<std::string> normalize_sha256(std::string_view text);

// One GET on the API; the first record whose major version is 17. Its package
// name and version must be plain names (they name a file and a folder), and
// its package URL must be https (plain http only to a loopback host, and only
// while the API itself is a loopback origin).
MinecraftResult<documents::AdoptiumReleaseAsset> fetch_adoptium_release(const net::HttpClient& client,
                                                                        const AdoptiumQuery& query);

// The digest the download must match: the checksum_link's when the package
// has one (the API's value never overrides it), else the API's.
MinecraftResult<ResolvedJavaPackage> resolve_package_checksum(const net::HttpClient& client,
                                                              const documents::AdoptiumPackage& package,
                                                              const AdoptiumQuery& query);

// A text as an optional value reads in messages: None, or Some("...") with
// backslashes, quotes and control characters escaped.
std::string optional_text_form(const std::optional<std::string>& text);

// Whether a name can be a single file or folder name on every system the
// launcher runs on.
bool is_plain_file_name(std::string_view name);

}  // namespace quorvane::runtime
