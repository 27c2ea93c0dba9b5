/*
 * Runs the Java runtime installer end to end against a fake HTTP server and a temporary launcher
 * folder, then checks the returned value, the error payload, the server's request log and what is
 * left on disk. `serve` builds a small archive and scripts three linked answers from it: the API's
 * JSON, the package and its checksum file. It has to run before the install, because size, digest
 * and bytes must agree unless a test breaks one of them on purpose. The lock tests also hold the
 * install lock themselves to play a second launcher. The last two tests need no server and call
 * the naming and error-mapping functions directly.
 */
#include "minecraft/runtime/install.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/archive_builder.hpp"
#include "fakes/fake_http_server.hpp"
#include "download/download_retry.hpp"
#include "platform/durable_files.hpp"
#include "platform/files.hpp"
#include "runtime_test_support.hpp"
#include "support/digests.hpp"

namespace quorvane::runtime {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using minecraft::MinecraftErrorCode;
using quorvane::testing::Container;
using quorvane::testing::EntryType;
using quorvane::testing::sha256_of;
using quorvane::testing::TestEntry;
using testing::java_version_script;
using testing::paths_under;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;
using testing::write_fake_java;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// This one name appears in the API answer, the package URL, the checksum file's line and the path
// of the downloaded archive, so all four change together.
constexpr std::string_view kPackageName = "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz";
// The `+` cannot be expected in the install folder's name: `17.0.13+11` turns into
// `temurin-17.0.13_11-linux-x64-jre`.
constexpr std::string_view kSemver = "17.0.13+11";
constexpr std::string_view kApiPath = "/v3/assets/latest/17/hotspot";
const std::string kPackagePath = "/binary/" + std::string(kPackageName);
// Built from kPackagePath, so it has to stay below it: namespace-scope objects of one file that
// need run-time construction are initialised in the order they are defined.
const std::string kChecksumPath = kPackagePath + ".sha256.txt";
// The slash at the end lets entry names be made by plain concatenation. The installer keeps this
// folder, so the runtime home lies one level below the install folder.
constexpr std::string_view kTop = "jdk-17.0.13+11-jre/";

// The smallest tree these tests install: a runnable java, a relative symbolic link and two plain
// files. `version` changes only what the script prints. The `release` file says 17.0.13 in either
// case, so a refusal of "1.8.0_401" has to come from running java and not from reading that file.
std::vector<TestEntry> runtime_entries(std::string_view version = "17.0.13") {
  const std::string top(kTop);
  return {
      {top, "", EntryType::folder, 0755},
      {top + "bin/java", "#!/bin/sh\n" + java_version_script(version) + "\n", EntryType::file, 0755},
      {top + "legal/java.base/LICENSE", "GPLv2 with Classpath Exception\n"},
      {top + "legal/java.desktop/LICENSE", "../java.base/LICENSE", EntryType::link, 0777},
      {top + "release", "JAVA_VERSION=\"17.0.13\"\n"},
  };
}

// Holds one launcher folder, one server and the services that join them. GoogleTest makes a fresh
// object for each test, but scopes and loops inside a test share it, so their request counts add
// up. Member order matters: `paths_` is computed from `app_data_`, and `services_` asks `server_`
// for its origin while it is being built.
class RuntimeInstall : public ::testing::Test {
 protected:
  TempFolder app_data_;
  storage::LauncherPaths paths_ = paths_under(app_data_.path());
  FakeHttpServer server_;
  Services services_ = make_services();
  // The archive most recently built by `serve`. Tests take the expected digest and size from it,
  // and the write-back test serves it again from its own handler.
  std::string package_bytes_;

  Services make_services() {
    Services services;
    services.settings.adoptium_api_origin = server_.origin();
    services.http = [] { return net::build_http_client(net::HttpClientSettings{5s, 5s, {}}); };
    // Fixed rather than detected, because the expected folder name below ends in linux-x64-jre.
    services.host = platform::kLinuxPlatform;
    return services;
  }

  fs::path installs() const { return paths_.runtime / "java/installs"; }
  // Spelled out instead of computed with `java_install_dir_name`, so a change in that function's
  // result fails here too.
  fs::path install_dir() const { return installs() / "temurin-17.0.13_11-linux-x64-jre"; }
  fs::path archive_path() const { return paths_.temp / "java" / kPackageName; }

  // Serves a release whose package is these entries, its checksum file naming
  // `digest` (the package's own by default).
  void serve(const std::vector<TestEntry>& entries, std::optional<std::string> digest = std::nullopt,
             std::string package_link = {}) {
    // The archive is read back into memory before this function returns, so no scripted answer
    // depends on the scratch folder.
    TempFolder scratch;
    quorvane::testing::write_archive(scratch / "p.tar.gz", Container::tarGz, entries);
    // Must come before the scripts below, which take the size and the default digest from these
    // bytes.
    package_bytes_ = read_bytes(scratch / "p.tar.gz");
    // An empty link means the package sits on the fake server. Only the plain http case passes one
    // of its own.
    if (package_link.empty()) package_link = server_.url(kPackagePath);
    // Scripting a path again replaces its earlier answer. Tests rely on this when they call
    // `serve` and then override one path, and when they serve a new archive in each round. The
    // JSON has no checksum field of its own, which leaves the checksum link as the only source.
    server_.script("GET", std::string(kApiPath),
                   {FakeResponse::json(R"([{"binary":{"package":{"name":")" + std::string(kPackageName) +
                                       R"(","link":")" + package_link + R"(","checksum_link":")" +
                                       server_.url(kChecksumPath) + R"(","size":)" +
                                       std::to_string(package_bytes_.size()) +
                                       R"(}},"version":{"major":17,"semver":")" + std::string(kSemver) + R"("}}])")});
    server_.script("GET", kPackagePath, {FakeResponse::ok(package_bytes_, "application/x-gzip")});
    // Digest, two spaces and file name, the line layout that sha256sum prints. A digest passed by
    // the caller changes only this file, so the package then disagrees with its published
    // checksum.
    server_.script("GET", kChecksumPath,
                   {FakeResponse::ok(digest.value_or(sha256_of(package_bytes_)) + "  " + std::string(kPackageName) + "\n",
                                     "text/plain")});
  }

  // A folder that does not exist gives an empty list, since the error stops the loop before its
  // first round. An "is empty" check therefore holds whether the folder was never made or was
  // emptied. Names that begin with a dot are listed too, which is how a left-over staging folder
  // shows up. The order is unspecified, so compare in order only when one name is expected.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  }
};

// The first install has to go through download, checksum, extraction, version check and manifest.
// The second has to be answered from disk alone.
TEST_F(RuntimeInstall, InstallsVerifiesRecordsAndThenReuses) {
  serve(runtime_entries());
  auto installed = install_java_runtime(services_, paths_);
  ASSERT_TRUE(installed) << installed.error().message << " " << installed.error().details.value_or("");

  // The archive's top folder is kept inside the install folder, so the home is `install_dir()`
  // plus that folder and not `install_dir()` itself.
  const fs::path home = install_dir() / "jdk-17.0.13+11-jre";
  const fs::path java = home / "bin/java";
  const fs::path manifest = paths_.runtime / "java/runtime.json";
  const std::string digest = sha256_of(package_bytes_);
  // Compares the whole struct. The version output is the two lines the fake java prints, joined by
  // a line feed with no line feed at the end.
  EXPECT_EQ(*installed, (JavaRuntimeInstallResult{
                            .installed = true,
                            .distribution = "temurin",
                            .version = "17.0.13",
                            .javaExecutablePath = java,
                            .runtimeHome = home,
                            .installDir = install_dir(),
                            .packageName = std::string(kPackageName),
                            .packageUrl = server_.url(kPackagePath),
                            .packageArchivePath = archive_path(),
                            .manifestPath = manifest,
                            .versionOutput = "openjdk version \"17.0.13\" 2024-10-15\nOpenJDK Runtime Environment "
                                             "Temurin (build 17.0.13)",
                        }));
  // A byte-for-byte comparison, so key order, the indent of two spaces and the missing final line
  // feed all count. `apiChecksum` is null because the served JSON carries no checksum, and
  // `checksumSource` names the link for the same reason.
  EXPECT_EQ(read_bytes(manifest),
            "{\n"
            "  \"distribution\": \"temurin\",\n"
            "  \"version\": \"17.0.13\",\n"
            "  \"majorVersion\": 17,\n"
            "  \"packageName\": \"" + std::string(kPackageName) + "\",\n"
            "  \"packageUrl\": \"" + server_.url(kPackagePath) + "\",\n"
            "  \"checksum\": \"" + digest + "\",\n"
            "  \"checksumSource\": \"checksum_link\",\n"
            "  \"apiChecksum\": null,\n"
            "  \"checksumLink\": \"" + server_.url(kChecksumPath) + "\",\n"
            "  \"checksumLinkChecksum\": \"" + digest + "\",\n"
            "  \"packageSize\": " + std::to_string(package_bytes_.size()) + ",\n"
            "  \"installDir\": \"" + install_dir().string() + "\",\n"
            "  \"runtimeHome\": \"" + home.string() + "\",\n"
            "  \"javaExecutablePath\": \"" + java.string() + "\"\n"
            "}");
  // A successful install leaves the downloaded archive in the temp folder.
  EXPECT_EQ(read_bytes(archive_path()), package_bytes_);
  // The archive gives java mode 0755. If extraction dropped the execute bit, the runtime could not
  // be started.
  EXPECT_TRUE((fs::status(java).permissions() & fs::perms::owner_exec) != fs::perms::none);
  const fs::path link = home / "legal/java.desktop/LICENSE";
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  // The target must stay the relative text from the archive. It then resolves wherever the tree
  // sits, while an absolute path into a staging folder would dangle once that folder is gone.
  EXPECT_EQ(fs::read_symlink(link), "../java.base/LICENSE");
  // Reads through the link, which shows that it reaches the java.base file inside the installed
  // tree.
  EXPECT_EQ(read_bytes(link), "GPLv2 with Classpath Exception\n");
  // One name exactly, so no staging folder stays beside the finished install.
  EXPECT_THAT(names_in(installs()), ::testing::ElementsAre("temurin-17.0.13_11-linux-x64-jre"));
  EXPECT_THAT(server_.requests_to(kPackagePath), SizeIs(1));

  // The second install finds the recorded runtime and asks nothing.
  const std::size_t requests_before = server_.requests().size();
  auto again = install_java_runtime(services_, paths_);
  ASSERT_TRUE(again);
  // Counted over all paths: even the API question must not be sent again.
  EXPECT_EQ(server_.requests().size(), requests_before);
  // No archive path is how a result tells a reused runtime from a freshly installed one. The test
  // with two installs at once relies on this as well.
  EXPECT_FALSE(again->packageArchivePath.has_value());
  EXPECT_EQ(again->manifestPath, manifest);
  EXPECT_EQ(again->javaExecutablePath, java);
}

// One archive that must be refused, with the error it must give. `name` only labels failed checks.
struct FailureCase {
  std::string name;
  std::vector<TestEntry> entries;
  MinecraftErrorCode code;
  std::string message;
  std::string details;  // exact, or the start of it when `details_prefix`
  bool details_prefix = false;
};

// Five archives fail during extraction. The last two extract well and fail when java is looked for
// or run. The cases share one launcher folder, so each must leave nothing behind: an accepted
// runtime left by one round would be reused by the next, and that round would then succeed.
TEST_F(RuntimeInstall, HostileArchivesAreRefusedAndLeaveNothingBehind) {
  const std::string top(kTop);
  // Appends the bad entry to a complete, valid runtime, so only that entry can be the cause of the
  // refusal.
  auto with = [&](std::vector<TestEntry> extra) {
    std::vector<TestEntry> entries = runtime_entries();
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  };
  const std::string archive = archive_path().string();
  // An absolute path inside the test's own temporary folder, so a stray write can be looked for
  // without touching the rest of the machine.
  const fs::path outside = app_data_ / "outside-evil";
  // In "link-out" the first added entry is a link to /etc and the second is a file below that
  // link. The expected error names the link, so the refusal comes before the file would be written
  // through it. "no-java" replaces the whole tree instead of adding to it, leaving no binary to
  // find.
  const std::vector<FailureCase> cases = {
      {"dot-dot", with({{"../evil", "x"}}), MinecraftErrorCode::javaRuntimeExtractFailed,
       "Impossible d'extraire le runtime Java local.",
       "L'entree tar.gz '../evil' est invalide pour une extraction securisee."},
      {"absolute", with({{outside.string(), "x"}}), MinecraftErrorCode::javaRuntimeExtractFailed,
       "Impossible d'extraire le runtime Java local.",
       "L'entree tar.gz '" + outside.string() + "' est invalide pour une extraction securisee."},
      {"link-out", with({{top + "etc", "/etc", EntryType::link, 0777}, {top + "etc/evil-runtime-test", "x"}}),
       MinecraftErrorCode::javaRuntimeExtractFailed, "Impossible d'extraire le runtime Java local.",
       "L'entree tar.gz '" + top + "etc' est invalide pour une extraction securisee."},
      {"hard-link", with({{top + "bin/java2", top + "bin/java", EntryType::hardLink}}),
       MinecraftErrorCode::javaRuntimeExtractFailed, "Impossible d'extraire le runtime Java local.",
       "L'entree tar.gz '" + top + "bin/java2' est invalide pour une extraction securisee."},
      {"fifo", with({{top + "pipe", "", EntryType::fifo}}), MinecraftErrorCode::javaRuntimeExtractFailed,
       "Impossible d'extraire le runtime Java local.",
       "L'entree tar.gz '" + top + "pipe' est invalide pour une extraction securisee."},
      {"java-8", runtime_entries("1.8.0_401"), MinecraftErrorCode::javaRuntimeValidationFailed,
       "Le runtime Java local est incompatible avec Minecraft 1.20.1 / Forge.",
       "Java 17 requis, mais la version detectee est '1.8.0_401'."},
      {"no-java", {{top + "release", "x"}}, MinecraftErrorCode::javaRuntimeValidationFailed,
       "Aucun binaire java n'a ete trouve apres l'extraction du runtime Java.",
       "L'archive extraite ne contient pas de binaire Java exploitable."},
  };
  for (const FailureCase& c : cases) {
    serve(c.entries);
    auto result = install_java_runtime(services_, paths_);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    EXPECT_EQ(result.error().details, c.details) << c.name;
    // Extraction errors point at the archive, which is what could not be read. Validation errors
    // point at the final install folder.
    if (c.code == MinecraftErrorCode::javaRuntimeExtractFailed) {
      EXPECT_EQ(result.error().path, archive_path());
    } else {
      // Never the staging folder, which is gone by now.
      EXPECT_EQ(result.error().path, install_dir()) << c.name;
    }
    EXPECT_THAT(names_in(installs()), IsEmpty()) << c.name;
    EXPECT_FALSE(fs::exists(paths_.runtime / "java/runtime.json")) << c.name;
    // `symlink_status` does not follow links, so a dangling link left behind would count as
    // existing here as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths_.runtime / "java/evil"))) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.name;
    // Where the second entry of "link-out" would land if the link were followed.
    EXPECT_FALSE(fs::exists("/etc/evil-runtime-test")) << c.name;
  }
}

// Four failures run one after the other on the same folder and server. Each must leave no usable
// runtime, or the next scope would reuse it and succeed. The check after the last scope covers all
// four.
TEST_F(RuntimeInstall, TransferFailures) {
  const std::string package_url = server_.url(kPackagePath);
  {
    SCOPED_TRACE("checksum mismatch");
    // Sixty-four hex digits have the form of a SHA-256 value, so the install fails on the
    // comparison and not because the checksum file cannot be read.
    serve(runtime_entries(), std::string(64, 'c'));
    auto result = install_java_runtime(services_, paths_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeChecksumFailed);
    EXPECT_EQ(result.error().message,
              "Le checksum du runtime Java telecharge ne correspond pas a la valeur attendue.");
    EXPECT_EQ(result.error().path, archive_path());
    EXPECT_THAT(*result.error().details,
                HasSubstr(" Package: '" + std::string(kPackageName) +
                          "'. Source du checksum selectionne: checksum_link. Checksum utilise: " +
                          std::string(64, 'c') + ". Taille package Adoptium: " +
                          std::to_string(package_bytes_.size()) + " octets. Checksum link Adoptium: " +
                          server_.url(kChecksumPath) + ". Checksum lu depuis checksum_link: " +
                          std::string(64, 'c') + "."));
    // The mismatching archive is deleted, so a later install cannot pick it up.
    EXPECT_FALSE(fs::exists(archive_path()));
  }
  {
    SCOPED_TRACE("package 404");
    serve(runtime_entries());
    // Replaces the good package answer that `serve` has just scripted. The API and checksum
    // answers stay valid.
    server_.script("GET", kPackagePath, {FakeResponse::with_status(404)});
    // The first scope already fetched this path, so only the difference means something. One more
    // request and no second one shows that a 404 is not tried again.
    const std::size_t before = server_.requests_to(kPackagePath).size();
    auto result = install_java_runtime(services_, paths_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeDownloadFailed);
    EXPECT_EQ(result.error().message, "Impossible de telecharger le runtime Java depuis '" + package_url + "'.");
    EXPECT_EQ(server_.requests_to(kPackagePath).size(), before + 1);
  }
  {
    SCOPED_TRACE("api 204");
    // 204 is a success status without a body, so a check for "2xx" alone would let it pass with no
    // package to read.
    server_.script("GET", std::string(kApiPath), {FakeResponse::with_status(204)});
    auto result = install_java_runtime(services_, paths_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeApiFailed);
    EXPECT_EQ(result.error().details, "L'API Adoptium a retourne le statut HTTP 204 No Content.");
  }
  {
    SCOPED_TRACE("plain http package");
    // Only the link's scheme is at issue. The reserved .invalid domain makes sure the name does
    // not resolve, even if a request were tried.
    serve(runtime_entries(), std::nullopt, "http://downloads.example.invalid/p.tar.gz");
    // Counts requests to all paths, so fetching the checksum before refusing the link would show
    // up as well.
    const std::size_t before = server_.requests().size();
    auto result = install_java_runtime(services_, paths_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeApiFailed);
    EXPECT_EQ(result.error().details, "L'URL du package Adoptium 'http://downloads.example.invalid/p.tar.gz' doit "
                                      "utiliser https. Package: '" + std::string(kPackageName) + "'.");
    EXPECT_EQ(server_.requests().size(), before + 1);  // the API question only
  }
  EXPECT_THAT(names_in(installs()), IsEmpty());
}

// The answer scripted second differs from the one made by `serve` only in its size of 10^15 bytes.
// The package itself is tiny, so the refusal can rest only on the announced number.
TEST_F(RuntimeInstall, APackageSizeAboveTheBoundIsRefusedBeforeAnyByte) {
  serve(runtime_entries());
  server_.script("GET", std::string(kApiPath),
                 {FakeResponse::json(R"([{"binary":{"package":{"name":")" + std::string(kPackageName) +
                                     R"(","link":")" + server_.url(kPackagePath) + R"(","checksum_link":")" +
                                     server_.url(kChecksumPath) +
                                     R"(","size":1000000000000000}},"version":{"major":17,"semver":")" +
                                     std::string(kSemver) + R"("}}])")});
  auto result = install_java_runtime(services_, paths_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeDownloadFailed);
  // The bound is printed from the constant, so the test follows if the limit changes.
  EXPECT_THAT(*result.error().details,
              StartsWith("La taille attendue de 1000000000000000 octets depasse la taille maximale de " +
                         std::to_string(kRuntimeArchiveMaxBytes) + " octets."));
  // Refused on the announced size alone: the package is not even requested.
  EXPECT_TRUE(server_.requests_to(kPackagePath).empty());
  EXPECT_FALSE(fs::exists(archive_path()));
}

TEST_F(RuntimeInstall, DamagedEarlierInstallAndAbandonedStagingAreReplaced) {
  // A java that sits at the right path but exits with 1. Its presence alone must not count as an
  // installed runtime.
  write_fake_java(install_dir() / "jdk-17.0.13+11-jre/bin/java", "exit 1");
  // A marker that would survive if the new tree were merged into the old folder instead of
  // replacing it.
  write_bytes(install_dir() / "left-over.txt", "old");
  // A staging folder is named with a dot, the install folder's name and `.staging-` plus a suffix.
  // This one plays the remains of an install that never finished.
  fs::create_directories(installs() / ".temurin-17.0.13_11-linux-x64-jre.staging-1/jdk/bin");
  serve(runtime_entries());
  auto installed = install_java_runtime(services_, paths_);
  ASSERT_TRUE(installed) << installed.error().details.value_or("");
  EXPECT_FALSE(fs::exists(install_dir() / "left-over.txt"));
  EXPECT_THAT(names_in(installs()), ::testing::ElementsAre("temurin-17.0.13_11-linux-x64-jre"));
}

// A write-back failure of the install that another flush of the file system
// saw first (a second launcher, a backup tool) still fails it: the install
// folder's file system is held from before the first write. runtime.json
// never names the runtime.
TEST_F(RuntimeInstall, AWriteBackFailureAnotherFlushSawFirstFailsTheInstallBeforeRuntimeJson) {
  serve(runtime_entries());
  // The handler runs when the installer asks for the package, so the failure lands in the middle
  // of the install. Injected before the call, it would come before the installer holds the file
  // system.
  server_.handle("GET", kPackagePath, [&](const fakes::RecordedRequest&) {
    EXPECT_TRUE(platform::inject_seen_write_back_failure(paths_.runtime, std::make_error_code(std::errc::io_error)));
    // The package itself is good and matches its checksum, so the injected write-back error is the
    // only reason to fail.
    return FakeResponse::ok(package_bytes_, "application/x-gzip");
  });
  auto result = install_java_runtime(services_, paths_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeWriteFailed);
  EXPECT_EQ(result.error().message, "Impossible d'ecrire le runtime Java dans '" + install_dir().string() + "'.");
  EXPECT_EQ(result.error().path, install_dir());
  EXPECT_EQ(result.error().details, "Input/output error (os error 5)");
  EXPECT_FALSE(fs::exists(paths_.runtime / "java/runtime.json"));
}

TEST_F(RuntimeInstall, TwoInstallsAtOnceDownloadOnce) {
  serve(runtime_entries());
  // Each thread fills its own variable, and both are read only after the joins, so they need no
  // lock.
  std::optional<MinecraftResult<JavaRuntimeInstallResult>> first, second;
  std::thread a([&] { first = install_java_runtime(services_, paths_); });
  std::thread b([&] { second = install_java_runtime(services_, paths_); });
  a.join();
  b.join();
  ASSERT_TRUE(*first);
  ASSERT_TRUE(*second);
  // The install that comes second waits for the first and then finds its runtime, so the package
  // is fetched once.
  EXPECT_THAT(server_.requests_to(kPackagePath), SizeIs(1));
  EXPECT_EQ((*first)->javaExecutablePath, (*second)->javaExecutablePath);
  // Either thread may win, so the check is only that the two differ: the one that downloaded has
  // an archive path, the one that reused has none.
  EXPECT_NE((*first)->packageArchivePath.has_value(), (*second)->packageArchivePath.has_value());
}

// Another launcher process holding the install lock (the lock file is what
// it holds) makes this install wait, then find that runtime instead.
TEST_F(RuntimeInstall, WaitsForTheLockFileOfAnotherProcess) {
  // A complete release is served so that an install that ignored the lock would get through and
  // leave requests in the log.
  serve(runtime_entries());
  // No install has run yet, so the folder of the lock file has to be made by hand.
  fs::create_directories(paths_.runtime / "java");
  auto other = platform::FileLock::acquire(paths_.runtime / "java" / kInstallLockName);
  ASSERT_TRUE(other);
  std::optional<MinecraftResult<JavaRuntimeInstallResult>> waiting;
  std::thread install([&] { waiting = install_java_runtime(services_, paths_); });
  // Gives the thread time to reach the lock. On a slow machine the check below may come too early
  // and prove less, but it does not fail for that reason.
  std::this_thread::sleep_for(300ms);
  EXPECT_THAT(server_.requests(), IsEmpty());
  // What the other process installed meanwhile.
  write_fake_java(paths_.runtime / "java/installs/other/bin/java", java_version_script("17.0.8"));
  *other = platform::FileLock();
  // Assigning an empty lock above lets go of the file. Joining before that would leave the install
  // waiting for a lock this thread still holds.
  install.join();
  ASSERT_TRUE(*waiting);
  // Neither the folder `other` nor version 17.0.8 matches the served release, and no runtime.json
  // was written here. Reuse therefore accepts a working Java 17 found below `installs`, not only
  // the one it would have installed.
  EXPECT_EQ((*waiting)->javaExecutablePath, paths_.runtime / "java/installs/other/bin/java");
  EXPECT_THAT(server_.requests(), IsEmpty());
}

// A launcher stopped while it installs (held in a debugger) keeps the lock:
// this install gives up at the end of its wait, sends nothing and writes
// nothing, and says why.
TEST_F(RuntimeInstall, GivesUpOnALockHeldPastItsWait) {
  serve(runtime_entries());
  fs::create_directories(paths_.runtime / "java");
  const fs::path lock_file = paths_.runtime / "java" / kInstallLockName;
  auto other = platform::FileLock::acquire(lock_file);
  ASSERT_TRUE(other);
  // Shortens the wait, so the test ends soon while `other` still holds the lock.
  services_.runtime_install_wait = 300ms;
  auto result = install_java_runtime(services_, paths_);
  ASSERT_FALSE(result);
  // The code is the one used for write failures in general. The message and the lock file's path
  // are what tell this case apart.
  EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeWriteFailed);
  EXPECT_EQ(result.error().message,
            "Une autre installation du runtime Java est deja en cours. Reessayez une fois celle-ci terminee.");
  EXPECT_EQ(result.error().path, lock_file);
  EXPECT_THAT(server_.requests(), IsEmpty());
  EXPECT_FALSE(fs::exists(paths_.runtime / "java/runtime.json"));
  // The install folder is not even created before the lock is held.
  EXPECT_FALSE(fs::exists(paths_.runtime / "java/installs"));
}

TEST(RuntimeInstallNames, FolderNameFromTheSemver) {
  EXPECT_EQ(java_install_dir_name("17.0.13+11", platform::kLinuxPlatform), "temurin-17.0.13_11-linux-x64-jre");
  EXPECT_EQ(java_install_dir_name("17.0.13+11", platform::kWindowsPlatform), "temurin-17.0.13_11-windows-x64-jre");
  // Each `+` is replaced, not just the first one.
  EXPECT_EQ(java_install_dir_name("17.0.1+2+3", platform::kLinuxPlatform), "temurin-17.0.1_2_3-linux-x64-jre");
}

// Calls the mapping directly with made-up errors, which covers kinds the fake server does not
// easily produce.
TEST(RuntimeInstallNames, PackageDiagnosticsByFailureKind) {
  // The checksum comes from the API here and there is no checksum link or size. The expected
  // details therefore have no sentences on those two, unlike the mismatch in TransferFailures.
  ResolvedJavaPackage package{std::nullopt, "p.zip", "https://x.invalid/p.zip", std::string(64, 'a'),
                              std::string(64, 'a'), std::nullopt, std::nullopt, ChecksumSource::api_metadata};
  download::DownloadError error;
  error.message = "Echec.";
  error.url = package.packageUrl;
  error.destination = "/t/p.zip";
  struct Case {
    download::DownloadFailureKind kind;
    MinecraftErrorCode code;
    std::string message;
  };
  // A write error names the destination and a failed download names the URL. A missing zip
  // signature counts as a failed download and not as a checksum error.
  const Case cases[] = {
      {download::DownloadFailureKind::Io, MinecraftErrorCode::javaRuntimeWriteFailed,
       "Impossible de mettre a jour le runtime Java dans '/t/p.zip'."},
      {download::DownloadFailureKind::ChecksumMismatch, MinecraftErrorCode::javaRuntimeChecksumFailed,
       "Le checksum du runtime Java telecharge ne correspond pas a la valeur attendue."},
      {download::DownloadFailureKind::ZipSignatureMissing, MinecraftErrorCode::javaRuntimeDownloadFailed,
       "Impossible de telecharger le runtime Java depuis 'https://x.invalid/p.zip'."},
  };
  for (const Case& c : cases) {
    // Only the kind changes between rounds, so a different code or message can come from nothing
    // else.
    error.kind = c.kind;
    MinecraftErrorPayload payload = java_package_diagnostics(error, package, "/t/p.zip");
    EXPECT_EQ(payload.code, c.code);
    EXPECT_EQ(payload.message, c.message);
    EXPECT_EQ(payload.path, fs::path("/t/p.zip"));
    // The first part is taken from the download module's own text, so its wording is not fixed
    // here. Only the package part added after it is.
    EXPECT_EQ(payload.details, download::download_diagnostics(error) +
                                   " Package: 'p.zip'. Source du checksum selectionne: api_metadata. Checksum "
                                   "utilise: " + std::string(64, 'a') + ". Checksum API Adoptium: " +
                                   std::string(64, 'a') + ".");
  }
}

}  // namespace
}  // namespace quorvane::runtime
