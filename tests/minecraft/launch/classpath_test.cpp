/*
 * Checks how the libraries of a version document become a classpath and a list of native archives,
 * for Linux and for Windows on the same machine. The tests read documents from fixtures or inline
 * JSON, create small files below a temporary libraries folder, resolve them and compare paths,
 * order or errors. A library that is allowed but has no file is an error, so the files have to
 * exist before resolving. The last test covers the version's own jar, which is added after the
 * libraries depending on the main class.
 */
#include "minecraft/launch/classpath.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/json/record.hpp"
#include "launch_fixture.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using minecraft::MinecraftErrorCode;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The host is an argument of the resolver, so the Windows rules run on whatever system builds the
// tests.
constexpr const platform::HostPlatform& kLinux = platform::kLinuxPlatform;
constexpr const platform::HostPlatform& kWindows = platform::kWindowsPlatform;

documents::VersionManifest fixture_version(std::string_view name) {
  auto manifest = json::read_json_record<documents::VersionManifest>(read_bytes(testing::minecraft_fixture(name)));
  EXPECT_TRUE(manifest);
  return *manifest;
}

// Takes a whole JSON array, so a test with a single library wraps it in brackets first.
std::vector<documents::VersionLibrary> libraries_of(std::string_view json) {
  auto libraries = json::read_json_record<std::vector<documents::VersionLibrary>>(json);
  EXPECT_TRUE(libraries) << json;
  return *libraries;
}

// Makes the paths relative to the base and writes them with forward slashes, so expectations don't
// depend on where the temporary folder lies. The order is kept, because classpath order is part of
// what is tested.
std::vector<std::string> texts_of(const std::vector<fs::path>& paths, const fs::path& base) {
  std::vector<std::string> texts;
  for (const auto& path : paths) texts.push_back(fs::relative(path, base).generic_string());
  return texts;
}

// Gives each test an empty libraries folder of its own; the resolver finds there just what the
// test has touched.
class Classpath : public ::testing::Test {
 protected:
  // A file at every path the documents name, so only the rules decide.
  void touch_every_library(const documents::VersionManifest& version) {
    for (const auto& library : version.libraries) {
      // A library without downloads is looked up by its Maven name instead, so a test that needs
      // its files touches them by hand.
      if (!library.downloads) continue;
      std::vector<std::string> relative;
      if (library.downloads->artifact && library.downloads->artifact->path) relative.push_back(*library.downloads->artifact->path);
      for (const auto& [name, download] : library.downloads->classifiers) relative.push_back(*download.path);
      for (const auto& path : relative) touch(path);
    }
  }
  void touch(const std::string& relative) {
    fs::create_directories((libraries_ / relative).parent_path());
    write_bytes(libraries_ / relative, "jar");
  }
  TempFolder folder_;
  // Built from folder_, so it has to be declared after it: members are initialised in the order of
  // declaration.
  fs::path libraries_ = folder_ / "libraries";
};

// The same documents on both host profiles: each gets its own system's
// libraries, joined with its own separator.
TEST_F(Classpath, RealDocumentsOnBothHostProfiles) {
  const auto vanilla = fixture_version("1.20.1.json");
  const auto forge = fixture_version("forge-1.20.1-forge-47.4.0.json");
  touch_every_library(vanilla);
  touch_every_library(forge);
  // The order of the merge carries through to the classpath: a vanilla library is expected at the
  // front and a Forge one at the end.
  std::vector<documents::VersionLibrary> merged = vanilla.libraries;
  merged.insert(merged.end(), forge.libraries.begin(), forge.libraries.end());
  struct Case {
    const platform::HostPlatform& host;
    std::string separator;
    std::string own_natives;
    std::string other_natives;
  };
  const Case cases[] = {{kLinux, ":", "lwjgl-3.3.1-natives-linux.jar", "natives-windows"},
                        {kWindows, ";", "lwjgl-3.3.1-natives-windows.jar", "natives-linux"}};
  for (const Case& c : cases) {
    auto classpath = resolve_launch_classpath(libraries_, merged, {}, c.host);
    ASSERT_TRUE(classpath) << classpath.error().message;
    EXPECT_TRUE(classpath->native_archives.empty());  // 1.20.1 ships its natives as plain libraries
    const std::string text = join_classpath(classpath->classpath_entries, c.host);
    EXPECT_THAT(text, HasSubstr(c.own_natives));
    EXPECT_THAT(text, Not(HasSubstr(c.other_natives)));
    // Position 0 means the text starts with this path, not merely that it holds it.
    EXPECT_EQ(text.find(libraries_.string() + "/com/github/oshi/oshi-core/"), 0u)
        << "vanilla's first library allowed on both systems comes first";
    EXPECT_THAT(text, ::testing::EndsWith("fmlearlydisplay-1.20.1-47.4.0.jar"));
    // A jar's ending, the separator and the next library's folder in one piece show that the
    // separator really stands between two entries.
    EXPECT_THAT(text, HasSubstr(".jar" + c.separator + libraries_.string()));
  }
}

TEST_F(Classpath, WhichLibrariesGiveEntries) {
  touch("a/Same.jar");
  touch("a/same.jar");
  touch("org/demo/1/demo-1.jar");
  // The natives-only library gives no entry. The name org:demo has too few parts for a Maven path
  // and is passed over without an error, while org:demo:1 becomes org/demo/1/demo-1.jar. The two
  // libraries held back by rules point at a file that does not exist, so a rule wrongly read as
  // allowing them would fail the whole resolve instead of just adding an entry.
  const auto libraries = libraries_of(R"([
    {"name": "x:upper:1", "downloads": {"artifact": {"path": "a/Same.jar"}}},
    {"name": "x:lower:1", "downloads": {"artifact": {"path": "a/same.jar"}}},
    {"name": "x:natives-only:1", "downloads": {"classifiers": {}}},
    {"name": "org:demo"},
    {"name": "org:demo:1"},
    {"name": "x:denied:1", "downloads": {"artifact": {"path": "not/there.jar"}},
     "rules": [{"action": "allow", "os": {"name": "osx"}}]},
    {"name": "x:demo-only:1", "downloads": {"artifact": {"path": "not/there.jar"}},
     "rules": [{"action": "allow", "features": {"is_demo_user": true}}]}
  ])");
  // The feature is given as false here and left out in the Windows call below; the demo-only
  // library stays out both times.
  auto linux_cp = resolve_launch_classpath(libraries_, libraries, {{"is_demo_user", false}}, kLinux);
  ASSERT_TRUE(linux_cp) << linux_cp.error().message;
  EXPECT_THAT(texts_of(linux_cp->classpath_entries, libraries_),
              ElementsAre("a/Same.jar", "a/same.jar", "org/demo/1/demo-1.jar"));
  // Where names ignore case, the two are one file: the first stays.
  auto windows_cp = resolve_launch_classpath(libraries_, libraries, {}, kWindows);
  ASSERT_TRUE(windows_cp);
  EXPECT_THAT(texts_of(windows_cp->classpath_entries, libraries_), ElementsAre("a/Same.jar", "org/demo/1/demo-1.jar"));
}

TEST_F(Classpath, Refusals) {
  struct Case {
    std::string library;
    MinecraftErrorCode code;
    std::string message;
    std::optional<std::string> details;
  };
  const std::string missing = (libraries_ / "a/missing.jar").string();
  // Each case is one library that stops the resolve. A path that climbs out with .. or is absolute
  // counts as a bad configuration, not as a missing file. With natives, the classifier is worked
  // out first: ${os} has no value, so it is a placeholder error. Then the archive path is built
  // from the name, so x:y:1 with natives-linux gives x/y/1/y-1-natives-linux.jar, which is missing
  // here. The name short has no parts to build a path from.
  const Case cases[] = {
      {R"({"name": "x:y:1", "downloads": {"artifact": {"path": "a/missing.jar"}}})",
       MinecraftErrorCode::launchLibraryMissing,
       "Un fichier de bibliotheque necessaire au lancement est introuvable: '" + missing + "'.",
       "La bibliotheque 'x:y:1' est referencee dans le JSON de version mais absente localement."},
      {R"({"name": "x:y:1", "downloads": {"artifact": {"path": "../../outside.jar"}}})",
       MinecraftErrorCode::launchConfigurationMissing,
       "Le chemin d'une bibliotheque du JSON de version sort du dossier des bibliotheques.",
       "Bibliotheque 'x:y:1', chemin '../../outside.jar'."},
      {R"({"name": "x:y:1", "downloads": {"artifact": {"path": "/etc/passwd"}}})",
       MinecraftErrorCode::launchConfigurationMissing,
       "Le chemin d'une bibliotheque du JSON de version sort du dossier des bibliotheques.",
       "Bibliotheque 'x:y:1', chemin '/etc/passwd'."},
      {R"({"name": "x:y:1", "natives": {"linux": "natives-${os}"}, "downloads": {}})",
       MinecraftErrorCode::placeholderResolutionFailed,
       "Impossible de resoudre le placeholder '${os}' dans la specification de lancement.",
       "Source: 'natives-${os}'. Impossible de resoudre le classifier natif Linux."},
      {R"({"name": "x:y:1", "natives": {"linux": "natives-linux"}, "downloads": {}})",
       MinecraftErrorCode::launchLibraryMissing,
       "Un fichier de bibliotheque necessaire au lancement est introuvable: '" +
           (libraries_ / "x/y/1/y-1-natives-linux.jar").string() + "'.",
       "L'archive native Linux pour 'x:y:1' est absente localement."},
      {R"({"name": "short", "natives": {"linux": "natives-linux"}, "downloads": {}})",
       MinecraftErrorCode::launchConfigurationMissing,
       "Impossible de resoudre une archive native Linux pour une bibliotheque.",
       "Bibliotheque 'short', classifier 'natives-linux'."},
  };
  for (const Case& c : cases) {
    // One library per call, so the error can come from nothing else. The host is fixed to Linux
    // because the expected messages name that system.
    auto classpath = resolve_launch_classpath(libraries_, libraries_of("[" + c.library + "]"), {}, kLinux);
    ASSERT_FALSE(classpath) << c.library;
    EXPECT_EQ(classpath.error().code, c.code) << c.library;
    EXPECT_EQ(classpath.error().message, c.message);
    EXPECT_EQ(classpath.error().details, c.details);
  }
}

// The older style: natives-only libraries with a `natives` map per system.
TEST_F(Classpath, LegacyNativesOnBothHostProfiles) {
  const auto legacy = fixture_version("legacy-natives.json");
  touch_every_library(legacy);
  // jinput has no `downloads`: both its jar and its natives come by Maven name.
  touch("net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar");
  touch("net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar");
  touch("net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-windows.jar");
  // Resolves for one host, checks the plain jars, which are the same on both systems, and returns
  // each native archive as its file name followed by its exclusions.
  auto archives_of = [&](const platform::HostPlatform& host) {
    auto classpath = resolve_launch_classpath(libraries_, legacy.libraries, {}, host);
    EXPECT_TRUE(classpath) << classpath.error().message << classpath.error().details.value_or("");
    EXPECT_THAT(texts_of(classpath->classpath_entries, libraries_),
                ElementsAre("org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar",
                            "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar"));
    std::vector<std::string> texts;
    for (const auto& archive : classpath->native_archives) {
      std::string text = fs::relative(archive.archive_path, libraries_).filename().string();
      // Repeated exclusions show up as often as they occur, which is why META-INF/ is expected
      // twice for some archives and once for another.
      for (const auto& exclusion : archive.exclusions) text += " -" + exclusion;
      texts.push_back(text);
    }
    return texts;
  };
  EXPECT_THAT(archives_of(kLinux),
              ElementsAre("lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar -META-INF/ -META-INF/",
                          "jinput-platform-2.0.5-natives-linux.jar -META-INF/ -META-INF/ -docs/"));
  // The third archive belongs to Windows alone; the exact match for Linux above also proves that
  // it is absent there.
  EXPECT_THAT(archives_of(kWindows),
              ElementsAre("lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar -META-INF/ -META-INF/",
                          "jinput-platform-2.0.5-natives-windows.jar -META-INF/ -META-INF/ -docs/",
                          "twitch-platform-6.5-natives-windows-64.jar -META-INF/"));
}

// Works on paths alone: none of these files is created, and the entries are changed in place from
// one call to the next, so the order of the calls matters.
TEST(VersionJar, BootstrapLauncherRule) {
  const fs::path jar = "/data/versions/1.20.1/1.20.1.jar";
  std::vector<fs::path> entries{"/data/libraries/a.jar"};
  ::testing::internal::CaptureStderr();
  // With this main class the jar is left out and one line on the error stream says so; the entries
  // stay as they were.
  add_version_jar(entries, "cpw.mods.bootstraplauncher.BootstrapLauncher", jar, kLinux);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[launch] BootstrapLauncher detected \u2014 skipping version jar on classpath: " + jar.string() + "\n");
  EXPECT_THAT(entries, ElementsAre("/data/libraries/a.jar"));
  add_version_jar(entries, "net.minecraft.client.main.Main", jar, kLinux);
  EXPECT_THAT(entries, ElementsAre("/data/libraries/a.jar", jar));
  // Differs from the jar already listed in letter case alone. By the Windows rules that is the
  // same file, so nothing is added.
  add_version_jar(entries, "net.minecraft.client.main.Main", "/DATA/versions/1.20.1/1.20.1.JAR", kWindows);
  EXPECT_EQ(entries.size(), 2u);  // the same file where names ignore case
  EXPECT_EQ(join_classpath(entries, kWindows), "/data/libraries/a.jar;" + jar.string());
  // No entries give an empty text, without a stray separator.
  EXPECT_EQ(join_classpath({}, kLinux), "");
}

}  // namespace
}  // namespace quorvane::launch
