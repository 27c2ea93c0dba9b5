/*
 * Checks how official Minecraft documents become download jobs, each holding a kind, a URL, a
 * local path and, when known, a hash and size. The tests follow that path: find a version in the
 * manifest, parse its document, load local copies, build URLs and Maven paths, then resolve whole
 * library lists and asset indexes for a Windows or Linux host profile. Failures come back as
 * values carrying a code, message, details and sometimes a path, and the tests pin those French
 * texts literally. Each test builds its own data or reads fixtures, so they can run in any order.
 */
#include "minecraft/vanilla/vanilla_locations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "documents/json/record.hpp"
#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft {
namespace {

namespace fs = std::filesystem;
using documents::LibraryDownload;
using documents::LibraryDownloads;
using documents::VersionLibrary;
using platform::kLinuxPlatform;
using platform::kWindowsPlatform;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

constexpr std::string_view kBase = "https://libraries.example";

// The path starts from the source directory macro, so the working directory of the test run does
// not matter.
std::string fixture_text(const char* name) {
  return quorvane::testing::read_bytes(fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "minecraft" / name);
}

// EXPECT is used because gtest's ASSERT macros return without a value and so cannot appear in a
// function that returns one.
template <class T>
T read_fixture(const char* name) {
  auto record = json::read_json_record<T>(fixture_text(name));
  EXPECT_TRUE(record) << record.error().display();
  return *record;
}

// Sets the name alone; each test then adds just the field it is about, such as url, natives,
// downloads or rules.
VersionLibrary library(std::string name) {
  VersionLibrary lib;
  lib.name = std::move(name);
  return lib;
}

TEST(VanillaLocations, FindsTheFirstEntryOfTheExactId) {
  documents::OfficialVersionManifest manifest;
  // Both entries share an id but differ in URL, so the URL shows which one was returned.
  manifest.versions = {{"1.20.1", "https://a/first.json", "aa"}, {"1.20.1", "https://a/second.json", std::nullopt}};
  auto found = find_official_version(manifest, "1.20.1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->url, "https://a/first.json");

  // The id must match in full: neither the '-PRE' suffix here nor the trailing space below may
  // fall back to '1.20.1'.
  auto missing = find_official_version(manifest, "1.20.1-PRE");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, MinecraftErrorCode::versionResolutionFailed);
  EXPECT_EQ(missing.error().message, "La version Minecraft officielle '1.20.1-PRE' est introuvable ou invalide.");
  EXPECT_EQ(missing.error().details, "La version cible n'apparait pas dans le manifeste officiel Mojang.");
  EXPECT_FALSE(find_official_version(manifest, "1.20.1 ").has_value());
}

TEST(VanillaLocations, ChecksTheDownloadedVersionDocument) {
  // The document text is passed in separately; the path ends up in the parse error, as checked
  // below.
  const fs::path path = "/v/1.20.1.json";
  auto good = official_version_id("1.20.1", path, fixture_text("1.20.1.json"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->id, "1.20.1");
  EXPECT_EQ(good->assetIndex.id, "5");

  // This document has every field the parser needs, so it gets past parsing and fails on its
  // whitespace-only id. That is a resolution failure, while the next case is a parse failure.
  auto blank = official_version_id(
      "1.20.1", path, R"({"id":" \t","downloads":{"client":{"url":"u"}},"assetIndex":{"id":"5","url":"u"}})");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().code, MinecraftErrorCode::versionResolutionFailed);
  EXPECT_EQ(blank.error().details, "Le JSON officiel de version ne contient pas de champ id exploitable.");

  // Column 15 is the closing brace, where the parser learns that downloads is absent: the text
  // before it takes 14 characters.
  auto broken = official_version_id("1.20.1", path, R"({"id":"1.20.1"})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, MinecraftErrorCode::versionManifestParseFailed);
  EXPECT_EQ(broken.error().message, "Le fichier JSON de version '/v/1.20.1.json' est invalide.");
  EXPECT_EQ(broken.error().path, path);
  EXPECT_EQ(broken.error().details, "missing field `downloads` at line 1 column 15");
}

TEST(VanillaLocations, LoadsLocalDocumentsOrSaysWhy) {
  TempFolder temp;
  const auto paths = storage::launcher_paths_under(temp.path());
  auto missing = load_local_version_json(paths, "1.20.1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, MinecraftErrorCode::versionManifestMissing);
  EXPECT_EQ(missing.error().details, "Le fichier JSON local de version est requis pour continuer.");

  // The local layout is versions/<id>/<id>.json, so the id serves as both folder and file name.
  fs::create_directories(paths.versions / "1.20.1");
  write_bytes(paths.versions / "1.20.1" / "1.20.1.json", fixture_text("1.20.1.json"));
  auto loaded = load_local_version_json(paths, "1.20.1");
  ASSERT_TRUE(loaded);
  // All 88 entries are kept at this stage; filtering by host happens later, in
  // resolve_vanilla_libraries.
  EXPECT_EQ(loaded->first.libraries.size(), 88u);
  EXPECT_EQ(loaded->second, paths.versions / "1.20.1" / "1.20.1.json");

  // The id becomes part of a path, so one that climbs out of the versions folder is refused as a
  // resolution failure, not reported as a missing file.
  auto unsafe = load_local_version_json(paths, "../1.20.1");
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().code, MinecraftErrorCode::versionResolutionFailed);

  // This overload takes the file path directly. The lone brace is unfinished JSON, and the asset
  // index check below reuses the same file.
  write_bytes(temp / "bad.json", "{");
  auto invalid = load_local_version_json(temp / "bad.json");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, MinecraftErrorCode::versionManifestParseFailed);

  // An absent asset index has a different code from an absent version document, and its error also
  // carries the path.
  auto no_index = load_local_asset_index(temp / "5.json");
  ASSERT_FALSE(no_index);
  EXPECT_EQ(no_index.error().code, MinecraftErrorCode::vanillaDependencyResolutionFailed);
  EXPECT_EQ(no_index.error().message, "L'index d'assets local requis est introuvable.");
  EXPECT_EQ(no_index.error().details, "Installez d'abord la base vanilla locale Minecraft.");
  EXPECT_EQ(no_index.error().path, temp / "5.json");

  auto bad_index = load_local_asset_index(temp / "bad.json");
  ASSERT_FALSE(bad_index);
  EXPECT_EQ(bad_index.error().message, "Le JSON local de l'index d'assets est invalide.");

  // A folder where the document should be is not a document.
  fs::create_directories(temp / "folder.json");
  EXPECT_EQ(load_local_version_json(temp / "folder.json").error().code, MinecraftErrorCode::versionManifestMissing);
}

TEST(VanillaLocations, BuildsLibraryUrls) {
  VersionLibrary lib = library("org.example:demo:1.0");
  // A download entry with its own URL wins: the result is that URL unchanged, with neither the
  // base nor the relative path added.
  LibraryDownload entry{"p/demo.jar", "https://mirror.example/exact.jar", std::nullopt, std::nullopt};
  EXPECT_EQ(library_download_url(lib, &entry, "p/demo.jar", kBase), "https://mirror.example/exact.jar");
  EXPECT_EQ(library_download_url(lib, nullptr, "org/example/demo/1.0/demo-1.0.jar", kBase),
            "https://libraries.example/org/example/demo/1.0/demo-1.0.jar");
  // The library's own url replaces the default base. Its trailing slashes are trimmed to one
  // separator and backslashes in the path become forward slashes, so the joined URL has no doubled
  // or Windows-style separators.
  lib.url = "https://maven.example/repo///";
  EXPECT_EQ(library_download_url(lib, nullptr, "org\\example\\demo-1.0.jar", kBase),
            "https://maven.example/repo/org/example/demo-1.0.jar");
}

// The result has two layers: the outer one fails for a refused coordinate, the inner one is empty
// when the coordinate is too short to give a path.
TEST(VanillaLocations, MavenCoordinatesBecomeRelativePaths) {
  struct Case {
    std::string_view coordinate;
    std::optional<std::string_view> classifier;
    std::optional<std::string> path;  // none: no path
  };
  // Dots in the group become folders and '@zip' replaces the jar extension. A fourth part is the
  // classifier, unless the caller passes one, which then wins ('other' over 'natives'); a fifth
  // part is ignored.
  const Case cases[] = {
      {"org.lwjgl:lwjgl:3.3.1", "natives-windows", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"},
      {"org.example:demo:1.0@zip", std::nullopt, "org/example/demo/1.0/demo-1.0.zip"},
      {"org:demo:1:natives", std::nullopt, "org/demo/1/demo-1-natives.jar"},
      {"org:demo:1:natives:ignored", std::nullopt, "org/demo/1/demo-1-natives.jar"},
      {"org:demo:1:natives", "other", "org/demo/1/demo-1-other.jar"},
      {"org:demo", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto path = maven_library_path(c.coordinate, c.classifier);
    ASSERT_TRUE(path) << c.coordinate;
    if (!c.path) {
      EXPECT_FALSE(*path) << c.coordinate;
    } else {
      EXPECT_EQ(*path, fs::path(*c.path)) << c.coordinate;
    }
  }
  // Parts from a downloaded document that would leave the libraries folder.
  for (std::string_view hostile : {"..:x:1", "org:..:1", "org:demo:..", "org:demo/../../..:1", "/etc:demo:1",
                                   "org:demo:1@/../../x", "org:demo:1:../../x", "org:de\x01mo:1", ".org:demo:1"}) {
    // The outer result must fail here, unlike 'org:demo' above, which succeeds with no path. Since
    // group dots turn into slashes, '.org' would otherwise begin with a slash and read as an
    // absolute path.
    EXPECT_FALSE(maven_library_path(hostile, std::nullopt)) << hostile;
  }
}

// The real 1.20.1 document on each host profile.
TEST(VanillaLocations, ResolvesTheLibrariesOfTheRealDocumentPerHost) {
  const auto version = read_fixture<documents::VersionManifest>("1.20.1.json");
  struct Profile {
    const platform::HostPlatform& host;
    std::size_t jobs;
    std::size_t natives;
    std::string_view native_marker;
  };
  // The same 88 entries give different lists per host. Without the natives, Windows keeps 64 - 21
  // = 43 jars and Linux 52 - 7 = 45, so the lists differ in more than their natives.
  for (const Profile& p : {Profile{kWindowsPlatform, 64, 21, "natives-windows"}, Profile{kLinuxPlatform, 52, 7, "natives-linux"}}) {
    auto jobs = resolve_vanilla_libraries("/lib", version.libraries, LibrarySource{kBase, p.host});
    ASSERT_TRUE(jobs) << jobs.error().message;
    EXPECT_EQ(jobs->size(), p.jobs) << p.host.os_name;
    // Natives are counted by file name because this document lists them as ordinary artifacts: the
    // loop below expects kind libraryArtifact for every job.
    const auto natives = std::ranges::count_if(
        *jobs, [](const VanillaFileJob& job) { return job.path.filename().string().find("-natives-") != std::string::npos; });
    EXPECT_EQ(static_cast<std::size_t>(natives), p.natives) << p.host.os_name;
    for (const VanillaFileJob& job : *jobs) {
      EXPECT_EQ(job.kind, VanillaFileKind::libraryArtifact);
      EXPECT_TRUE(job.url.starts_with("https://libraries.minecraft.net/")) << job.url;
      EXPECT_TRUE(job.path.string().starts_with("/lib/")) << job.path;
      EXPECT_TRUE(job.sha1 && job.size) << job.path;
      const std::string name = job.path.filename().string();
      // The marker may stand anywhere in the name, so a further suffix after it still passes; a
      // native for the other system does not.
      if (name.find("-natives-") != std::string::npos) {
        EXPECT_NE(name.find(p.native_marker), std::string::npos) << name;
      }
    }
    // The first job must be the same on both hosts, which ties path, hash and size to a single
    // entry.
    const VanillaFileJob& first = jobs->front();
    EXPECT_EQ(first.path, "/lib/com/github/oshi/oshi-core/6.2.2/oshi-core-6.2.2.jar");
    EXPECT_EQ(first.sha1, "54f5efc19bca95d709d9a37d19ffcbba3d21c1a6");
    EXPECT_EQ(first.size, 947865u);
  }
}

TEST(VanillaLocations, NativesOfTheHostFollowTheirTemplate) {
  VersionLibrary lib = library("org.example:demo:1.0");
  lib.natives = {{"windows", "natives-windows-${arch}"}, {"linux", "natives-linux-${arch}"}};
  lib.downloads = LibraryDownloads{};
  // The key is already expanded, so the lookup finds it only after ${arch} in the template has
  // become 64.
  lib.downloads->classifiers["natives-windows-64"] =
      LibraryDownload{"x/demo-win.jar", "https://cdn.example/demo-win.jar", "ab", 10};
  const std::vector<VersionLibrary> libs{lib};

  auto windows = resolve_vanilla_libraries("/lib", libs, LibrarySource{kBase, kWindowsPlatform});
  ASSERT_TRUE(windows);
  // One library gives two jobs, the ordinary jar first and the native second. The downloads hold
  // no main artifact, so the jar's path comes from the name and its hash stays empty.
  ASSERT_EQ(windows->size(), 2u);
  EXPECT_EQ((*windows)[0].path, "/lib/org/example/demo/1.0/demo-1.0.jar");
  EXPECT_EQ((*windows)[0].url, "https://libraries.example/org/example/demo/1.0/demo-1.0.jar");
  EXPECT_FALSE((*windows)[0].sha1);
  EXPECT_EQ((*windows)[1], (VanillaFileJob{VanillaFileKind::libraryNative, "https://cdn.example/demo-win.jar",
                                           "/lib/x/demo-win.jar", "ab", 10}));

  // No classifier entry: the Maven path of the name and the classifier.
  auto linux_jobs = resolve_vanilla_libraries("/lib", libs, LibrarySource{kBase, kLinuxPlatform});
  ASSERT_TRUE(linux_jobs);
  ASSERT_EQ(linux_jobs->size(), 2u);
  EXPECT_EQ((*linux_jobs)[1], (VanillaFileJob{VanillaFileKind::libraryNative,
                                              "https://libraries.example/org/example/demo/1.0/demo-1.0-natives-linux-64.jar",
                                              "/lib/org/example/demo/1.0/demo-1.0-natives-linux-64.jar", std::nullopt,
                                              std::nullopt}));
}

TEST(VanillaLocations, UnresolvableNativesNameThePlatform) {
  // ${os} is not a placeholder the resolver fills in, so the template cannot become a classifier.
  // The error quotes it unexpanded.
  VersionLibrary templated = library("org.example:demo:1.0");
  templated.natives = {{"windows", "natives-${os}"}, {"linux", "natives-${os}"}};
  // A two-part name gives no Maven path. That is an error for a native the host needs, whereas an
  // ordinary library with such a name is skipped, as the next test shows.
  VersionLibrary short_name = library("org:demo");
  short_name.natives = {{"windows", "natives"}, {"linux", "natives"}};
  for (const auto* host : {&kWindowsPlatform, &kLinuxPlatform}) {
    const std::string word(host->system_word);
    auto bad = resolve_vanilla_libraries("/lib", std::vector{templated}, LibrarySource{kBase, *host});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, MinecraftErrorCode::vanillaDependencyResolutionFailed);
    EXPECT_EQ(bad.error().message, "Impossible de resoudre un classifier natif " + word + ".");
    EXPECT_EQ(bad.error().details, "Bibliotheque 'org.example:demo:1.0', template 'natives-${os}'.");
    EXPECT_FALSE(bad.error().path);

    auto no_path = resolve_vanilla_libraries("/lib", std::vector{short_name}, LibrarySource{kBase, *host});
    ASSERT_FALSE(no_path);
    EXPECT_EQ(no_path.error().message, "Impossible de resoudre le chemin local d'une archive native " + word + ".");
    EXPECT_EQ(no_path.error().details, "Bibliotheque 'org:demo', classifier 'natives'.");
  }
  // The messages above are built from this same constant, so the literal pins the word itself.
  EXPECT_EQ(kWindowsPlatform.system_word, "Windows");
}

TEST(VanillaLocations, LibraryListsKeepOneJobPerPathKey) {
  VersionLibrary a = library("org.example:demo:1.0");
  VersionLibrary same = library("org.example:demo:1.0");
  // Same path as the first entry but another server: the URL check below proves that the earlier
  // entry wins.
  same.url = "https://elsewhere.example";
  VersionLibrary other_case = library("org.example:DEMO:1.0");
  VersionLibrary disallowed = library("org.example:gone:1.0");
  // With no system named, the rule applies to both hosts and the library gives no job.
  disallowed.rules = {documents::ManifestRule{"disallow", std::nullopt, {}}};
  VersionLibrary nameless = library("org:demo");
  const std::vector libs{a, same, other_case, disallowed, nameless};

  // Windows takes names in any case as one file; Linux does not.
  auto windows = resolve_vanilla_libraries("/lib", libs, LibrarySource{kBase, kWindowsPlatform});
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->size(), 1u);
  EXPECT_EQ(windows->front().url, "https://libraries.example/org/example/demo/1.0/demo-1.0.jar");
  auto linux_jobs = resolve_vanilla_libraries("/lib", libs, LibrarySource{kBase, kLinuxPlatform});
  ASSERT_TRUE(linux_jobs);
  // The two jobs are demo and DEMO; the repeated, disallowed and two-part entries add nothing.
  EXPECT_EQ(linux_jobs->size(), 2u);
}

TEST(VanillaLocations, HostileLibraryPathsAreRefused) {
  // Drive letters and backslashes are refused even for the Linux host, as is the empty segment in
  // 'a//b.jar'. One bad path fails the whole call instead of being skipped.
  for (std::string_view path : {"../../../evil.jar", "/etc/evil.jar", "C:\\evil.jar", "a\\..\\..\\evil.jar", "a//b.jar"}) {
    VersionLibrary lib = library("org.example:demo:1.0");
    lib.downloads = LibraryDownloads{LibraryDownload{std::string(path), "https://x/evil.jar", std::nullopt, std::nullopt}, {}};
    auto jobs = resolve_vanilla_libraries("/lib", std::vector{lib}, LibrarySource{kBase, kLinuxPlatform});
    ASSERT_FALSE(jobs) << path;
    EXPECT_EQ(jobs.error().code, MinecraftErrorCode::vanillaDependencyResolutionFailed);
    EXPECT_EQ(jobs.error().message, "Impossible de resoudre le chemin local d'une bibliotheque Minecraft.");
  }
  // Without a download entry the path comes from the name, so the same refusal must cover
  // coordinates.
  auto named = resolve_vanilla_libraries("/lib", std::vector{library("..:..:..")}, LibrarySource{kBase, kLinuxPlatform});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().code, MinecraftErrorCode::vanillaDependencyResolutionFailed);
}

TEST(VanillaLocations, ResolvesEachDistinctAssetObjectOnce) {
  const auto index = read_fixture<documents::AssetsIndexManifest>("5.json");
  const auto paths = storage::launcher_paths_under("/d");
  auto jobs = resolve_asset_objects(paths, index, "https://assets.example", kLinuxPlatform);
  ASSERT_TRUE(jobs);
  // Several asset names can share one hash, so the expected count is the number of distinct
  // hashes; the literal below pins the fixture as well.
  std::set<std::string> hashes;
  for (const auto& [name, object] : index.objects) hashes.insert(object.hash);
  EXPECT_EQ(jobs->size(), hashes.size());
  EXPECT_EQ(jobs->size(), 3560u);
  const VanillaFileJob& job = jobs->front();
  const std::string hash = *job.sha1;
  EXPECT_EQ(job.kind, VanillaFileKind::assetObject);
  // Objects are stored by hash, under a folder named after its first two characters, both in the
  // URL and on disk.
  EXPECT_EQ(job.url, "https://assets.example/" + hash.substr(0, 2) + "/" + hash);
  EXPECT_EQ(job.path, paths.assets / "objects" / hash.substr(0, 2) / hash);
  EXPECT_TRUE(job.size);

  documents::AssetsIndexManifest hostile;
  // The asset name is harmless; the hash is what would leave the assets folder, because the local
  // path is built from it.
  hostile.objects["minecraft/sounds/x.ogg"] = documents::AssetObject{"../../../../../../tmp/evil", 4};
  auto refused = resolve_asset_objects(paths, hostile, "https://assets.example", kLinuxPlatform);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::vanillaDependencyResolutionFailed);
  EXPECT_EQ(refused.error().message, "Impossible de resoudre le chemin local d'un asset Minecraft.");
  EXPECT_EQ(refused.error().details, "Asset 'minecraft/sounds/x.ogg', hash '../../../../../../tmp/evil'.");
}

TEST(VanillaLocations, PoolLimitsFollowTheProcessorCount) {
  // Each pair holds the library limit, then the asset limit. The figures match twice the
  // processors kept within 4 to 8, and four times within 8 to 24: 3 gives 6 and 12, 5 gives 8 and
  // 20. A count of zero or none gets the upper limits.
  const std::pair<std::optional<unsigned>, std::pair<std::size_t, std::size_t>> cases[] = {
      {1, {4, 8}},  {2, {4, 8}},  {3, {6, 12}}, {4, {8, 16}},  {5, {8, 20}},
      {6, {8, 24}}, {16, {8, 24}}, {0, {8, 24}}, {std::nullopt, {8, 24}},
  };
  for (const auto& [processors, limits] : cases) {
    EXPECT_EQ(vanilla_library_concurrency(processors), limits.first) << processors.value_or(0);
    EXPECT_EQ(asset_object_concurrency(processors), limits.second) << processors.value_or(0);
  }
}

}  // namespace
}  // namespace quorvane::minecraft
