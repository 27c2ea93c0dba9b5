/*
 * Brings the base files of one Minecraft version onto the disk: its version JSON, client jar and
 * asset index. Each document leads to the next: the manifest gives the entry, the entry gives the
 * address and SHA-1 of the JSON, and the JSON gives those of the jar and the index. Small builders
 * turn each description into a file job after checking that its name can be a local file name. The
 * first failure ends the work, and this code does not remove the files already brought in.
 */
#include "minecraft/vanilla/vanilla_base.hpp"

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "net/http_status.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

using documents::OfficialVersionEntry;
using documents::OfficialVersionManifest;
using documents::OfficialVersionMetadata;

MinecraftErrorPayload manifest_download_error(const VanillaSources& sources, std::string details) {
  return MinecraftErrorPayload{
      MinecraftErrorCode::versionManifestDownloadFailed,
      fmt::format("Impossible de recuperer le manifeste officiel des versions Minecraft depuis '{}'.",
                  sources.version_manifest_url),
      std::nullopt, std::move(details)};
}

// GET of the official version manifest, its body read whole within the
// client's cap for whole bodies.
MinecraftResult<OfficialVersionManifest> fetch_version_manifest(const VanillaRun& run) {
  const net::HttpRequest get =
      net::get_request(run.sources.version_manifest_url, {net::launcher_user_agent_header()});
  auto response = net::send_http_request(run.transfer.client, get,
                                         net::WholeAnswerRules{.onlyStatus200 = true, .readRefusedBody = false},
                                         run.transfer.stop);
  if (!response) {
    // A status in the error tells a body that failed from a server that was never reached, and the
    // details differ accordingly.
    const net::HttpError& error = response.error();
    // A body that broke off or went past the cap came after an answer head.
    if (error.status) {
      return std::unexpected(manifest_download_error(
          run.sources, fmt::format("Impossible de lire le contenu du manifeste: {}", error.message)));
    }
    return std::unexpected(manifest_download_error(run.sources, fmt::format("Erreur reseau: {}", error.message)));
  }
  // A refusal arrives as a response and not as an error, so it must be ruled out before the body
  // is read as a manifest.
  if (response->head.status != 200) {
    return std::unexpected(manifest_download_error(
        run.sources,
        fmt::format("Le serveur Mojang a retourne le statut HTTP {}.", net::http_status_text(response->head.status))));
  }
  // A body that arrived but cannot be parsed is reported as a metadata error, not as a failed
  // download.
  TRY_ASSIGN(manifest, json::read_json_record<OfficialVersionManifest>(response->body, true),
             [](auto&& error) { return official_version_metadata_error(kVersionManifestFileName, error.display()); });
  return manifest;
}

// `version_id` is the version being resolved and `name` the text that was refused. They differ for
// an asset index, which has its own id.
MinecraftErrorPayload unusable_name_error(std::string_view version_id, std::string_view what, std::string_view name) {
  return version_resolution_error(version_id,
                                  fmt::format("{} '{}' n'est pas un nom de fichier local valide.", what, name));
}

// The version JSON: checked, or downloaded, then read whole (within the cap).
MinecraftResult<std::string> ensure_version_json(const VanillaRun& run, const VanillaFileJob& job) {
  // The local file is checked first and downloaded only when that check asks for it. Both ways end
  // in the same read, so the caller gets the text from the disk in either case.
  TRY_ASSIGN(decision, check_local_vanilla_file(job, *run.transfer.cache, run.transfer.renamed.get()));
  std::string_view failure_text = "Impossible de lire le fichier local valide: {}";
  if (decision == LocalFileDecision::download) {
    log_vanilla_line(fmt::format("Downloading {} to {}", vanilla_file_kind_name(job.kind),
                                 storage::display_path(job.path)));
    TRY(download_vanilla_file(job, run.transfer));
    // Lets the read error below tell a file that was already there from one just downloaded.
    failure_text = "Impossible de relire le fichier telecharge: {}";
  }
  TRY_ASSIGN(bytes, platform::read_file_at_most(job.path, vanilla_document_size_cap()),
             [&](const std::error_code& error) {
               // The format is chosen at run time, which fmt accepts only through `fmt::runtime`.
               // Both texts must therefore keep exactly one placeholder, as the compiler does not
               // check them.
               return vanilla_file_validation_error(
                   job.path, vanilla_file_kind_name(job.kind),
                   fmt::format(fmt::runtime(failure_text), storage::io_error_text(error)));
             });
  return bytes;
}

MinecraftResult<VanillaFileJob> version_json_job(const VanillaRun& run, const OfficialVersionEntry& entry,
                                                 std::string_view version_id) {
  auto path = version_json_path(run.layout, version_id);
  if (!path) return std::unexpected(unusable_name_error(version_id, "La version", version_id));
  // No expected size is given for this job, unlike the jar and the index, so the SHA-1 is the only
  // expected value it carries.
  return VanillaFileJob{VanillaFileKind::versionJson, entry.url, std::move(*path), entry.sha1, std::nullopt};
}

// The path is built from the id inside the JSON, so that id must have been checked against the
// requested version before this is called.
MinecraftResult<VanillaFileJob> client_jar_job(const VanillaRun& run, const OfficialVersionMetadata& metadata) {
  auto path = version_jar_path(run.layout, metadata.id);
  if (!path) return std::unexpected(unusable_name_error(metadata.id, "La version", metadata.id));
  const documents::OfficialDownload& client = metadata.downloads.client;
  return VanillaFileJob{VanillaFileKind::clientJar, client.url, std::move(*path), client.sha1, client.size};
}

// The file is named after the id of the index, not after the version; `version_id` serves only the
// error.
MinecraftResult<VanillaFileJob> asset_index_job(const VanillaRun& run, const OfficialVersionMetadata& metadata,
                                                std::string_view version_id) {
  const documents::OfficialAssetIndex& index = metadata.assetIndex;
  auto path = asset_index_path(run.layout, index.id);
  if (!path) return std::unexpected(unusable_name_error(version_id, "L'index d'assets", index.id));
  return VanillaFileJob{VanillaFileKind::assetsIndex, index.url, std::move(*path), index.sha1, index.size};
}

MinecraftResult<void> check_version_id(const OfficialVersionMetadata& metadata, std::string_view version_id) {
  // The comparison is exact: a JSON that declares "1.20" is refused when "1.20.1" was asked for.
  if (metadata.id == version_id) return {};
  return std::unexpected(version_resolution_error(
      version_id, fmt::format("Le JSON officiel telecharge declare id='{}' au lieu de '{}'.", metadata.id, version_id)));
}

}  // namespace

// The origin and the path are joined with nothing between them, so exactly one of them has to
// supply the slash.
VanillaSources vanilla_sources(const settings::Settings& settings) {
  return VanillaSources{settings.version_manifest_origin + std::string(kVersionManifestPath), settings.libraries_origin,
                        settings.assets_origin};
}

// The steps cannot be reordered, as each uses what the one before it produced. The TRY macros
// return the first error to the caller.
MinecraftResult<documents::VanillaBaseInstallResult> ensure_vanilla_base(const VanillaRun& run,
                                                                         std::string_view version_id) {
  log_vanilla_line(fmt::format("Ensuring local vanilla base for Minecraft {}", version_id));
  TRY_ASSIGN(manifest, fetch_version_manifest(run));
  TRY_ASSIGN(entry, find_official_version(manifest, version_id));
  TRY_ASSIGN(json_job, version_json_job(run, entry, version_id));
  TRY_ASSIGN(content, ensure_version_json(run, json_job));
  // Despite its name this yields the whole metadata, with the downloads and the asset index used
  // below. The path is passed along with the content just read from it.
  TRY_ASSIGN(metadata, official_version_id(version_id, json_job.path, content));
  // Must come before the jar job: a JSON with another id would otherwise put the jar in the place
  // of that other version.
  TRY(check_version_id(metadata, version_id));
  TRY_ASSIGN(jar_job, client_jar_job(run, metadata));
  TRY(sync_vanilla_file(jar_job, run.transfer));
  TRY_ASSIGN(index_job, asset_index_job(run, metadata, version_id));
  TRY(sync_vanilla_file(index_job, run.transfer));

  // Filled only once all three files are in place, and from the jobs themselves, so the reported
  // addresses, paths and hashes are the ones that were used.
  documents::VanillaBaseInstallResult result;
  result.versionId = metadata.id;
  result.manifestUrl = run.sources.version_manifest_url;
  result.versionJsonUrl = json_job.url;
  result.versionJsonPath = json_job.path;
  result.versionJsonSha1 = json_job.sha1;
  result.clientJarUrl = jar_job.url;
  result.clientJarPath = jar_job.path;
  result.clientJarSha1 = jar_job.sha1;
  result.assetsIndexId = metadata.assetIndex.id;
  result.assetsIndexUrl = index_job.url;
  result.assetsIndexPath = index_job.path;
  result.assetsIndexSha1 = index_job.sha1;
  return result;
}

}  // namespace quorvane::minecraft
