// The per-file check and download, and the pool that runs it, against a fake
// server with scripted answers.

#include "minecraft/vanilla/vanilla_file_task.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_http_server.hpp"
#include "minecraft/vanilla/install_support.hpp"
#include "minecraft/vanilla/vanilla_dependencies.hpp"
#include "platform/durable_files.hpp"
#include "support/flush_seams.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
using testing::sha1_of;
using testing::stderr_of;

const std::string kBody = "the bytes of one vanilla file\n";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class VanillaFileTask : public ::testing::Test {
 protected:
  VanillaFileJob job(std::string name, std::optional<std::string> sha1 = sha1_of(kBody),
                     std::optional<std::uint64_t> size = kBody.size(),
                     VanillaFileKind kind = VanillaFileKind::libraryArtifact) {
    return VanillaFileJob{kind, server.url("/" + name), temp / "lib" / name, std::move(sha1), size};
  }
  MinecraftResult<VanillaFileOutcome> sync(const VanillaFileJob& j) { return sync_vanilla_file(j, transfer); }
  std::optional<documents::VanillaValidationCacheEntry> entry(const fs::path& path) const {
    auto entries = cache->snapshot().entries;
    auto it = entries.find(cache->key(path));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  std::uint64_t millis_of(const fs::path& path) const {
    return modified_at_millis(platform::path_status(path)->file.modified);
  }

  TempFolder temp{"qv-file-task"};
  FakeHttpServer server;
  VanillaValidationCacheHandle cache =
      std::make_shared<SharedVanillaValidationCache>(documents::VanillaValidationCache{}, platform::kLinuxPlatform);
  VanillaTransfer transfer{net::build_http_client(net::default_http_client_settings()), cache, {},
                           std::make_shared<RenamedFolders>()};
  platform::FlushScope held;
};

TEST_F(VanillaFileTask, AnAbsentFileIsDownloadedAndRecorded) {
  server.script("GET", "/a.jar", {FakeResponse::ok(kBody)});
  const VanillaFileJob j = job("a.jar");
  std::optional<MinecraftResult<VanillaFileOutcome>> outcome;
  const std::string log = stderr_of([&] { outcome = sync(j); });
  ASSERT_TRUE(*outcome);
  EXPECT_EQ(**outcome, VanillaFileOutcome::downloaded);
  EXPECT_EQ(log, "[vanilla] Downloading libraryArtifact to " + j.path.string() + "\n");
  EXPECT_EQ(read_bytes(j.path), kBody);
  EXPECT_EQ(entry(j.path), (documents::VanillaValidationCacheEntry{sha1_of(kBody), kBody.size(), millis_of(j.path)}));
  EXPECT_TRUE(testing::part_files_below(temp.path()).empty());
}

TEST_F(VanillaFileTask, LocalFilesAreKeptByLengthCacheOrDigest) {
  const VanillaFileJob checked = job("checked.jar", upper(sha1_of(kBody)));
  fs::create_directories(checked.path.parent_path());
  write_bytes(checked.path, kBody);

  // Hashed once, recorded with its time; then a hit through the entry.
  std::string log = stderr_of([&] { ASSERT_EQ(sync(checked), VanillaFileOutcome::reused); });
  EXPECT_EQ(log, "[vanilla] Reusing valid local libraryArtifact at " + checked.path.string() + "\n");
  EXPECT_EQ(entry(checked.path)->modifiedAtMillis, millis_of(checked.path));
  log = stderr_of([&] { ASSERT_EQ(sync(checked), VanillaFileOutcome::reused); });
  EXPECT_EQ(log, "[vanilla] Reusing cached valid libraryArtifact at " + checked.path.string() + "\n");

  // The same bytes with another time are hashed again and the entry follows.
  fs::last_write_time(checked.path, fs::last_write_time(checked.path) - 10s);
  log = stderr_of([&] { ASSERT_EQ(sync(checked), VanillaFileOutcome::reused); });
  EXPECT_EQ(log, "[vanilla] Reusing valid local libraryArtifact at " + checked.path.string() + "\n");
  EXPECT_EQ(entry(checked.path)->modifiedAtMillis, millis_of(checked.path));

  // Without an expected digest, a file of the expected length is kept as it
  // is, whatever its content, and the cache is left alone.
  const VanillaFileJob unchecked = job("unchecked.jar", std::nullopt);
  write_bytes(unchecked.path, std::string(kBody.size(), 'x'));
  log = stderr_of([&] { ASSERT_EQ(sync(unchecked), VanillaFileOutcome::reused); });
  EXPECT_EQ(log, "[vanilla] Reusing local libraryArtifact without checksum at " + unchecked.path.string() + "\n");
  EXPECT_FALSE(entry(unchecked.path));
  EXPECT_TRUE(server.requests().empty());
}

// The pool settles on a look alone only what the check would keep without
// reading; every other file goes to a task, checked as if never looked at.
TEST_F(VanillaFileTask, APoolSettlesOnALookOnlyWhatNeedsNoReading) {
  const VanillaFileJob cached = job("cached.jar");
  const VanillaFileJob unchecked = job("unchecked.jar", std::nullopt);
  const VanillaFileJob resized = job("resized.jar");
  const VanillaFileJob unrecorded = job("unrecorded.jar");
  const VanillaFileJob absent = job("absent.jar");
  const VanillaFileJob folder = job("folder.jar");
  fs::create_directories(temp / "lib");
  for (const VanillaFileJob* j : {&cached, &unchecked, &unrecorded}) write_bytes(j->path, kBody);
  write_bytes(resized.path, kBody + "!");
  fs::create_directories(folder.path);
  cache->record(cached.path, sha1_of(kBody), kBody.size(), millis_of(cached.path));
  cache->record(resized.path, sha1_of(kBody), kBody.size() + 1, millis_of(resized.path));

  struct Case {
    const VanillaFileJob& job;
    std::optional<KeptUnread> kept;
  };
  const std::vector<Case> cases = {{cached, KeptUnread::cachedValid}, {unchecked, KeptUnread::withoutChecksum},
                                   {resized, std::nullopt},         {unrecorded, std::nullopt},
                                   {absent, std::nullopt},          {folder, std::nullopt}};
  const auto entries_before = cache->snapshot();
  const std::string looked = stderr_of([&] {
    for (const Case& c : cases) EXPECT_EQ(keep_without_reading(c.job, *cache), c.kept) << c.job.path;
  });
  EXPECT_EQ(looked, "");
  EXPECT_EQ(cache->snapshot(), entries_before);
  EXPECT_EQ(kept_unread_line(cached, KeptUnread::cachedValid),
            "Reusing cached valid libraryArtifact at " + cached.path.string());

  server.script("GET", "/resized.jar", {FakeResponse::ok(kBody)});
  server.script("GET", "/absent.jar", {FakeResponse::ok(kBody)});
  std::optional<MinecraftResult<PoolCounts>> counts;
  const std::string log =
      stderr_of([&] { counts = join_vanilla_tasks({cached, unchecked, resized, unrecorded, absent}, 2, transfer); });
  ASSERT_TRUE(*counts);
  EXPECT_EQ(**counts, (PoolCounts{2, 3}));
  for (const std::string& line : {"Reusing cached valid libraryArtifact at " + cached.path.string(),
                                 "Reusing local libraryArtifact without checksum at " + unchecked.path.string(),
                                 "Existing libraryArtifact size mismatch, redownloading " + resized.path.string(),
                                 "Reusing valid local libraryArtifact at " + unrecorded.path.string(),
                                 "Downloading libraryArtifact to " + absent.path.string()}) {
    const std::size_t at = log.find("[vanilla] " + line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(log.find("[vanilla] " + line + "\n", at + 1), std::string::npos) << line;
  }
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(read_bytes(resized.path), kBody);
  EXPECT_TRUE(entry(unrecorded.path));

  // The folder is left to its task, which refuses it as the check does.
  auto refused = join_vanilla_tasks({cached, folder}, 2, transfer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().details, "Le chemin local attendu existe deja mais n'est pas un fichier.");
}

// A download leaves its folder's sync to the run, which syncs each folder
// once at its end: every task of a pool notes into the run's one list.
TEST_F(VanillaFileTask, APoolNotesTheFoldersItsDownloadsRenamedInto) {
  const VanillaFileJob first = job("a/one.jar");
  const VanillaFileJob second = job("b/two.jar");
  const VanillaFileJob kept = job("c/kept.jar", std::nullopt);
  fs::create_directories(kept.path.parent_path());
  write_bytes(kept.path, kBody);
  server.script("GET", "/a/one.jar", {FakeResponse::ok(kBody)});
  server.script("GET", "/b/two.jar", {FakeResponse::ok(kBody)});
  std::optional<MinecraftResult<PoolCounts>> counts;
  (void)stderr_of([&] { counts = join_vanilla_tasks({first, second, kept}, 2, transfer); });
  ASSERT_TRUE(*counts);
  EXPECT_EQ(**counts, (PoolCounts{2, 1}));
  using Folders = std::set<fs::path::string_type>;
  EXPECT_EQ(transfer.renamed->folders(), (Folders{(temp / "lib" / "a").native(), (temp / "lib" / "b").native()}));
  ASSERT_TRUE(transfer.renamed->sync_all(held));
  EXPECT_TRUE(transfer.renamed->folders().empty());
}

// A file found valid by hashing may be one that a run cut off before its
// final flush renamed into place: the cache is about to vouch for it, so it is
// flushed with the run's downloads. A file the cache already vouched for is not.
TEST_F(VanillaFileTask, AFileFoundValidByHashingIsFlushedWithTheRun) {
  const VanillaFileJob hashed = job("d/hashed.jar");
  fs::create_directories(hashed.path.parent_path());
  write_bytes(hashed.path, kBody);
  std::optional<MinecraftResult<VanillaFileOutcome>> outcome;
  (void)stderr_of([&] { outcome = sync(hashed); });
  ASSERT_TRUE(*outcome);
  EXPECT_EQ(**outcome, VanillaFileOutcome::reused);
  using Folders = std::set<fs::path::string_type>;
  EXPECT_EQ(transfer.renamed->folders(), (Folders{(temp / "lib" / "d").native()}));
  ASSERT_TRUE(transfer.renamed->sync_all(held));
  (void)stderr_of([&] { outcome = sync(hashed); });  // now a cache hit
  ASSERT_TRUE(*outcome);
  EXPECT_TRUE(transfer.renamed->folders().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(VanillaFileTask, AFailedRedownloadKeepsTheOldFileWithoutEntry) {
  const VanillaFileJob j = job("short.jar");
  fs::create_directories(j.path.parent_path());
  write_bytes(j.path, kBody.substr(1));
  cache->record(j.path, sha1_of(kBody), kBody.size() - 1, millis_of(j.path));
  server.script("GET", "/short.jar", {FakeResponse::with_status(404)});

  std::optional<MinecraftResult<VanillaFileOutcome>> outcome;
  const std::string log = stderr_of([&] { outcome = sync(j); });
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(log, "[vanilla] Existing libraryArtifact size mismatch, redownloading " + j.path.string() +
                     "\n[vanilla] Downloading libraryArtifact to " + j.path.string() + "\n");
  EXPECT_EQ(read_bytes(j.path), kBody.substr(1));
  EXPECT_FALSE(entry(j.path));
  EXPECT_EQ(server.requests().size(), 1u);
}

// Each failing answer: its code, its details, and how many attempts it took.
TEST_F(VanillaFileTask, FailedDownloadsReportThePartsTexts) {
  const std::string empty_sha1 = sha1_of("");
  FakeResponse short_body = FakeResponse::ok(kBody.substr(0, 10));
  short_body.declaredLength = kBody.size();
  struct Case {
    const char* name;
    std::vector<FakeResponse> answers;
    MinecraftErrorCode code;
    std::string details;
    std::size_t attempts;
  };
  const std::vector<Case> cases = {
      {"404", {FakeResponse::with_status(404)}, MinecraftErrorCode::vanillaFileDownloadFailed,
       "Le serveur distant a retourne le statut HTTP 404 Not Found.", 1},
      {"204", {FakeResponse::with_status(204)}, MinecraftErrorCode::vanillaFileDownloadFailed,
       "Le serveur distant a retourne le statut HTTP 204 No Content.", 1},
      {"206", {FakeResponse::with_status(206, kBody)}, MinecraftErrorCode::vanillaFileDownloadFailed,
       "Le serveur distant a retourne le statut HTTP 206 Partial Content.", 1},
      {"599", {FakeResponse::with_status(599)}, MinecraftErrorCode::vanillaFileDownloadFailed,
       "Le serveur distant a retourne le statut HTTP 599 <unknown status code>.", 3},
      {"announced-length", {FakeResponse::ok(kBody + "!")}, MinecraftErrorCode::vanillaFileValidationFailed,
       "Content-Length distant: " + std::to_string(kBody.size() + 1) + " octets. Taille attendue: " +
           std::to_string(kBody.size()) + " octets.",
       1},
      // A connection closed before the announced length is a broken body
      // stream for the HTTP client, so it is retried like one.
      {"short-body", {short_body}, MinecraftErrorCode::vanillaFileDownloadFailed,
       "Impossible de lire le flux telecharge: transfer closed with 20 bytes remaining to read", 3},
      {"digest", {FakeResponse::ok(upper(kBody))}, MinecraftErrorCode::vanillaFileValidationFailed,
       "Checksum SHA-1 attendu: " + sha1_of(kBody) + ". Checksum calcule: " + sha1_of(upper(kBody)) + ".", 1},
  };
  for (const Case& c : cases) {
    const VanillaFileJob j = job(c.name);
    server.script("GET", "/" + std::string(c.name), c.answers);
    std::optional<MinecraftResult<VanillaFileOutcome>> outcome;
    const std::string log = stderr_of([&] { outcome = sync(j); });
    ASSERT_FALSE(*outcome) << c.name;
    EXPECT_EQ(outcome->error().code, c.code) << c.name;
    EXPECT_EQ(outcome->error().details, c.details) << c.name;
    EXPECT_EQ(outcome->error().path, j.path) << c.name;
    EXPECT_EQ(server.requests_to("/" + std::string(c.name)).size(), c.attempts) << c.name;
    if (c.code == MinecraftErrorCode::vanillaFileDownloadFailed) {
      EXPECT_EQ(outcome->error().message,
                "Impossible de telecharger le fichier vanilla 'libraryArtifact' depuis '" + j.url + "'.");
    } else {
      EXPECT_EQ(outcome->error().message, "Le fichier vanilla local 'libraryArtifact' est invalide ou incomplet.");
    }
    if (c.attempts == 3) {
      EXPECT_NE(log.find("[vanilla] Retry 2/3 for " + j.path.string() + " after 250ms\n"), std::string::npos);
      EXPECT_NE(log.find("[vanilla] Retry 3/3 for " + j.path.string() + " after 500ms\n"), std::string::npos);
    } else {
      EXPECT_EQ(log.find("Retry"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(fs::exists(j.path)) << c.name;
    EXPECT_TRUE(testing::part_files_below(temp.path()).empty()) << c.name;
  }

  // An empty body where a digest is expected, and an answer without a length
  // for a job without a size (only the digest applies).
  const VanillaFileJob empty = job("empty", sha1_of(kBody), std::nullopt);
  server.script("GET", "/empty", {FakeResponse::ok("")});
  auto emptied = sync(empty);
  ASSERT_FALSE(emptied);
  EXPECT_EQ(emptied.error().details, "Checksum SHA-1 attendu: " + sha1_of(kBody) + ". Checksum calcule: " + empty_sha1 + ".");
  const VanillaFileJob chunked = job("chunked", sha1_of(kBody), std::nullopt);
  server.script("GET", "/chunked", {FakeResponse::chunked(kBody)});
  EXPECT_EQ(sync(chunked), VanillaFileOutcome::downloaded);
}

// A body that keeps coming past the expected size is cut off at once: an
// endless answer cannot fill the disk.
TEST_F(VanillaFileTask, ABodyPastItsSizeIsCutOff) {
  const std::string huge(8u << 20, 'z');
  server.script("GET", "/huge", {FakeResponse::chunked(huge)});
  const VanillaFileJob j = job("huge", std::nullopt, 10);
  auto outcome = sync(j);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, MinecraftErrorCode::vanillaFileValidationFailed);
  const std::string& details = *outcome.error().details;
  ASSERT_TRUE(details.starts_with("Taille attendue: 10 octets. Taille telechargee: ")) << details;
  const std::uint64_t received = std::stoull(details.substr(details.find("telechargee: ") + 13));
  EXPECT_GT(received, 10u);
  EXPECT_LT(received, huge.size() / 2);  // the first of the two halves had not even arrived
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(testing::part_files_below(temp.path()).empty());

  // The version document has no expected size: the cap for documents read
  // whole applies.
  const std::string oversized(vanilla_document_size_cap() + 1, '{');
  server.script("GET", "/version.json", {FakeResponse::chunked(oversized)});
  const VanillaFileJob document = job("version.json", std::nullopt, std::nullopt, VanillaFileKind::versionJson);
  auto capped = download_vanilla_file(document, transfer);
  ASSERT_FALSE(capped);
  EXPECT_TRUE(capped.error().details->starts_with("Taille maximale: " + std::to_string(vanilla_document_size_cap()) +
                                                  " octets. Taille telechargee: "))
      << *capped.error().details;
  EXPECT_FALSE(fs::exists(document.path));
}

// Sizes from the metadata and from the answer are outside input: one above
// the kind's cap is refused before a single byte is written.
TEST_F(VanillaFileTask, SizesAboveTheKindsCapAreRefusedBeforeAnyByte) {
  const std::uint64_t absurd = 1'000'000'000'000'000ull;
  const VanillaFileJob declared = job("client.jar", sha1_of(kBody), absurd, VanillaFileKind::clientJar);
  auto refused = download_vanilla_file(declared, transfer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::vanillaFileValidationFailed);
  EXPECT_EQ(refused.error().details, "Taille attendue: 1000000000000000 octets. Taille maximale: " +
                                         std::to_string(kClientJarMaxBytes) + " octets.");
  EXPECT_TRUE(server.requests().empty());

  FakeResponse announced = FakeResponse::with_status(200, "x");
  announced.declaredLength = kAssetObjectMaxBytes + 1;
  server.script("GET", "/asset", {announced});
  auto cut = download_vanilla_file(job("asset", std::nullopt, std::nullopt, VanillaFileKind::assetObject), transfer);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().details, "Content-Length distant: " + std::to_string(kAssetObjectMaxBytes + 1) +
                                     " octets. Taille maximale: " + std::to_string(kAssetObjectMaxBytes) + " octets.");
  EXPECT_FALSE(fs::exists(temp / "lib" / "asset"));
  EXPECT_TRUE(testing::part_files_below(temp.path()).empty());
}

TEST_F(VanillaFileTask, LocalWriteFailuresNameTheirPath) {
  server.script("GET", "/x.jar", {FakeResponse::ok(kBody)});
  // A file where the parent folder should be.
  write_bytes(temp / "blocker", "");
  VanillaFileJob blocked = job("x.jar");
  blocked.path = temp / "blocker" / "x.jar";
  auto parent = download_vanilla_file(blocked, transfer);
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(parent.error().path, temp / "blocker");
  EXPECT_EQ(parent.error().message, "Impossible d'ecrire un fichier vanilla local dans '" + (temp / "blocker").string() + "'.");

  // A rename over a folder that is not empty is refused: the error names the
  // target, the temporary file is gone.
  VanillaFileJob over_folder = job("x.jar");
  fs::create_directories(over_folder.path / "inside");
  auto replaced = download_vanilla_file(over_folder, transfer);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(replaced.error().path, over_folder.path);
  EXPECT_TRUE(testing::part_files_below(temp.path()).empty());
}

// The first failure of a pool stops the transfers still running and starts
// nothing more; nothing is left half-written.
TEST_F(VanillaFileTask, ThePoolStopsAtItsFirstFailure) {
  std::vector<VanillaFileJob> jobs;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "stalled-" + std::to_string(i);
    server.script("GET", "/" + name, {FakeResponse::stalled_body(kBody.substr(0, 5), kBody.size(), 30s)});
    jobs.push_back(job(name));
  }
  server.script("GET", "/missing", {FakeResponse::with_status(404).with_header("X-Slow", "1")});
  jobs.push_back(job("missing"));
  for (int i = 0; i < 5; ++i) {
    const std::string name = "later-" + std::to_string(i);
    server.script("GET", "/" + name, {FakeResponse::ok(kBody)});
    jobs.push_back(job(name));
  }
  const auto started = std::chrono::steady_clock::now();
  auto counts = join_vanilla_tasks(jobs, 4, transfer);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().details, "Le serveur distant a retourne le statut HTTP 404 Not Found.");
  EXPECT_LT(took, 10s);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(server.requests_to("/later-" + std::to_string(i)).empty());
  EXPECT_TRUE(testing::part_files_below(temp.path()).empty());

  // Counting: every job once, by its outcome.
  std::vector<VanillaFileJob> fine;
  for (int i = 0; i < 5; ++i) fine.push_back(job("later-" + std::to_string(i)));
  write_bytes(fine[0].path, kBody);
  auto counted = join_vanilla_tasks(fine, 2, transfer);
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, (PoolCounts{4, 1}));
  EXPECT_EQ(join_vanilla_tasks({}, 2, transfer), PoolCounts{});
}

// Each download follows the run's rule, asked of its own handle: a file in a
// folder the run held from its start, on a file system known to report every
// failure to the run's flush, is left to that flush; one on another file
// system (a version folder that is another mount) is flushed through its own
// handle, so a write-back failure of it that another flush saw first fails
// the task, and the cache never vouches for it.
TEST_F(VanillaFileTask, EachDownloadIsFlushedAsTheRunsRuleAsksOfItsOwnHandle) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-file-task");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  quorvane::testing::GivenFileSystemType given(temp.path(), quorvane::testing::kExt4Type);
  auto run = platform::FlushScope::hold(std::vector{temp.path()});
  ASSERT_TRUE(run);
  transfer.fileSync = run->file_sync_rule();
  for (const bool on_other : {false, true}) {
    SCOPED_TRACE(on_other ? "another file system" : "the held one");
    VanillaFileJob j = job(on_other ? "other.jar" : "held.jar", sha1_of(kBody), kBody.size(),
                           VanillaFileKind::clientJar);
    if (on_other) j.path = *other / "other.jar";
    FakeResponse answer = FakeResponse::ok(kBody);
    answer.midway = [&] {
      EXPECT_TRUE(quorvane::testing::wait_for_part_file(j.path));
      EXPECT_TRUE(platform::inject_seen_write_back_failure(j.path.parent_path(),
                                                           std::make_error_code(std::errc::io_error)));
    };
    server.script("GET", on_other ? "/other.jar" : "/held.jar", {answer});
    std::optional<MinecraftResult<VanillaFileOutcome>> outcome;
    (void)stderr_of([&] { outcome = sync(j); });
    if (on_other) {
      ASSERT_FALSE(*outcome);
      EXPECT_EQ(outcome->error().code, MinecraftErrorCode::vanillaFileWriteFailed);
      EXPECT_FALSE(fs::exists(j.path));
      EXPECT_FALSE(entry(j.path));
    } else {
      ASSERT_TRUE(*outcome) << outcome->error().message;
      EXPECT_FALSE(run->flush());
    }
  }
}

}  // namespace
}  // namespace quorvane::minecraft
