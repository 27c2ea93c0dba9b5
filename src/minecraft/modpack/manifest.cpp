/*
 * Turns the content server's modpack manifest into the list of files to place under `mods`. A
 * fetch builds the URL from the settings, downloads the body, parses it and hands the document to
 * the resolution. That checks it against the instance, parses the base URL once, and passes the
 * entries whose path starts with "mods/" through the digest, path and duplicate checks. The first
 * error ends the whole resolution, so a caller gets a complete manifest or none: one bad entry is
 * enough to refuse the document.
 */
#include "minecraft/modpack/manifest.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "net/http_status.hpp"
#include "net/url.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

using documents::RemoteModpackFile;
using documents::RemoteModpackManifest;

MinecraftErrorPayload invalid(std::string_view message, OptionalText details = std::nullopt) {
  return modpack_manifest_invalid_error(message, std::move(details));
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The manifest's body, whole: the status is judged first, so a refused answer
// is reported by its status whatever its body does.
MinecraftResult<std::string> download_manifest_body(const net::HttpClient& client, const std::string& url) {
  const net::HttpRequest request = net::get_request(url, {net::launcher_user_agent_header()});
  auto answer = net::send_http_request(client, request,
                                       net::WholeAnswerRules{.onlyStatus200 = true, .readRefusedBody = false});
  // An error that carries a status means the server did answer and the body then failed; without
  // one, no answer was had at all. The two are told apart by their message.
  if (!answer && answer.error().status) {
    return std::unexpected(modpack_manifest_download_error(
        url, fmt::format("Impossible de lire le contenu du manifest: {}", answer.error().message)));
  }
  if (!answer) {
    return std::unexpected(
        modpack_manifest_download_error(url, fmt::format("Erreur reseau: {}", answer.error().message)));
  }
  // A refused answer can arrive as a value too, with its body left unread, so the status is tested
  // before the body is handed on as a manifest.
  if (answer->head.status != 200) {
    return std::unexpected(modpack_manifest_download_error(
        url, fmt::format("Le CDN a retourne le statut HTTP {}.", net::http_status_text(answer->head.status))));
  }
  return std::move(answer->body);
}

// One kept file: digest, path, duplicate, URL, target.
MinecraftResult<ResolvedModpackFile> resolve_file(const RemoteModpackFile& file, const net::BaseUrl& base,
                                                  const fs::path& mods_dir, std::set<std::string>& seen_keys) {
  // The digest comes before the path, so an entry with both faults is reported for its hash.
  TRY(validate_modpack_file_entry(file));
  TRY_ASSIGN(components, validate_mod_path(file.path));
  // Built from the components, not the raw text, so differences of separator are gone before the
  // duplicate check: "mods/a\.//b.jar" and "mods/a/b.jar" both give "mods/a/b.jar".
  std::string relative_path = normalize_relative_path(components);
  // The manifest serves every player, so two paths that differ only in letter
  // case are one file too many on any system, whatever this one's rule.
  if (!seen_keys.insert(documents::ascii_lowercase(relative_path)).second) {
    return std::unexpected(invalid("Le manifest du modpack contient des chemins de mods dupliques.",
                                   fmt::format("Chemin duplique: '{}'.", file.path)));
  }
  // For http and https a '\' of the path stands for '/'.
  std::string reference = file.path;
  std::ranges::replace(reference, '\\', '/');
  // The reference is the path as the document writes it, "mods/" included, and not the normalised
  // form used for the local file.
  TRY_ASSIGN(url, net::resolve_url_reference(base, reference), [&](const std::string& error) {
    return invalid("Impossible de resoudre une URL de fichier du modpack a partir du baseUrl.",
                   fmt::format("path='{}': {}", file.path, error));
  });
  // `mods_dir` stands for the leading "mods/", so the components are appended without it:
  // "mods/a/b.jar" goes to `mods_dir`/a/b.jar.
  fs::path target = mods_dir;
  for (const std::string& component : components) target /= component;
  return ResolvedModpackFile{std::move(relative_path), std::move(target), std::move(url), file.sha256, file.size};
}

}  // namespace

// The path constant brings its own leading '/', so an origin that ended in one would give a double
// slash.
std::string modpack_manifest_url(const settings::Settings& settings) {
  return settings.content_origin + std::string(kModpackManifestPath);
}

MinecraftResult<void> validate_modpack_manifest(const RemoteModpackManifest& document,
                                                const storage::InstanceConfig& instance) {
  if (storage::is_blank(document.packName)) {
    return std::unexpected(invalid("Le manifest du modpack ne contient pas de packName exploitable."));
  }
  if (storage::is_blank(document.packVersion)) {
    return std::unexpected(invalid("Le manifest du modpack ne contient pas de packVersion exploitable."));
  }
  if (storage::is_blank(document.baseUrl)) {
    return std::unexpected(invalid("Le manifest du modpack ne contient pas de baseUrl exploitable."));
  }
  // White space around a version is ignored, but the rest must match exactly: "1.20.1 " equals
  // "1.20.1", while "1.20" does not.
  auto same = [](std::string_view a, std::string_view b) {
    return documents::trim_unicode_white_space(a) == documents::trim_unicode_white_space(b);
  };
  if (!same(document.minecraftVersion, instance.minecraftVersion) ||
      !same(document.forgeVersion, instance.forgeVersion)) {
    return std::unexpected(invalid(
        "Le manifest du modpack n'est pas compatible avec l'instance principale configuree.",
        fmt::format("Manifest: minecraftVersion='{}', forgeVersion='{}'. Instance: minecraftVersion='{}', "
                    "forgeVersion='{}'.",
                    document.minecraftVersion, document.forgeVersion, instance.minecraftVersion,
                    instance.forgeVersion)));
  }
  return {};
}

MinecraftResult<void> validate_modpack_file_entry(const RemoteModpackFile& file) {
  // The size test is needed beside `all_of`, which is true for an empty string. Upper-case digits
  // pass and are kept as they are, so whoever compares the digest must allow for either case.
  if (file.sha256.size() != 64 || !std::ranges::all_of(file.sha256, is_hex_digit)) {
    return std::unexpected(invalid("Le manifest du modpack contient un hash SHA-256 invalide.",
                                   fmt::format("path='{}', sha256='{}'.", file.path, file.sha256)));
  }
  return {};
}

MinecraftResult<std::vector<std::string>> validate_mod_path(std::string_view path) {
  // Cuts off the length of "mods/" without looking at those characters; the resolution has already
  // tested the prefix. The `min` keeps `substr` from throwing on a shorter text: "mod" leaves an
  // empty remainder and so ends in the empty-path error.
  const std::string_view remainder = path.substr(std::min(path.size(), kModsPrefix.size()));
  if (storage::is_blank(remainder)) {
    return std::unexpected(invalid("Le manifest du modpack contient un chemin de mod vide.",
                                   fmt::format("path='{}'.", path)));
  }
  auto refused = [&] {
    return std::unexpected(
        invalid("Le manifest du modpack contient un chemin de mod invalide.", fmt::format("path='{}'.", path)));
  };
  // Refused on every system, so that one manifest gets one answer everywhere: "mods/C:x.jar" for
  // its drive, "mods//x.jar" for its leading separator. Doubled separators further on are merely
  // skipped. The blank test above guarantees that `remainder[0]` exists.
  const bool drive_prefix = remainder.size() >= 2 && documents::is_ascii_letter(remainder[0]) && remainder[1] == ':';
  // Control characters make names that cannot be shown, typed or, on some
  // systems, created at all.
  if (drive_prefix || is_separator(remainder[0]) || has_control_character(remainder)) return refused();

  std::vector<std::string> components;
  bool first = true;
  std::size_t start = 0;
  // `start` moves past the separator before any `continue`, so each turn advances. For "a/b" it
  // goes 0, 2, 4 and stops; for "a/" the turn at 2 equals the size and yields an empty component,
  // which is skipped.
  while (start <= remainder.size()) {
    std::size_t end = start;
    while (end < remainder.size() && !is_separator(remainder[end])) ++end;
    const std::string_view component = remainder.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (component == "..") return refused();
    // A "." is dropped inside a path but refused at its head: "mods/a/./b.jar" gives a and b.jar,
    // "mods/./b.jar" is an error.
    if (component == ".") {
      if (first) return refused();
      continue;
    }
    first = false;
    components.emplace_back(component);
  }
  // Never empty: the remainder starts with something other than a separator, so its first
  // component was either kept or refused.
  return components;
}

MinecraftResult<ResolvedModpackManifest> resolve_modpack_manifest(RemoteModpackManifest document,
                                                                  std::string manifest_url, const fs::path& mods_dir,
                                                                  const storage::InstanceConfig& instance,
                                                                  const platform::HostPlatform& host) {
  // Comes before the files, so a manifest made for another Minecraft version is reported as such
  // and not by its first bad path.
  TRY(validate_modpack_manifest(document, instance));
  TRY_ASSIGN(base, net::parse_base_url(document.baseUrl),
             [](std::string error) {
               return invalid("Le baseUrl du manifest du modpack est invalide.", std::move(error));
             });

  ResolvedModpackManifest resolved;
  std::set<std::string> seen_keys;
  for (const RemoteModpackFile& file : document.files) {
    // Configuration and other files of the document are not ours to place.
    if (!file.path.starts_with(kModsPrefix)) continue;
    TRY_ASSIGN(kept, resolve_file(file, base, mods_dir, seen_keys));
    // Must precede the move of `kept` below. The key follows the host's case rule, while
    // `seen_keys` lowers ASCII letters on every host; as that test is the stricter one, each kept
    // file adds a key of its own.
    resolved.officialKeys.insert(modpack_key(kept.relativePath, host));
    resolved.files.push_back(std::move(kept));
  }
  // The document was taken by value and its files are done with, so its strings can be moved out.
  resolved.manifestUrl = std::move(manifest_url);
  resolved.manifestVersion = document.manifestVersion;
  resolved.packName = std::move(document.packName);
  resolved.packVersion = std::move(document.packVersion);
  resolved.channel = std::move(document.channel);
  resolved.minecraftVersion = std::move(document.minecraftVersion);
  resolved.forgeVersion = std::move(document.forgeVersion);
  resolved.baseUrl = std::move(document.baseUrl);
  return resolved;
}

MinecraftResult<ResolvedModpackManifest> fetch_remote_modpack_manifest(const Services& services,
                                                                       const net::HttpClient& client,
                                                                       const storage::LauncherPaths& paths,
                                                                       const storage::InstanceConfig& instance) {
  std::string url = modpack_manifest_url(services.settings);
  TRY_ASSIGN(body, download_manifest_body(client, url));
  TRY_ASSIGN(document, json::read_json_record<RemoteModpackManifest>(std::string_view(body), true),
             [&](auto&& error) { return modpack_manifest_parse_error(url, error.display()); });
  // `url` is given away only here, because the parse error above still quotes it.
  return resolve_modpack_manifest(std::move(document), std::move(url), paths.modsDir, instance, services.host);
}

}  // namespace quorvane::minecraft
