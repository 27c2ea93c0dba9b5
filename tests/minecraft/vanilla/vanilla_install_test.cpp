// The vanilla commands end to end on a small mirror of the real documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "documents/json/record.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/install_support.hpp"
#include "minecraft/vanilla/vanilla_commands.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "platform/durable_files.hpp"
#include "storage/storage_commands.hpp"
#include "support/failing_disk.hpp"
#include "support/flush_seams.hpp"

namespace quorvane::minecraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using download::VanillaFileKind;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using fakes::RecordedRequest;
using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;
using testing::InstallFolder;
using testing::MirrorFile;
using testing::VanillaMirror;

const platform::HostPlatform& kHost = platform::current_host_platform();

// Every installed file has the mirror's bytes; the cache lists exactly those
// files, each with its digest, size and time.
void expect_installed(const InstallFolder& folder, const VanillaMirror& mirror) {
  const auto files = mirror.installed_files(kHost);
  for (const MirrorFile* file : files) {
    EXPECT_EQ(testing::sha1_of(read_bytes(folder.local(*file))), file->sha1) << file->relativePath;
  }
  auto cache = json::read_json_record<documents::VanillaValidationCache>(read_bytes(folder.cache_file()));
  ASSERT_TRUE(cache) << cache.error().display();
  EXPECT_EQ(cache->entries.size(), files.size());
  for (const MirrorFile* file : files) {
    auto it = cache->entries.find(folder.local(*file).string());
    ASSERT_NE(it, cache->entries.end()) << file->relativePath;
    EXPECT_EQ(it->second.sha1, file->sha1);
    EXPECT_EQ(it->second.size, file->body.size());
    const auto status = platform::path_status(folder.local(*file));
    ASSERT_TRUE(status);
    EXPECT_EQ(it->second.modifiedAtMillis, modified_at_millis(status->file.modified)) << file->relativePath;
  }
  EXPECT_TRUE(testing::part_files_below(folder.scratch()).empty());
}

std::size_t count_requests(const FakeHttpServer& server, std::string_view path) {
  return server.requests_to(path).size();
}

// The most requests among `paths` whose answering overlapped.
std::size_t max_overlap(const std::vector<RecordedRequest>& requests, const std::set<std::string>& paths) {
  std::vector<std::pair<std::chrono::steady_clock::time_point, int>> events;
  for (const RecordedRequest& r : requests) {
    if (!paths.contains(r.path)) continue;
    events.emplace_back(r.receivedAt, 1);
    events.emplace_back(r.answeredAt.value_or(r.receivedAt), -1);
  }
  std::ranges::sort(events);  // an end sorts before a start at the same instant
  std::size_t current = 0;
  std::size_t most = 0;
  for (const auto& [at, step] : events) {
    current = static_cast<std::size_t>(static_cast<long>(current) + step);
    most = std::max(most, current);
  }
  return most;
}

std::set<std::string> url_paths(const std::vector<const MirrorFile*>& files) {
  std::set<std::string> out;
  for (const MirrorFile* f : files) out.insert(f->urlPath);
  return out;
}

class VanillaInstall : public ::testing::Test {
 protected:
  MinecraftResult<documents::VanillaDependenciesResult> install() {
    return install_main_instance_vanilla_dependencies(folder.services);
  }

  FakeHttpServer server;
  VanillaMirror mirror{server};
  InstallFolder folder{server};
};

TEST_F(VanillaInstall, AFreshInstallFetchesEveryFileOnceAndSavesTheCache) {
  auto result = install();
  ASSERT_TRUE(result) << result.error().message << " " << result.error().details.value_or("");
  const auto libraries = mirror.library_files(kHost);
  const auto assets = mirror.asset_files();
  EXPECT_EQ(result->versionId, "1.20.1");
  EXPECT_EQ(result->assetsIndexId, "5");
  EXPECT_EQ(result->librariesDir, folder.paths().libraries);
  EXPECT_EQ(result->assetsIndexPath, folder.paths().assets / "indexes" / "5.json");
  EXPECT_EQ(result->assetsObjectsDir, folder.paths().assets / "objects");
  EXPECT_EQ(result->librariesDownloaded, libraries.size());
  EXPECT_EQ(result->librariesReused, 0u);
  EXPECT_EQ(result->librariesTotal, libraries.size());
  // Names that share an object count it once.
  EXPECT_LT(assets.size(), mirror.asset_name_count());
  EXPECT_EQ(result->assetsDownloaded, assets.size());
  EXPECT_EQ(result->assetsTotal, assets.size());
  expect_installed(folder, mirror);

  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), 1 + mirror.installed_files(kHost).size());
  EXPECT_EQ(count_requests(server, VanillaMirror::kManifestPath), 1u);
  for (const MirrorFile* file : mirror.installed_files(kHost)) EXPECT_EQ(count_requests(server, file->urlPath), 1u);
  for (const RecordedRequest& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("User-Agent"), "QuorvaneLauncher/1.0") << r.path;
  }
}

TEST_F(VanillaInstall, ThePoolsRunInTurnWithinTheirLimits) {
  FakeHttpServer slow_server;
  // Each answer waits long enough for the pool to fill up before the first
  // one ends, however slowly a loaded machine starts the transfers.
  VanillaMirror slow{slow_server, 24, 300ms};
  InstallFolder slow_folder{slow_server};
  VanillaInstallSetup setup{storage::clone_directory_layout(slow_folder.paths()),
                            vanilla_sources(slow_folder.services.settings), kHost, slow_folder.services.http,
                            VanillaPoolLimits{3, 5}};
  auto result = sync_vanilla_assets(setup, "1.20.1");
  ASSERT_TRUE(result) << result.error().message;

  const auto requests = slow_server.requests();
  const auto library_paths = url_paths(slow.library_files(kHost));
  const auto asset_paths = url_paths(slow.asset_files());
  EXPECT_EQ(max_overlap(requests, library_paths), 3u);
  EXPECT_EQ(max_overlap(requests, asset_paths), 5u);
  // The first asset request came after the last library answer.
  std::chrono::steady_clock::time_point last_library_answer{};
  std::chrono::steady_clock::time_point first_asset_request = std::chrono::steady_clock::time_point::max();
  for (const RecordedRequest& r : requests) {
    if (library_paths.contains(r.path)) last_library_answer = std::max(last_library_answer, *r.answeredAt);
    if (asset_paths.contains(r.path)) first_asset_request = std::min(first_asset_request, r.receivedAt);
  }
  EXPECT_GT(first_asset_request, last_library_answer);
}

// Downloads are renamed into place without a flush each and made durable all
// at once, before the cache vouches for them. A run cut off in between (here
// at the seam, after every rename and before the flush and the cache) leaves
// files that no record vouches for: the next run checks them by hash and
// replaces a damaged one, also one whose length and time are unchanged.
TEST_F(VanillaInstall, FilesOfARunCutOffBeforeItsFlushAreCheckedAgainByTheNextRun) {
  VanillaInstallSetup setup{storage::clone_directory_layout(folder.paths()), vanilla_sources(folder.services.settings),
                            kHost, folder.services.http, VanillaPoolLimits{}};
  bool reached = false;
  setup.files_in_place = [&]() -> MinecraftResult<void> {
    reached = true;
    return std::unexpected(vanilla_dependency_resolution_error("cut off", std::nullopt, "test seam"));
  };
  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> cut;
  (void)testing::stderr_of([&] { cut = sync_vanilla_assets(setup, "1.20.1"); });
  ASSERT_TRUE(reached);
  ASSERT_FALSE(*cut);
  EXPECT_FALSE(fs::exists(folder.cache_file()));

  const MirrorFile& truncated = *mirror.library_files(kHost).at(3);
  fs::resize_file(folder.local(truncated), truncated.body.size() / 2);
  const MirrorFile& flipped = *mirror.asset_files().at(2);
  const fs::path flipped_path = folder.local(flipped);
  const auto time = fs::last_write_time(flipped_path);
  std::string bytes = read_bytes(flipped_path);
  bytes[bytes.size() / 2] ^= 0x01;
  write_bytes(flipped_path, bytes);
  fs::last_write_time(flipped_path, time);

  const std::size_t before = server.requests().size();
  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> result;
  const std::string log = testing::stderr_of([&] { result = install(); });
  ASSERT_TRUE(*result) << (*result).error().message;
  EXPECT_EQ((*result)->librariesDownloaded, 1u);
  EXPECT_EQ((*result)->assetsDownloaded, 1u);
  EXPECT_NE(log.find("[vanilla] Existing libraryArtifact size mismatch, redownloading " +
                     folder.local(truncated).string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[vanilla] Existing assetObject checksum mismatch, redownloading " + flipped_path.string()),
            std::string::npos)
      << log;
  EXPECT_EQ(server.requests().size() - before, 3u);  // the manifest and the two files
  expect_installed(folder, mirror);
}

// A write-back failure of the run's files that another flush of the file
// system saw first (a second launcher, a backup tool) still fails the run:
// the handles it flushes through were opened before its first write. The
// cache vouches for nothing, and the next run checks the files again.
TEST_F(VanillaInstall, AWriteBackFailureAnotherFlushSawFirstFailsTheRunBeforeTheCache) {
  VanillaInstallSetup setup{storage::clone_directory_layout(folder.paths()), vanilla_sources(folder.services.settings),
                            kHost, folder.services.http, VanillaPoolLimits{}};
  setup.files_in_place = [&]() -> MinecraftResult<void> {
    EXPECT_TRUE(platform::inject_seen_write_back_failure(folder.paths().root, std::make_error_code(std::errc::io_error)));
    return {};
  };
  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> failed;
  (void)testing::stderr_of([&] { failed = sync_vanilla_assets(setup, "1.20.1"); });
  ASSERT_FALSE(*failed);
  const MinecraftErrorPayload& error = failed->error();
  EXPECT_EQ(error.code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(error.message, "Impossible d'ecrire un fichier vanilla local dans '" + folder.paths().root.string() + "'.");
  EXPECT_EQ(error.path, folder.paths().root);
  EXPECT_EQ(error.details, "Input/output error (os error 5)");
  EXPECT_FALSE(fs::exists(folder.cache_file()));

  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> again;
  (void)testing::stderr_of([&] { again = install(); });
  ASSERT_TRUE(*again) << (*again).error().message;
  EXPECT_EQ((*again)->librariesDownloaded + (*again)->assetsDownloaded, 0u);
  expect_installed(folder, mirror);
}

// On an overlay, whose flush is not told of a write-back failure of the
// disk below that another flush of the overlay saw first, each download is
// flushed through the handle that wrote it. A disk that failed to take the
// files fails the run with its write error and the cache vouches for
// nothing, though another process flushed the overlay once the files were in
// place and the disk then regained room before the run's own flush.
TEST_F(VanillaInstall, OnAnOverlayAWriteBackFailureAnotherFlushSawFirstFailsTheRunBeforeTheCache) {
  if (quorvane::testing::failing_disk_folder()) {  // the fixture's folder is below TMPDIR: on the overlay
    VanillaInstallSetup setup{storage::clone_directory_layout(folder.paths()),
                              vanilla_sources(folder.services.settings), kHost, folder.services.http,
                              VanillaPoolLimits{}};
    std::optional<bool> other_flush_failed;
    setup.files_in_place = [&]() -> MinecraftResult<void> {
      other_flush_failed = quorvane::testing::another_process_flush_fails(folder.paths().root);
      quorvane::testing::let_failing_disk_regain_room();
      return {};
    };
    quorvane::testing::fill_failing_disk();
    std::optional<MinecraftResult<documents::VanillaDependenciesResult>> failed;
    (void)testing::stderr_of([&] { failed = sync_vanilla_assets(setup, "1.20.1"); });
    ASSERT_FALSE(*failed) << "installed; the other flush: "
                          << (other_flush_failed ? (*other_flush_failed ? "failed" : "succeeded") : "not run");
    EXPECT_EQ(failed->error().code, MinecraftErrorCode::vanillaFileWriteFailed);
    // Told by a file's own flush, not by the one of the whole data folder.
    EXPECT_NE(failed->error().path, folder.paths().root);
    EXPECT_FALSE(fs::exists(folder.cache_file()));
    return;
  }
  const auto run = quorvane::testing::run_again_on_failing_disk(quorvane::testing::FailingDiskLayout::overlay);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

// The file system that holds each file decides, not the data folder's: with
// the version folder on another file system than those the run held (here a
// link to one, as a folder that is another mount would be), the client jar
// is flushed through its own handle. A write-back failure of it that another
// flush saw first fails the run before the cache vouches for anything,
// though the data folder is on a file system whose one flush the run
// trusts; the next run fetches the jar again.
TEST_F(VanillaInstall, AVersionFolderOnAnotherFileSystemHasItsFilesFlushedThroughTheirOwnHandles) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-vanilla");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  quorvane::testing::GivenFileSystemType given(folder.scratch(), quorvane::testing::kExt4Type);
  const fs::path version_folder = folder.paths().versions / "1.20.1";
  fs::create_directories(folder.paths().versions);
  fs::create_directory_symlink(other->path(), version_folder);
  const MirrorFile& jar = mirror.file(VanillaFileKind::clientJar);
  FakeResponse failing = mirror.answer(jar.body);
  failing.midway = [&] {
    EXPECT_TRUE(quorvane::testing::wait_for_part_file(version_folder / "1.20.1.jar"));
    EXPECT_TRUE(platform::inject_seen_write_back_failure(other->path(), std::make_error_code(std::errc::io_error)));
  };
  server.script("GET", jar.urlPath, {failing, mirror.answer(jar.body)});

  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> failed;
  (void)testing::stderr_of([&] { failed = install(); });
  ASSERT_FALSE(*failed) << "installed over a jar whose write-back failed";
  EXPECT_EQ(failed->error().code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(failed->error().details, "Input/output error (os error 5)");
  EXPECT_FALSE(fs::exists(folder.cache_file()));
  EXPECT_FALSE(fs::exists(version_folder / "1.20.1.jar"));

  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> again;
  (void)testing::stderr_of([&] { again = install(); });
  ASSERT_TRUE(*again) << (*again).error().message;
  EXPECT_EQ(count_requests(server, jar.urlPath), 2u);
  expect_installed(folder, mirror);
}

// The same on real disks: the data folder on a plain ext4, the version folder
// an overlay over a disk that fails to take the files, another process
// flushing the overlay once the files are in place and the disk then
// regaining room before the run's own flush. The version folder's files are
// flushed through their own handles: the run fails with their write error
// and the cache vouches for nothing.
TEST_F(VanillaInstall, WithTheVersionFolderAnOverlayOverAFailingDiskTheRunFailsBeforeTheCache) {
  if (quorvane::testing::failing_disk_folder()) {  // the fixture's folder is below TMPDIR: on the plain disk
    const fs::path version_folder = folder.paths().versions / "1.20.1";
    fs::create_directories(version_folder);
    const quorvane::testing::FailingOverlay overlay(version_folder);
    ASSERT_TRUE(overlay.mounted()) << overlay.output();
    VanillaInstallSetup setup{storage::clone_directory_layout(folder.paths()),
                              vanilla_sources(folder.services.settings), kHost, folder.services.http,
                              VanillaPoolLimits{}};
    std::optional<bool> other_flush_failed;
    setup.files_in_place = [&]() -> MinecraftResult<void> {
      other_flush_failed = quorvane::testing::another_process_flush_fails(version_folder);
      quorvane::testing::let_failing_disk_regain_room();
      return {};
    };
    quorvane::testing::fill_failing_disk();
    std::optional<MinecraftResult<documents::VanillaDependenciesResult>> failed;
    (void)testing::stderr_of([&] { failed = sync_vanilla_assets(setup, "1.20.1"); });
    quorvane::testing::let_failing_disk_regain_room();
    ASSERT_FALSE(*failed) << "installed; the other flush: "
                          << (other_flush_failed ? (*other_flush_failed ? "failed" : "succeeded") : "not run");
    EXPECT_EQ(failed->error().code, MinecraftErrorCode::vanillaFileWriteFailed);
    ASSERT_TRUE(failed->error().path);
    EXPECT_EQ(failed->error().path->parent_path(), version_folder);
    EXPECT_FALSE(fs::exists(folder.cache_file()));
    return;
  }
  const auto run =
      quorvane::testing::run_again_on_failing_disk(quorvane::testing::FailingDiskLayout::overlaysBelowPlainDisk);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

TEST_F(VanillaInstall, ARerunSendsOnlyTheManifestRequest) {
  ASSERT_TRUE(install());
  const std::size_t before = server.requests().size();
  const auto cache_written = fs::last_write_time(folder.cache_file());
  std::string log;
  auto again = std::optional<MinecraftResult<documents::VanillaDependenciesResult>>();
  log = testing::stderr_of([&] { again = install(); });
  ASSERT_TRUE(*again);
  EXPECT_EQ(server.requests().size(), before + 1);
  EXPECT_EQ(server.requests().back().path, VanillaMirror::kManifestPath);
  EXPECT_EQ((*again)->librariesDownloaded + (*again)->assetsDownloaded, 0u);
  EXPECT_EQ((*again)->librariesReused, mirror.library_files(kHost).size());
  EXPECT_EQ((*again)->assetsReused, mirror.asset_files().size());
  // Everything through the cache, nothing hashed again.
  EXPECT_EQ(log.find("Reusing valid local"), std::string::npos);
  // Nothing changed, so the cache file was not written again.
  EXPECT_EQ(fs::last_write_time(folder.cache_file()), cache_written);
  EXPECT_NE(log.find("[vanilla] Reusing cached valid clientJar at " + folder.local(mirror.file(VanillaFileKind::clientJar)).string()),
            std::string::npos);
  expect_installed(folder, mirror);
}

// A changed file gives its line and, when its content is wrong, one request
// for that file alone.
TEST_F(VanillaInstall, AChangedFileIsCheckedAgainAndFetchedAloneWhenWrong) {
  ASSERT_TRUE(install());
  const MirrorFile& library = *mirror.library_files(kHost).at(5);
  const fs::path path = folder.local(library);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string line;
    std::size_t file_requests;
  };
  const Case cases[] = {
      {"touch",
       [&] { fs::last_write_time(path, fs::last_write_time(path) + 3s); },
       "[vanilla] Reusing valid local libraryArtifact at " + path.string(), 0},
      {"flip a byte",
       [&] {
         std::string bytes = read_bytes(path);
         bytes[bytes.size() / 2] ^= 0x20;
         write_bytes(path, bytes);
       },
       "[vanilla] Existing libraryArtifact checksum mismatch, redownloading " + path.string(), 1},
      {"truncate",
       [&] { fs::resize_file(path, library.body.size() - 3); },
       "[vanilla] Existing libraryArtifact size mismatch, redownloading " + path.string(), 1},
  };
  for (const Case& c : cases) {
    c.change();
    const std::size_t before = server.requests().size();
    const std::size_t file_before = count_requests(server, library.urlPath);
    std::optional<MinecraftResult<documents::VanillaDependenciesResult>> result;
    const std::string log = testing::stderr_of([&] { result = install(); });
    ASSERT_TRUE(*result) << c.what;
    EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(count_requests(server, library.urlPath) - file_before, c.file_requests) << c.what;
    EXPECT_EQ(server.requests().size() - before, 1 + c.file_requests) << c.what;
    EXPECT_EQ((*result)->librariesDownloaded, c.file_requests) << c.what;
    expect_installed(folder, mirror);
  }
}

TEST_F(VanillaInstall, TransientFailuresAreRetriedTwice) {
  const MirrorFile& library = *mirror.library_files(kHost).at(2);
  server.script("GET", library.urlPath,
                {FakeResponse::with_status(503), FakeResponse::with_status(503), FakeResponse::ok(library.body)});
  std::optional<MinecraftResult<documents::VanillaDependenciesResult>> result;
  const std::string log = testing::stderr_of([&] { result = install(); });
  ASSERT_TRUE(*result);
  const std::string path = folder.local(library).string();
  EXPECT_NE(log.find("[vanilla] Retry 2/3 for " + path + " after 250ms\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[vanilla] Retry 3/3 for " + path + " after 500ms\n"), std::string::npos) << log;
  EXPECT_EQ(count_requests(server, library.urlPath), 3u);
  expect_installed(folder, mirror);
}

TEST_F(VanillaInstall, AMissingLibraryStopsEverythingAndKeepsTheCache) {
  ASSERT_TRUE(install());
  const std::string cache_before = read_bytes(folder.cache_file());
  const MirrorFile& library = *mirror.library_files(kHost).at(7);
  fs::remove(folder.local(library));
  // Every asset must be fetched again, so a run that reached them would show.
  fs::remove_all(folder.paths().assets / "objects");
  server.script("GET", library.urlPath, {FakeResponse::with_status(404)});
  const std::size_t before = server.requests().size();

  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, MinecraftErrorCode::vanillaFileDownloadFailed);
  EXPECT_EQ(result.error().message,
            "Impossible de telecharger le fichier vanilla 'libraryArtifact' depuis '" + server.url(library.urlPath) + "'.");
  EXPECT_EQ(result.error().details, "Le serveur distant a retourne le statut HTTP 404 Not Found.");
  EXPECT_EQ(result.error().path, folder.local(library));
  EXPECT_EQ(count_requests(server, library.urlPath), 2u);  // one in each run: no retry
  const auto after = server.requests();
  const auto asset_paths = url_paths(mirror.asset_files());
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_FALSE(asset_paths.contains(after[i].path)) << after[i].path;
  EXPECT_EQ(read_bytes(folder.cache_file()), cache_before);
  EXPECT_TRUE(testing::part_files_below(folder.scratch()).empty());
}

TEST_F(VanillaInstall, AFolderWhereTheClientJarGoesIsRefused) {
  const MirrorFile& jar = mirror.file(VanillaFileKind::clientJar);
  fs::create_directories(folder.local(jar));
  auto result = install();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(result.error().message,
            "Impossible de mettre a jour un fichier vanilla local dans '" + folder.local(jar).string() + "'.");
  EXPECT_EQ(result.error().details, "Le chemin local attendu existe deja mais n'est pas un fichier.");
  EXPECT_EQ(count_requests(server, jar.urlPath), 0u);
  EXPECT_FALSE(fs::exists(folder.cache_file()));
}

TEST_F(VanillaInstall, ManifestAndVersionDocumentFailuresSayWhatWentWrong) {
  const std::string manifest = mirror.manifest();
  const std::string original_version = mirror.version_json();
  const std::string manifest_url = server.url(VanillaMirror::kManifestPath);
  std::string wrong_id = mirror.version_json();
  wrong_id.replace(wrong_id.find("\"id\":\"1.20.1\""), 13, "\"id\":\"1.20.1-pre\"");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    MinecraftErrorCode code;
    std::string message;
    std::string details;
  };
  const Case cases[] = {
      {"manifest 503",
       [&] { server.script("GET", VanillaMirror::kManifestPath, {FakeResponse::with_status(503)}); },
       MinecraftErrorCode::versionManifestDownloadFailed,
       "Impossible de recuperer le manifeste officiel des versions Minecraft depuis '" + manifest_url + "'.",
       "Le serveur Mojang a retourne le statut HTTP 503 Service Unavailable."},
      {"manifest 203",
       [&] { server.script("GET", VanillaMirror::kManifestPath, {FakeResponse::json(manifest, 203)}); },
       MinecraftErrorCode::versionManifestDownloadFailed,
       "Impossible de recuperer le manifeste officiel des versions Minecraft depuis '" + manifest_url + "'.",
       "Le serveur Mojang a retourne le statut HTTP 203 Non Authoritative Information."},
      {"manifest not JSON",
       [&] { mirror.serve_manifest("<html>maintenance</html>"); },
       MinecraftErrorCode::versionManifestParseFailed,
       "Les metadonnees officielles de version Minecraft sont invalides: version_manifest_v2.json.",
       "expected value at line 1 column 1"},
      {"1.20.1 missing",
       [&] { mirror.serve_manifest(R"({"versions":[{"id":"1.20","url":"http://127.0.0.1:1/x.json"}]})"); },
       MinecraftErrorCode::versionResolutionFailed,
       "La version Minecraft officielle '1.20.1' est introuvable ou invalide.",
       "La version cible n'apparait pas dans le manifeste officiel Mojang."},
      {"wrong id",
       [&] { mirror.serve_version_json(wrong_id); },
       MinecraftErrorCode::versionResolutionFailed,
       "La version Minecraft officielle '1.20.1' est introuvable ou invalide.",
       "Le JSON officiel telecharge declare id='1.20.1-pre' au lieu de '1.20.1'."},
  };
  for (const Case& c : cases) {
    c.arrange();
    auto result = install();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, c.code) << c.what;
    EXPECT_EQ(result.error().message, c.message) << c.what;
    EXPECT_EQ(result.error().details, c.details) << c.what;
    EXPECT_FALSE(result.error().path) << c.what;
    EXPECT_FALSE(fs::exists(folder.cache_file())) << c.what;
    mirror.serve_version_json(original_version);  // back to the mirror's documents, manifest included
  }
}

// Names from the documents never leave their folder: nothing is created
// outside the data folder, and the install fails.
TEST_F(VanillaInstall, HostileNamesCreateNothingOutsideTheDataFolder) {
  const std::string version = mirror.version_json();
  const std::string index = mirror.file(VanillaFileKind::assetsIndex).body;
  const MirrorFile& first_library = *mirror.library_files(kHost).front();
  const std::string library_path = first_library.relativePath.lexically_relative("libraries").generic_string();
  const std::string asset_hash = mirror.asset_files().front()->sha1;
  struct Case {
    const char* what;
    std::string version_json;
    std::string asset_index;
    MinecraftErrorCode code;
  };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  const std::string escape = "../../../../../../../../../../..";
  const std::vector<Case> cases = {
      {"library path", replaced(version, "\"path\":\"" + library_path + "\"", "\"path\":\"" + escape + "/evil-library.jar\""),
       index, MinecraftErrorCode::vanillaDependencyResolutionFailed},
      {"asset hash", version, replaced(index, asset_hash, escape + "/evil-asset"),
       MinecraftErrorCode::vanillaDependencyResolutionFailed},
      {"index id", replaced(version, "\"id\":\"5\"", "\"id\":\"" + escape + "/evil-index\""), index,
       MinecraftErrorCode::versionResolutionFailed},
  };
  for (const Case& c : cases) {
    server.script("GET", VanillaMirror::kAssetIndexPath, {FakeResponse::ok(c.asset_index)});
    std::string document = c.version_json;
    // The index's own digest and size follow its new text.
    document = replaced(document, mirror.file(VanillaFileKind::assetsIndex).sha1, testing::sha1_of(c.asset_index));
    document = replaced(document, "\"size\":" + std::to_string(index.size()) + ",",
                        "\"size\":" + std::to_string(c.asset_index.size()) + ",");
    mirror.serve_version_json(document);
    auto result = install();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, c.code) << c.what << ": " << result.error().message;
    for (const auto& entry : fs::directory_iterator(folder.scratch())) {
      EXPECT_EQ(entry.path().filename(), "appdata") << c.what;
    }
    for (const auto& entry : fs::directory_iterator(folder.app_data())) {
      EXPECT_EQ(entry.path().filename(), "Launcher Quorvane") << c.what;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.app_data())) {
      EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(VanillaInstall, TwoInstallsAtOnceBothEndWell) {
  auto first = std::async(std::launch::async, [&] { return install(); });
  auto second = std::async(std::launch::async, [&] { return install(); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  // One of them fetched everything; the other found it all in place.
  EXPECT_EQ(a->librariesDownloaded + b->librariesDownloaded, mirror.library_files(kHost).size());
  EXPECT_EQ(a->assetsDownloaded + b->assetsDownloaded, mirror.asset_files().size());
  expect_installed(folder, mirror);
}

TEST_F(VanillaInstall, TheBaseCommandInstallsTheThreeFilesAndItsCache) {
  auto base = install_main_instance_vanilla_base(folder.services);
  ASSERT_TRUE(base) << base.error().message;
  const MirrorFile& version = mirror.file(VanillaFileKind::versionJson);
  const MirrorFile& jar = mirror.file(VanillaFileKind::clientJar);
  const MirrorFile& index = mirror.file(VanillaFileKind::assetsIndex);
  EXPECT_EQ(base->manifestUrl, server.url(VanillaMirror::kManifestPath));
  EXPECT_EQ(base->versionJsonUrl, server.url(version.urlPath));
  EXPECT_EQ(base->versionJsonPath, folder.local(version));
  EXPECT_EQ(base->versionJsonSha1, version.sha1);
  EXPECT_EQ(base->clientJarPath, folder.local(jar));
  EXPECT_EQ(base->clientJarSha1, jar.sha1);
  EXPECT_EQ(base->assetsIndexId, "5");
  EXPECT_EQ(base->assetsIndexUrl, server.url(index.urlPath));
  EXPECT_EQ(base->assetsIndexSha1, index.sha1);
  EXPECT_EQ(server.requests().size(), 4u);
  auto cache = json::read_json_record<documents::VanillaValidationCache>(read_bytes(folder.cache_file()));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->entries.size(), 3u);

  // A manifest entry without a SHA-1: the key is left out of the reply.
  mirror.serve_manifest(R"({"versions":[{"id":"1.20.1","url":")" + server.url(version.urlPath) + R"("}]})");
  auto unchecked = install_main_instance_vanilla_base(folder.services);
  ASSERT_TRUE(unchecked);
  EXPECT_FALSE(unchecked->versionJsonSha1);
  auto reply = json::write_json_compact(*unchecked);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->find("versionJsonSha1"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::minecraft
