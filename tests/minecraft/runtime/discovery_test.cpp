/*
 * Builds small runtime trees in temporary folders and checks which Java executables are found
 * there, in what order, and what is reported when part of a tree cannot be used.
 * load_local_runtime puts the runtime recorded in java/runtime.json ahead of those found in the
 * tree, and keeps manifest errors and folder scan failures in separate lists, so neither kind
 * stops the search. The ranking, the walk and the building of a candidate from a path are also
 * tested on their own. The last test follows a scan failure up to the functions that report the
 * launcher's Java state.
 */
#include "minecraft/runtime/discovery.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "minecraft/runtime/selection.hpp"
#include "runtime_test_support.hpp"

namespace quorvane::runtime {
namespace {

using testing::java_version_script;
using testing::TempFolder;
using testing::write_bytes;
using testing::write_fake_java;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace fs = std::filesystem;

constexpr const platform::HostPlatform& kLinux = platform::kLinuxPlatform;

// Keeps the order of the candidates, since the tests check the order as well as the contents.
std::vector<fs::path> executables_of(const LocalRuntimeSearch& search) {
  std::vector<fs::path> paths;
  for (const auto& candidate : search.candidates) paths.push_back(candidate.javaExecutablePath);
  return paths;
}

// Takes java and home apart so that a test can make them disagree. The paths are pasted in without
// JSON escaping, so they must hold no quote or backslash.
std::string manifest_naming(const fs::path& java, const fs::path& home) {
  return "{\"distribution\":\"temurin\",\"version\":\"17.0.13\",\"majorVersion\":17,\"packageName\":\"p.tar.gz\","
         "\"packageUrl\":\"https://example.invalid/p.tar.gz\",\"checksum\":null,\"installDir\":\"" +
         home.string() + "\",\"runtimeHome\":\"" + home.string() + "\",\"javaExecutablePath\":\"" + java.string() +
         "\"}";
}

TEST(RuntimeDiscovery, EmptyRuntimeFolderListsOnlyTheFixedPlaces) {
  TempFolder runtime;
  LocalRuntimeSearch search = load_local_runtime(runtime.path(), kLinux);
  EXPECT_THAT(search.candidates, IsEmpty());
  EXPECT_THAT(search.errors, IsEmpty());
  EXPECT_THAT(search.scanFailures, IsEmpty());
  // The fixed places are listed in their order of preference even though none of them exists here;
  // the candidates stay empty.
  EXPECT_THAT(search.fixedLocations,
              ElementsAre(runtime / "java/current/bin/java", runtime / "java/bin/java",
                          runtime / "jre/current/bin/java", runtime / "jre/bin/java"));
  // The file name follows the platform passed in, not the machine the test runs on.
  EXPECT_EQ(fixed_java_locations(runtime.path(), platform::kWindowsPlatform).front(),
            runtime / "java/current/bin/java.exe");
}

TEST(RuntimeDiscovery, RecordedRuntimeComesFirstAndIsNotListedTwice) {
  TempFolder runtime;
  const fs::path home = runtime / "java/installs/A";
  // The body is a mere "true": these files are there to be found. Tests that go on to validate a
  // runtime write java_version_script instead.
  write_fake_java(home / "bin/java", "true");
  write_fake_java(runtime / "jre/current/bin/java", "true");
  write_fake_java(runtime / "java/installs/B/bin/java", "true");
  // Recorded with another case: still the same runtime as the scan's.
  write_bytes(runtime / "java/runtime.json", manifest_naming(runtime / "java/INSTALLS/A/bin/java", home));

  LocalRuntimeSearch search = load_local_runtime(runtime.path(), kLinux);
  // The recorded path keeps its own spelling, INSTALLS, and the scan's installs/A is dropped as
  // the same runtime, leaving three candidates.
  EXPECT_THAT(executables_of(search), ElementsAre(runtime / "java/INSTALLS/A/bin/java", runtime / "jre/current/bin/java",
                                                  runtime / "java/installs/B/bin/java"));
  const JavaRuntimeCandidate& recorded = search.candidates.front();
  EXPECT_EQ(recorded.distribution, "temurin");
  EXPECT_EQ(recorded.packageName, "p.tar.gz");
  EXPECT_EQ(recorded.manifestPath, runtime / "java/runtime.json");
  // Without a manifest, the home is worked out from the path by dropping bin/java.
  EXPECT_EQ(search.candidates[1].runtimeHome, runtime / "jre/current");
  // A manifest path marks the recorded candidate; one that was found in the tree has none.
  EXPECT_FALSE(search.candidates[1].manifestPath.has_value());
}

TEST(RuntimeDiscovery, UnusableRuntimeJsonIsRecordedAndTheSearchGoesOn) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
    std::string details_start;
  };
  TempFolder runtime;
  // Bytes that are not UTF-8 count as a failed read, while bad JSON, a missing key or a path
  // outside the runtime folder count as an invalid manifest. The climbing path begins with the
  // runtime folder as text, but java/../../x leads to a sibling of it, so comparing prefixes would
  // not be enough.
  const std::vector<Case> cases = {
      {"not json", "{not json", "Le manifeste du runtime Java local est invalide.", "key must be a string at line 1"},
      {"missing key", "{\"distribution\":\"x\"}", "Le manifeste du runtime Java local est invalide.",
       "missing field `version`"},
      {"outside", manifest_naming("/usr/bin/java", "/usr"), "Le manifeste du runtime Java local est invalide.",
       "Le chemin '/usr/bin/java' n'est pas sous le dossier runtime '" + runtime.path().string() + "'."},
      {"climbing", manifest_naming(runtime / "java/../../x/bin/java", runtime / "java/installs/A"),
       "Le manifeste du runtime Java local est invalide.", "Le chemin '" + runtime.path().string() + "/java/installs/A"},
      {"not utf-8", "{\"distribution\":\"\xff\"}", "Impossible de lire le manifeste du runtime Java local.",
       "stream did not contain valid UTF-8"},
  };
  // A runtime that owes nothing to the manifest; it has to remain the one candidate in each case.
  write_fake_java(runtime / "java/current/bin/java", "true");
  for (const Case& c : cases) {
    write_bytes(runtime / "java/runtime.json", c.text);
    LocalRuntimeSearch search = load_local_runtime(runtime.path(), kLinux);
    ASSERT_THAT(search.errors, SizeIs(1)) << c.name;
    EXPECT_EQ(search.errors[0].message, c.message) << c.name;
    EXPECT_EQ(search.errors[0].path, runtime / "java/runtime.json");
    if (c.name != "climbing") {
      EXPECT_THAT(*search.errors[0].details, StartsWith(c.details_start)) << c.name;
    }
    EXPECT_THAT(executables_of(search), ElementsAre(runtime / "java/current/bin/java")) << c.name;
  }
}

TEST(RuntimeDiscovery, FoundExecutablesAreRankedCurrentThenInstallsThenShortest) {
  // Listed out of order so that the sort has work to do. The path with both folders is longer than
  // the one under CURRENT and still goes first, so rank comes before length, and CURRENT shows
  // that case is ignored.
  std::vector<fs::path> paths = {"/r/zz/bin/java",         "/r/a/bin/java",        "/r/java/installs/b/bin/java",
                                 "/r/java/installs/a/bin/java", "/r/x/CURRENT/bin/java", "/r/installs/current/bin/java",
                                 "/r/b/bin/java"};
  sort_by_java_path_rank(paths);
  // A path under both a current and an installs folder beats one under current alone.
  EXPECT_THAT(paths, ElementsAre("/r/installs/current/bin/java", "/r/x/CURRENT/bin/java",
                                 "/r/java/installs/a/bin/java", "/r/java/installs/b/bin/java", "/r/a/bin/java",
                                 "/r/b/bin/java", "/r/zz/bin/java"));
}

TEST(RuntimeDiscovery, WalkIsBoundedInDepthAndMatchesTheNameInAnyCase) {
  TempFolder runtime;
  // The walk starts at depth 0 in the runtime folder and still reads folder 8, eight levels down.
  // The java inside folder 9 is one level too deep and must be missing from the result.
  write_fake_java(runtime / "1/2/3/4/5/6/7/8/java", "true");
  write_fake_java(runtime / "1/2/3/4/5/6/7/8/9/java", "true");
  write_fake_java(runtime / "upper/bin/JAVA", "true");
  fs::create_directories(runtime / "java/bin/java");  // a folder of that name is walked into
  write_fake_java(runtime / "java/bin/java/bin/java", "true");
  std::vector<fs::path> found;
  std::vector<MinecraftErrorPayload> failures;
  find_java_executables(runtime.path(), 0, kLinux, found, failures);
  // Sorted so that the check does not depend on the order in which folders are read.
  std::ranges::sort(found);
  EXPECT_THAT(found, ElementsAre(runtime / "1/2/3/4/5/6/7/8/java", runtime / "java/bin/java/bin/java",
                                 runtime / "upper/bin/JAVA"));
  // Stopping at the depth limit is not reported as a failure.
  EXPECT_THAT(failures, IsEmpty());
}

TEST(RuntimeDiscovery, FolderLinksAreNeverFollowed) {
  TempFolder runtime;
  write_fake_java(runtime / "java/installs/A/bin/java", "true");
  // A loop back to the top, and a link to a tree elsewhere holding a java.
  fs::create_directory_symlink(runtime.path(), runtime / "loop");
  // A relative target is resolved from the folder holding the link, so "../.." from java/installs
  // is the runtime folder again: a second loop, by another route.
  fs::create_directory_symlink("../..", runtime / "java/installs/up");
  TempFolder elsewhere;
  write_fake_java(elsewhere / "bin/java", "true");
  fs::create_directory_symlink(elsewhere.path(), runtime / "elsewhere");
  LocalRuntimeSearch search = load_local_runtime(runtime.path(), kLinux);
  EXPECT_THAT(executables_of(search), ElementsAre(runtime / "java/installs/A/bin/java"));
  // A link that is passed over is no scan failure either.
  EXPECT_THAT(search.scanFailures, IsEmpty());
}

TEST(RuntimeDiscovery, StagingFoldersOfAnInstallInProgressAreNotWalked) {
  TempFolder runtime;
  // Such a folder may hold a java whose extraction has not finished, which must not be offered as
  // a runtime. The tree next to it has the same layout, so the folder name alone makes the
  // difference.
  write_fake_java(runtime / "java/installs" / staging_folder_name("temurin-x", 42) / "jdk/bin/java", "true");
  write_fake_java(runtime / "java/installs/temurin-y/jdk/bin/java", "true");
  EXPECT_THAT(executables_of(load_local_runtime(runtime.path(), kLinux)),
              ElementsAre(runtime / "java/installs/temurin-y/jdk/bin/java"));
  // Pins the literal form, because the check above would still pass if the name and the walk's
  // filter changed together.
  EXPECT_EQ(staging_folder_name("temurin-x", 42), ".temurin-x.staging-42");
}

TEST(RuntimeDiscovery, CandidateFromABarePath) {
  JavaRuntimeCandidate candidate = runtime_candidate_from_java_path("/r/jdk/bin/java");
  EXPECT_EQ(candidate.runtimeHome, fs::path("/r/jdk"));
  EXPECT_EQ(candidate.installDir, fs::path("/r/jdk"));
  // A home needs a real folder two levels above the executable. "java" has no parent, "bin/java"
  // has nothing above bin, and for "/java" std::filesystem returns "/" as its own parent, which
  // must not be taken for a home.
  EXPECT_FALSE(runtime_candidate_from_java_path("java").runtimeHome.has_value());
  EXPECT_FALSE(runtime_candidate_from_java_path("bin/java").runtimeHome.has_value());
  EXPECT_FALSE(runtime_candidate_from_java_path("/java").runtimeHome.has_value());
}

TEST(RuntimeDiscovery, ValidatedCandidateWithoutHomeFails) {
  TempFolder scratch;
  write_fake_java(scratch / "java", java_version_script("17.0.13"));
  const fs::path previous = fs::current_path();
  // Makes the bare name "java" point at a file that exists, so the failure below is about the
  // missing home and not a missing file.
  fs::current_path(scratch.path());
  auto result = validate_runtime_candidate(runtime_candidate_from_java_path("java"), kLinux);
  // The working folder belongs to the whole process. It is put back before the ASSERT, which would
  // leave the test early and let later tests run from a folder that is going away.
  fs::current_path(previous);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Le runtime Java local est invalide.");
  EXPECT_EQ(result.error().details, "Impossible de determiner le dossier runtime a partir du chemin java.");
  EXPECT_FALSE(result.error().stdoutText.has_value());
}

// ---- unreadable folders -----------------------------------------------------------

TEST(RuntimeDiscovery, UnreadableFolderIsSkippedBesideAGoodRuntime) {
  TempFolder app_data;
  const storage::LauncherPaths paths = testing::paths_under(app_data.path());
  write_fake_java(paths.runtime / "java/installs/good/bin/java", java_version_script("17.0.13"));
  fs::create_directories(paths.runtime / "locked/inner");
  // Without permissions the folder cannot be listed, and its content cannot be reached.
  fs::permissions(paths.runtime / "locked", fs::perms::none);

  // Root may list a folder whatever its mode, so the checks need to run without that privilege to
  // see the failure.
  testing::run_without_read_override([&] {
    LocalRuntimeSearch search = load_local_runtime(paths.runtime, kLinux);
    ASSERT_THAT(search.scanFailures, SizeIs(1));
    EXPECT_EQ(search.scanFailures[0].message, "Impossible d'inspecter le dossier du runtime Java local.");
    EXPECT_EQ(search.scanFailures[0].path, paths.runtime / "locked");
    EXPECT_EQ(search.scanFailures[0].details, "Permission denied (os error 13)");

    // A scan failure beside a working runtime does not block it.
    auto runtime = require_launcher_java_runtime(kLinux, paths);
    ASSERT_TRUE(runtime) << runtime.error().message;
    EXPECT_EQ(runtime->javaExecutablePath, paths.runtime / "java/installs/good/bin/java");

    // Alone, the unreadable folder is the reason nothing is installed.
    fs::remove_all(paths.runtime / "java");
    // With no candidate left, the scan failure becomes the explanation: its message and its
    // details are joined by a space.
    LauncherJavaRuntimeState state = launcher_java_runtime_state(kLinux, paths);
    EXPECT_FALSE(state.installed);
    EXPECT_EQ(state.details,
              "Impossible d'inspecter le dossier du runtime Java local. Permission denied (os error 13)");
    EXPECT_EQ(require_launcher_java_runtime(kLinux, paths).error().code,
              minecraft::MinecraftErrorCode::javaRuntimeValidationFailed);
  });
  // The tree can be deleted again only with access to locked, since it contains inner. A failed
  // ASSERT above leaves just the lambda, so this line still runs.
  fs::permissions(paths.runtime / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace quorvane::runtime
