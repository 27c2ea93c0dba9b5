/*
 * Fetches a Forge installer jar and hands back its path only once its SHA-1 equals the one
 * published beside it. The jar is written to disk first, then the checksum is read from the same
 * URL with a suffix, and the two digests are compared. Because the unproven file already sits
 * under its final name during that check, a failure of the proof also leads to an attempt to
 * remove it. One HTTP client serves both requests.
 */
#include "minecraft/forge/installer_acquisition.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "documents/unicode_text.hpp"
#include "download/download_failure.hpp"
#include "download/download_retry.hpp"
#include "download/file_digest.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::forge {
namespace {

namespace fs = std::filesystem;
using minecraft::forge_installer_checksum_error;

// Upper-case letters are refused, so text must be lower-cased before it is tested here.
bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

MinecraftResult<void> download_installer(const std::string& url, const fs::path& installer,
                                         const net::HttpClient& client) {
  download::DownloadRequest request;
  request.url = url;
  request.destination = installer;
  request.requireZipSignature = true;
  // No size is published: the bound stops an endless body.
  request.sizeLimit = kForgeInstallerMaxBytes;
  request.client = client;
  // The kind of failure is reduced to a group that selects the error to report, while the
  // diagnostics keep the detail of what happened.
  TRY(download::download_file_with_retry(request), [&](const download::DownloadError& error) {
    return download::forge_installer_download_failure_error(download::download_failure_group(error.kind), url,
                                                            installer, download::download_diagnostics(error));
  });
  return {};
}

// The companion's body, read once. The status is judged from the head, before
// any body byte: a refused request is reported by its status whatever it sends.
MinecraftResult<std::string> read_sha1_companion(const net::HttpClient& client, const std::string& sha1_url,
                                                 const fs::path& installer) {
  // Network, status and read failures all end as a checksum error on the installer: without the
  // companion the jar cannot be proven, whatever the cause.
  const auto failure = [&](std::string details) {
    return std::unexpected(forge_installer_checksum_error(installer, std::move(details)));
  };
  auto answer = net::send_http_request(
      client, net::get_request(sha1_url, {net::launcher_user_agent_header()}),
      net::WholeAnswerRules{.maxBodyBytes = kSha1CompanionMaxBytes, .onlyStatus200 = true, .readRefusedBody = false});
  // An error that carries a status means the server had answered before the failure, so the
  // message speaks of reading the checksum; without a status, the next branch speaks of fetching
  // it.
  if (!answer && answer.error().status) {
    return failure(
        fmt::format("Impossible de lire le checksum SHA-1 Forge depuis '{}': {}", sha1_url, answer.error().message));
  }
  if (!answer) {
    return failure(fmt::format("Impossible de recuperer le checksum SHA-1 Forge depuis '{}': {}", sha1_url,
                               answer.error().message));
  }
  // A refused status can come back as an ordinary answer rather than an error, so it must be
  // tested before the body is used as a checksum.
  if (answer->head.status != 200) {
    return failure(fmt::format("Impossible de recuperer le checksum SHA-1 Forge depuis '{}': statut HTTP {}.",
                               sha1_url, net::http_status_text(answer->head.status)));
  }
  // Bytes that are not valid UTF-8 do not fail the call; a word they damage is simply not
  // recognised as a checksum by the parser.
  return storage::lossy_utf8(answer->body);
}

// Reads the ".sha1" companion and holds the downloaded file against it.
MinecraftResult<void> prove_installer(const net::HttpClient& client, const std::string& url,
                                      const fs::path& installer) {
  const std::string sha1_url = fmt::format("{}.sha1", url);
  TRY_ASSIGN(body, read_sha1_companion(client, sha1_url, installer));
  std::optional<std::string> sha1 = parse_forge_installer_sha1(body);
  if (!sha1) {
    return std::unexpected(forge_installer_checksum_error(
        installer, fmt::format("Le checksum SHA-1 Forge recu depuis '{}' est invalide.", sha1_url)));
  }
  return verify_forge_installer_sha1(installer, *sha1);
}

// A file that could not be proven is no more trustworthy than one that failed
// its proof: it never stays under the name the run looks for.
MinecraftErrorPayload discard_unproven(const fs::path& installer, MinecraftErrorPayload error) {
  std::error_code removal;
  fs::remove(installer, removal);  // already gone after a mismatch
  // Removing a file that does not exist sets no error code, so after a mismatch that already
  // deleted the jar the original error passes through unchanged. Only a real removal failure is
  // appended to its details.
  if (removal) {
    error.details = fmt::format("{} Impossible de supprimer le fichier telecharge non verifie '{}': {}",
                                error.details.value_or(""), storage::display_path(installer),
                                storage::io_error_text(removal));
  }
  return error;
}

}  // namespace

// For 1.20.1 and 47.2.0 the origin is followed by
// /net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. A slash is always
// inserted after the origin, so one that already ends with a slash gives a double slash.
std::string forge_installer_url(std::string_view maven_origin, std::string_view minecraft_version,
                                std::string_view forge_version) {
  return fmt::format("{}/net/minecraftforge/forge/{}-{}/forge-{}-{}-installer.jar", maven_origin, minecraft_version,
                     forge_version, minecraft_version, forge_version);
}

// The name depends only on the two versions, so a repeated fetch of the same pair targets the same
// file.
fs::path forge_installer_path(std::string_view minecraft_version, std::string_view forge_version,
                              const documents::DirectoryLayout& layout) {
  return layout.temp / "forge" / fmt::format("forge-{}-{}-installer.jar", minecraft_version, forge_version);
}

std::optional<std::string> parse_forge_installer_sha1(std::string_view body) {
  for (std::string_view word : documents::split_unicode_white_space(body)) {
    // A SHA-1 is 20 bytes, hence 40 hexadecimal digits. A file name or other text beside the
    // checksum is skipped by its length or by the digit test below.
    if (word.size() != 40) continue;
    std::string lowered = documents::ascii_lowercase(word);
    if (std::ranges::all_of(lowered, is_lower_hex_digit)) return lowered;
  }
  return std::nullopt;
}

// If the file cannot be hashed, this returns an error and leaves it in place; within a fetch,
// discard_unproven then removes it. Only a mismatch deletes the file here.
MinecraftResult<void> verify_forge_installer_sha1(const fs::path& installer, std::string_view expected_sha1) {
  TRY_ASSIGN(computed, download::hash_file_hex(installer, download::ChecksumAlgorithm::Sha1), [&](auto&& error) {
    return forge_installer_checksum_error(
        installer, fmt::format("Impossible de calculer le SHA-1 de l'installateur Forge local: {}",
                               storage::io_error_text(error)));
  });
  if (download::checksums_match(expected_sha1, computed)) return {};

  // A file that failed its proof must not be run, nor mistaken for a good one later.
  std::error_code removal;
  // The error_code overload keeps a failed removal from throwing, so the mismatch is still
  // reported, with a note saying whether the file is gone.
  fs::remove(installer, removal);
  const std::string note = removal ? fmt::format("Impossible de supprimer le fichier telecharge invalide '{}': {}",
                                                 storage::display_path(installer), storage::io_error_text(removal))
                                   : std::string("Le fichier telecharge invalide a ete supprime.");
  return std::unexpected(forge_installer_checksum_error(
      installer, fmt::format("Checksum attendu: {}. Checksum calcule: {}. {}", expected_sha1, computed, note)));
}

MinecraftResult<ForgeInstallerDownload> fetch_forge_installer(const Services& services,
                                                              const documents::DirectoryLayout& layout,
                                                              std::string_view minecraft_version,
                                                              std::string_view forge_version) {
  std::string url = forge_installer_url(services.settings.forge_maven_origin, minecraft_version, forge_version);
  fs::path installer = forge_installer_path(minecraft_version, forge_version, layout);
  const fs::path folder = installer.parent_path();
  // The folder must exist before the download writes into it. A failure here is reported against
  // the folder, not the jar.
  TRY(storage::create_folder_chain(folder),
      [&](const std::error_code& error) { return minecraft::forge_installer_write_error(folder, error); });
  // The services may supply their own client factory; when it is empty, a default client is built.
  const net::HttpClient client = services.http ? services.http() : net::build_http_client();
  TRY(download_installer(url, installer, client));
  // Covers every failure of the proof, including an unreachable or malformed companion, where
  // nothing has yet removed the jar.
  TRY(prove_installer(client, url, installer), [&](MinecraftErrorPayload error) {
    return discard_unproven(installer, std::move(error));
  });
  // The URL and path are moved only now, since the steps above and their error handlers still
  // refer to them.
  return ForgeInstallerDownload{std::move(url), std::move(installer)};
}

}  // namespace quorvane::forge
