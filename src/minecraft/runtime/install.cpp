#include "minecraft/runtime/install.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "download/download_failure.hpp"
#include "download/download_retry.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/runtime/extraction.hpp"
#include "minecraft/runtime/selection.hpp"
#include "platform/durable_files.hpp"
#include "platform/files.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/data_root_lock.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using minecraft::java_runtime_extract_error;
using minecraft::java_runtime_replace_error;
using minecraft::java_runtime_write_error;

fs::path java_folder(const storage::LauncherPaths& paths) { return paths.runtime / "java"; }
fs::path installs_folder(const storage::LauncherPaths& paths) { return java_folder(paths) / "installs"; }

auto write_error_at(const fs::path& path) {
  return [path](const std::error_code& error) { return java_runtime_write_error(path, error); };
}

// One install at a time, for the threads of this process and the other
// launchers together: the lock file lies in the java folder.
storage::DataRootLockFile& install_lock_file() {
  static storage::DataRootLockFile lock{&java_folder, kInstallLockName};
  return lock;
}

MinecraftResult<storage::DataRootLock> lock_runtime_installs(const Services& services,
                                                             const storage::LauncherPaths& paths) {
  const fs::path folder = java_folder(paths);
  // Made first: a folder that does not exist is not locked.
  TRY(storage::create_folder_chain(folder), write_error_at(folder));
  TRY_ASSIGN(held,
             storage::DataRootLock::acquire_within(install_lock_file(), paths,
                                                   services.runtime_install_wait.value_or(kRuntimeInstallWaitLimit)),
             [&](const std::error_code&) { return minecraft::java_runtime_install_busy_error(folder / kInstallLockName); });
  return held;
}

JavaRuntimeInstallResult install_result(LocalJavaRuntime&& runtime, std::optional<fs::path> archive) {
  return JavaRuntimeInstallResult{
      .installed = true,
      .distribution = std::move(runtime.distribution),
      .version = std::move(runtime.version),
      .javaExecutablePath = std::move(runtime.javaExecutablePath),
      .runtimeHome = std::move(runtime.runtimeHome),
      .installDir = std::move(runtime.installDir),
      .packageName = std::move(runtime.packageName),
      .packageUrl = std::move(runtime.packageUrl),
      .packageArchivePath = std::move(archive),
      .manifestPath = std::move(runtime.manifestPath),
      .versionOutput = std::move(runtime.versionOutput),
  };
}

MinecraftResult<void> download_package(const ResolvedJavaPackage& package, const fs::path& archive,
                                       const net::HttpClient& client, const platform::HostPlatform& host) {
  download::DownloadRequest request;
  request.url = package.packageUrl;
  request.destination = archive;
  request.expectedSize = package.packageSize;
  request.expectedChecksum = download::ExpectedChecksum{package.checksum, download::ChecksumAlgorithm::Sha256};
  // Only a ZIP package starts with a known signature.
  request.requireZipSignature = host.runtime_archive == "zip";
  // The API may give no size: the bound then stops an endless body.
  request.sizeLimit = kRuntimeArchiveMaxBytes;
  request.client = client;
  TRY(download::download_file_with_retry(request),
      [&](const download::DownloadError& error) { return java_package_diagnostics(error, package, archive); });
  return {};
}

// A folder beside the final one that an extraction fills; removed with
// everything in it unless it was moved into place.
class StagingFolder {
 public:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);  // never follows links
  }
  const fs::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

// Staging folders of an install that ended without cleaning up (the launcher
// was killed): only one install runs at a time, so any left is abandoned.
void remove_abandoned_staging(const fs::path& installs) {
  std::error_code error;
  for (fs::directory_iterator it(installs, error), end; !error && it != end; it.increment(error)) {
    if (is_staging_folder_name(it->path().filename().string())) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

fs::path staging_path_for(const fs::path& install_dir) {
  return install_dir.parent_path() /
         staging_folder_name(install_dir.filename().string(), platform::current_process_id());
}

fs::path moved_path(const fs::path& path, const fs::path& from, const fs::path& to) {
  const fs::path relative = path.lexically_relative(from);
  return relative.empty() || relative == "." ? to : to / relative;
}

// Replaces whatever stands at the final place by the validated staging folder.
MinecraftResult<void> move_into_place(const fs::path& staging, const fs::path& install_dir) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(install_dir, error))) {
    fs::remove_all(install_dir, error);
    if (error) {
      return std::unexpected(java_runtime_extract_error(
          install_dir, fmt::format("Impossible de nettoyer l'ancien dossier d'installation: {}",
                                   storage::io_error_text(error))));
    }
  }
  fs::rename(staging, install_dir, error);
  if (error) return std::unexpected(java_runtime_write_error(install_dir, error));
  return {};
}

// A failure inside the staging folder is reported at the final install folder:
// the staging folder is deleted before anyone can look at the path.
auto at_install_folder(const fs::path& staging, const fs::path& install_dir) {
  return [&](MinecraftErrorPayload error) {
    if (!error.path) return error;
    const fs::path relative = error.path->lexically_relative(staging);
    if (!relative.empty() && *relative.begin() != "..") error.path = install_dir;
    return error;
  };
}

MinecraftErrorPayload flush_error(const platform::FlushFailure& failure) {
  return java_runtime_write_error(failure.path, failure.error);
}

// The file system of the install folder held from before the install writes
// anything, so that the flush at its end sees every write-back failure of it.
MinecraftResult<platform::FlushScope> hold_install_folder(const fs::path& install_dir) {
  TRY_ASSIGN(held, platform::FlushScope::hold(std::span(&install_dir, 1)), flush_error);
  return held;
}

// The extraction writes its files without a flush each (but those `held`'s
// rule asks to flush); they are made durable all at once, with the move into
// place, before runtime.json names them and the install answers success.
MinecraftResult<void> make_runtime_durable(platform::FlushScope& held) {
  TRY(held.flush(), flush_error);
  return {};
}

// Extracts into a staging folder, validates the runtime there, then moves it
// to `install_dir` and flushes it through `held`; the runtime's paths are
// those of the final place.
MinecraftResult<LocalJavaRuntime> unpack_and_validate(const fs::path& archive, const fs::path& install_dir,
                                                      const ResolvedJavaPackage& package,
                                                      const platform::HostPlatform& host,
                                                      platform::FlushScope& held) {
  remove_abandoned_staging(install_dir.parent_path());
  StagingFolder staging(staging_path_for(install_dir));
  TRY(storage::create_folder_chain(staging.path()), [&](const std::error_code& error) {
    return java_runtime_extract_error(
        install_dir, fmt::format("Impossible de creer le dossier d'installation: {}", storage::io_error_text(error)));
  });
  const auto at_final_place = at_install_folder(staging.path(), install_dir);
  TRY(extract_runtime_archive(archive, staging.path(), host, held.file_sync_rule()), at_final_place);
  TRY_ASSIGN(runtime, validate_extracted_runtime(staging.path(), {package.packageName, package.packageUrl}, host),
             at_final_place);
  TRY(move_into_place(staging.path(), install_dir));
  TRY(make_runtime_durable(held));
  runtime.javaExecutablePath = moved_path(runtime.javaExecutablePath, staging.path(), install_dir);
  runtime.runtimeHome = moved_path(runtime.runtimeHome, staging.path(), install_dir);
  runtime.installDir = install_dir;
  staging.release();
  return runtime;
}

MinecraftResult<JavaRuntimeInstallResult> download_and_install(const Services& services,
                                                               const storage::LauncherPaths& paths) {
  const platform::HostPlatform& host = services.host;
  const net::HttpClient client = services.http ? services.http() : net::build_http_client();
  const AdoptiumQuery query{services.settings.adoptium_api_origin, host};
  TRY_ASSIGN(release, fetch_adoptium_release(client, query));
  TRY_ASSIGN(package, resolve_package_checksum(client, release.binary.package, query));

  const fs::path install_dir = installs_folder(paths) / java_install_dir_name(release.version.semver, host);
  TRY_ASSIGN(held, hold_install_folder(install_dir));
  const fs::path archive_folder = paths.temp / "java";
  TRY(storage::create_folder_chain(archive_folder), write_error_at(archive_folder));
  const fs::path archive = archive_folder / package.packageName;
  TRY(download_package(package, archive, client, host));

  TRY_ASSIGN(runtime, unpack_and_validate(archive, install_dir, package, host, held));
  TRY_ASSIGN(manifest, write_runtime_manifest(paths, package, runtime));
  runtime.manifestPath = std::move(manifest);
  return install_result(std::move(runtime), archive);
}

}  // namespace

std::string java_install_dir_name(std::string_view semver, const platform::HostPlatform& host) {
  std::string version(semver);
  std::ranges::replace(version, '+', '_');
  return fmt::format("temurin-{}-{}-jre", version, host.runtime_suffix);
}

MinecraftErrorPayload java_package_diagnostics(const download::DownloadError& error,
                                               const ResolvedJavaPackage& package, const fs::path& archive) {
  std::vector<std::string> parts;
  parts.push_back(download::download_diagnostics(error));
  parts.push_back(fmt::format("Package: '{}'.", package.packageName));
  parts.push_back(fmt::format("Source du checksum selectionne: {}.", checksum_source_text(package.checksumSource)));
  parts.push_back(fmt::format("Checksum utilise: {}.", package.checksum));
  if (package.packageSize) parts.push_back(fmt::format("Taille package Adoptium: {} octets.", *package.packageSize));
  if (package.apiChecksum) parts.push_back(fmt::format("Checksum API Adoptium: {}.", *package.apiChecksum));
  if (package.checksumLink) parts.push_back(fmt::format("Checksum link Adoptium: {}.", *package.checksumLink));
  if (package.checksumLinkChecksum) {
    parts.push_back(fmt::format("Checksum lu depuis checksum_link: {}.", *package.checksumLinkChecksum));
  }
  return download::java_runtime_download_failure_error(download::download_failure_group(error.kind),
                                                        package.packageUrl, archive,
                                                        fmt::format("{}", fmt::join(parts, " ")));
}

MinecraftResult<fs::path> write_runtime_manifest(const storage::LauncherPaths& paths,
                                                 const ResolvedJavaPackage& package, const LocalJavaRuntime& runtime) {
  const fs::path folder = java_folder(paths);
  const fs::path manifest_path = runtime_manifest_path(paths.runtime);
  TRY(storage::create_folder_chain(folder), write_error_at(folder));
  const documents::JavaRuntimeManifest manifest{
      .distribution = runtime.distribution.value_or("temurin"),
      .version = runtime.version,
      .majorVersion = kRequiredJavaMajorVersion,
      .packageName = runtime.packageName,
      .packageUrl = runtime.packageUrl,
      .checksum = package.checksum,
      .checksumSource = std::string(checksum_source_text(package.checksumSource)),
      .apiChecksum = package.apiChecksum,
      .checksumLink = package.checksumLink,
      .checksumLinkChecksum = package.checksumLinkChecksum,
      .packageSize = package.packageSize,
      .installDir = runtime.installDir,
      .runtimeHome = runtime.runtimeHome,
      .javaExecutablePath = runtime.javaExecutablePath,
  };
  TRY_ASSIGN(text, json::write_json_pretty(manifest),
             [&](auto&& error) { return java_runtime_replace_error(manifest_path, error.display()); });
  TRY(storage::write_file_atomically(manifest_path, text), write_error_at(manifest_path));
  return manifest_path;
}

MinecraftResult<JavaRuntimeInstallResult> install_java_runtime(const Services& services,
                                                               const storage::LauncherPaths& paths) {
  // A run killed while it wrote the manifest left its sibling; a runtime found
  // in place is answered without writing the manifest again, which would
  // have swept it.
  storage::remove_stale_temp_files(runtime_manifest_path(paths.runtime), storage::kStaleTempFileAge);
  if (auto installed = probe_installed_java_runtime(services.host, paths)) {
    return install_result(std::move(*installed), std::nullopt);
  }
  TRY_ASSIGN(lock, lock_runtime_installs(services, paths));
  // Another install may have put a runtime in place while this one waited.
  if (auto installed = probe_installed_java_runtime(services.host, paths)) {
    return install_result(std::move(*installed), std::nullopt);
  }
  return download_and_install(services, paths);
}

}  // namespace quorvane::runtime
