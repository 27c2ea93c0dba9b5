/*
 * Asks the Adoptium API for the required JRE and settles which SHA-256 its download has to match.
 * fetch_adoptium_release comes first and returns one checked release; its package then goes to
 * resolve_package_checksum, which may make a second request for the checksum_link document. Both
 * requests go through get_whole, and each failure is turned into a Java runtime API error by
 * api_failure. No state is kept between calls.
 */
#include "minecraft/runtime/adoptium.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/runtime/java_log.hpp"
#include "minecraft/runtime/java_validation.hpp"
#include "minecraft/runtime/selection.hpp"
#include "net/http_status.hpp"
#include "result/try.hpp"
#include "settings/settings.hpp"
#include "storage/path_text.hpp"

namespace quorvane::runtime {
namespace {

using minecraft::java_runtime_api_error;

// Limit handed to text_preview when an unusable checksum document is quoted in an error, so that a
// whole web page does not end up in the message.
constexpr std::size_t kChecksumPreviewCharacters = 240;

std::unexpected<MinecraftErrorPayload> api_failure(std::string details) {
  return std::unexpected(java_runtime_api_error(std::move(details)));
}

// Only a 200 answer is read; any other status is reported by itself, however
// its body ends.
std::expected<net::HttpResponse, net::HttpError> get_whole(const net::HttpClient& client, const std::string& url) {
  return net::send_http_request(client, net::get_request(url, {net::launcher_user_agent_header()}),
                                net::WholeAnswerRules{.onlyStatus200 = true, .readRefusedBody = false});
}

// The body of an answer whose head had come failed, not the request.
bool is_body_failure(const net::HttpError& error) { return error.status.has_value(); }

// https everywhere; plain http only while the API is itself a loopback test
// service and the URL stays on loopback too.
bool is_allowed_download_url(std::string_view url, const AdoptiumQuery& query) {
  if (url.starts_with("https://")) return true;
  return url.starts_with("http://") && settings::is_loopback_origin(query.api_origin) &&
         settings::is_loopback_origin(std::string(url));
}

// The text as a quoted literal: \\, \", \t, \r, \n, \0, and \u{hex} for the
// other control characters.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Read as unsigned because char may be signed: a UTF-8 byte such as 0xC3 would then be
    // negative and pass for a control character in the c < 0x20 test.
    const auto c = static_cast<unsigned char>(text[i]);
    // Each case uses continue, which goes on with the next byte of the loop, so the tests after
    // the switch see only bytes without a short escape.
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the second block of control characters.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// A value with any byte outside printable ASCII and tab counts as absent. The result only feeds an
// error message, where it then reads None.
std::optional<std::string> visible_header_text(const net::HttpResponseHead& head, std::string_view name) {
  auto value = head.header(name);
  if (!value) return std::nullopt;
  const bool visible = std::ranges::all_of(*value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
  if (!visible) return std::nullopt;
  return std::string(*value);
}

// Taking the document piece by piece accepts both a bare digest and the usual "digest  file name"
// line. A piece of another length or with other characters is passed over, and the first digest
// found wins.
std::optional<std::string> first_sha256_piece(std::string_view body) {
  for (std::string_view piece : documents::split_unicode_white_space(body)) {
    if (auto digest = normalize_sha256(piece)) return digest;
  }
  return std::nullopt;
}

// The digest the checksum_link document holds.
MinecraftResult<std::string> read_checksum_link(const net::HttpClient& client, const std::string& link,
                                                const documents::AdoptiumPackage& package,
                                                const AdoptiumQuery& query) {
  // Used in messages only: when the link cannot be read, the error still shows what the API itself
  // had given.
  const std::string raw_checksum = optional_text_form(package.checksum);
  // Tested before the request, so a refused link is never contacted. check_chosen_release looks at
  // the package URL but not at this one.
  if (!is_allowed_download_url(link, query)) {
    return api_failure(fmt::format("Le checksum_link Adoptium '{}' doit utiliser https. Package: '{}'.", link,
                                   package.name));
  }
  auto response = get_whole(client, link);
  // A failure after the status line arrived means the server did answer, so it is worded as a
  // reading error; what remains for the next test is a failure of the request itself.
  if (!response && is_body_failure(response.error())) {
    return api_failure(fmt::format("Impossible de lire le checksum_link Adoptium '{}': {}. Package: '{}'.", link,
                                   response.error().message, package.name));
  }
  if (!response) {
    return api_failure(
        fmt::format("Erreur reseau pendant la lecture du checksum_link Adoptium '{}': {}. Package: '{}'. API "
                    "checksum: '{}'.",
                    link, response.error().message, package.name, raw_checksum));
  }
  if (response->head.status != 200) {
    return api_failure(fmt::format(
        "Le checksum_link Adoptium '{}' a retourne le statut HTTP {}. Package: '{}'. API checksum: '{}'.", link,
        net::http_status_text(response->head.status), package.name, raw_checksum));
  }
  const std::optional<std::string> content_type = visible_header_text(response->head, "Content-Type");
  const std::string body = storage::lossy_utf8(response->body);
  if (auto digest = first_sha256_piece(body)) return std::move(*digest);
  return api_failure(fmt::format(
      "Le checksum_link Adoptium '{}' ne contient pas de SHA-256 exploitable. Package: '{}'. Content-Type: {}. "
      "Contenu: '{}'.",
      link, package.name, optional_text_form(content_type), text_preview(body, kChecksumPreviewCharacters)));
}

// The package name and the version later name a file and a folder, so they must not contain a
// separator or be "..". A refused name is quoted with escapes, since it may hold control
// characters that would garble the message or the log.
MinecraftResult<void> check_chosen_release(const documents::AdoptiumReleaseAsset& release,
                                           const AdoptiumQuery& query) {
  const documents::AdoptiumPackage& package = release.binary.package;
  if (!is_plain_file_name(package.name)) {
    return api_failure(
        fmt::format("Le nom de package Adoptium {} n'est pas un nom de fichier simple.", debug_quoted(package.name)));
  }
  if (!is_plain_file_name(release.version.semver)) {
    return api_failure(fmt::format("La version Adoptium {} n'est pas un nom de dossier simple.",
                                   debug_quoted(release.version.semver)));
  }
  if (!is_allowed_download_url(package.link, query)) {
    return api_failure(fmt::format("L'URL du package Adoptium '{}' doit utiliser https. Package: '{}'.", package.link,
                                   package.name));
  }
  return {};
}

}  // namespace

std::string_view checksum_source_text(ChecksumSource source) {
  return source == ChecksumSource::checksum_link ? "checksum_link" : "api_metadata";
}

// Only the origin and the operating system come from the query; the architecture, image type and
// vendor are fixed.
std::string adoptium_release_url(const AdoptiumQuery& query) {
  return fmt::format("{}/v3/assets/latest/{}/hotspot?os={}&architecture=x64&image_type=jre&vendor=eclipse",
                     query.api_origin, kRequiredJavaMajorVersion, query.host.adoptium_os);
}

// The length is counted in bytes, which is enough because the loop refuses anything but ASCII
// digits and letters a to f. Lower-casing gives each digest one spelling, so digests from
// different sources can be compared with ==.
std::optional<std::string> normalize_sha256(std::string_view text) {
  std::string_view trimmed = documents::trim_unicode_white_space(text);
  if (trimmed.size() != 64) return std::nullopt;
  std::string digest(trimmed);
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    // Runs after the lower-casing of the same character, so upper-case A to F need no range of
    // their own here.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return digest;
}

MinecraftResult<documents::AdoptiumReleaseAsset> fetch_adoptium_release(const net::HttpClient& client,
                                                                        const AdoptiumQuery& query) {
  auto response = get_whole(client, adoptium_release_url(query));
  // Same wording as for a body that does not parse: in both cases the API answered but its JSON
  // could not be used.
  if (!response && is_body_failure(response.error())) {
    return api_failure(fmt::format("Impossible de lire la reponse JSON Adoptium: {}", response.error().message));
  }
  if (!response) return api_failure(fmt::format("Erreur reseau Adoptium: {}", response.error().message));
  if (response->head.status != 200) {
    return api_failure(fmt::format("L'API Adoptium a retourne le statut HTTP {}.",
                                   net::http_status_text(response->head.status)));
  }
  auto releases = json::read_json_record<std::vector<documents::AdoptiumReleaseAsset>>(response->body, true);
  if (!releases) {
    return api_failure(fmt::format("Impossible de lire la reponse JSON Adoptium: {}", releases.error().display()));
  }
  // The URL already asks for this major version, but the answer is not relied on: records of
  // another version are skipped, and a list without a match is an error.
  auto chosen = std::ranges::find(*releases, kRequiredJavaMajorVersion,
                                  [](const documents::AdoptiumReleaseAsset& r) { return r.version.major; });
  if (chosen == releases->end()) {
    return api_failure(fmt::format("Aucune release Temurin JRE {} {} n'a ete retournee par l'API.",
                                   kRequiredJavaMajorVersion, query.host.display_name));
  }
  // Only the chosen record is checked. If it fails, the whole fetch fails; later records with the
  // same major version are not tried.
  TRY(check_chosen_release(*chosen, query));
  return std::move(*chosen);
}

// A digest from checksum_link wins, the API's is used when the package has no link, and neither is
// an error. A link that is present but cannot be read fails the call even when the API gave a
// valid digest; there is no fallback.
MinecraftResult<ResolvedJavaPackage> resolve_package_checksum(const net::HttpClient& client,
                                                              const documents::AdoptiumPackage& package,
                                                              const AdoptiumQuery& query) {
  std::optional<std::string> api_checksum;
  if (package.checksum) {
    // A malformed API value is logged and dropped instead of ending the call, because the link may
    // still supply a digest.
    api_checksum = normalize_sha256(*package.checksum);
    if (!api_checksum) log_java_line(fmt::format("Ignoring invalid Adoptium API checksum for package {}", package.name));
  }

  std::optional<std::string> link_checksum;
  if (package.checksum_link) {
    TRY_ASSIGN(read, read_checksum_link(client, *package.checksum_link, package, query));
    link_checksum = std::move(read);
  }

  // Both digests are kept beside the chosen one, so a caller can see where they differed. The
  // source starts as api_metadata, which is why only the link branch below changes it.
  ResolvedJavaPackage resolved{
      .packageSize = package.size,
      .packageName = package.name,
      .packageUrl = package.link,
      .checksum = {},
      .apiChecksum = api_checksum,
      .checksumLink = package.checksum_link,
      .checksumLinkChecksum = link_checksum,
      .checksumSource = ChecksumSource::api_metadata,
  };
  if (link_checksum) {
    // Both values went through normalize_sha256, so a difference here is a real one and not a
    // matter of letter case or spaces.
    if (api_checksum && *api_checksum != *link_checksum) {
      log_java_line(fmt::format("Adoptium API checksum mismatch for {}. API={}, checksum_link={}. Using checksum_link.",
                                package.name, *api_checksum, *link_checksum));
    }
    resolved.checksum = *link_checksum;
    resolved.checksumSource = ChecksumSource::checksum_link;
  } else if (api_checksum) {
    resolved.checksum = *api_checksum;
  } else {
    // Reached only without a checksum_link, since a link gives either a digest or an early error.
    // The API value was then missing or malformed, and the message shows which: None or
    // Some("...").
    return api_failure(fmt::format(
        "Aucun SHA-256 exploitable n'a ete retourne pour le package Java '{}'. checksum='{}', checksum_link='{}'.",
        package.name, optional_text_form(package.checksum), optional_text_form(package.checksum_link)));
  }
  return resolved;
}

// Keeps a missing value apart from an empty one: None against Some("").
std::string optional_text_form(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", debug_quoted(*text)) : std::string("None");
}

// The characters Windows forbids are refused on every host, so a name is judged the same
// everywhere. "17.0.10+7" passes; "a:b" and "../x" do not. Bytes from 0x80 up pass, so accented
// names are accepted.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::ranges::none_of(name, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
  });
}

}  // namespace quorvane::runtime
