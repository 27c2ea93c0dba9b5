/*
 * Checks how an installed Java is chosen, validated and described, using shell scripts as fake
 * executables in a scratch data folder. Most cases put files under the runtime folder and then ask
 * for the state, which describes a failure in its details, and for the required runtime, which
 * returns it as an error. Others validate a freshly extracted folder, shorten text for messages,
 * or run a real OpenJDK 17. The lookup reads the disk at each call, so a test can change a script
 * between two calls and see the answer change.
 */
#include "minecraft/runtime/selection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/json/record.hpp"
#include "runtime_test_support.hpp"

namespace quorvane::runtime {
namespace {

using minecraft::MinecraftErrorCode;
using testing::java_version_script;
using testing::paths_under;
using testing::TempFolder;
using testing::write_bytes;
using testing::write_fake_java;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

constexpr const platform::HostPlatform& kLinux = platform::kLinuxPlatform;

// The members are initialised in declaration order and each one uses the one before it, so
// app_data_ must stay first and runtime_ last.
class RuntimeSelection : public ::testing::Test {
 protected:
  TempFolder app_data_;
  storage::LauncherPaths paths_ = paths_under(app_data_.path());
  fs::path runtime_ = paths_.runtime;
};

TEST_F(RuntimeSelection, NothingInstalled) {
  LauncherJavaRuntimeState state = launcher_java_runtime_state(kLinux, paths_);
  // Comparing the whole compact JSON also checks that unset fields are left out: only installed
  // and details appear.
  EXPECT_EQ(json::write_json_compact(state).value(),
            "{\"installed\":false,\"details\":\"Aucun runtime Java launcher n'est installe sous '" +
                (runtime_ / "java").string() + "'.\"}");
  auto required = require_launcher_java_runtime(kLinux, paths_);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().code, MinecraftErrorCode::javaRuntimeMissing);
  EXPECT_EQ(required.error().message, "Aucun runtime Java local au launcher n'est disponible pour installer Forge.");
  EXPECT_EQ(required.error().path, runtime_);
  // The listed paths show the search order: java before jre, and within each the current folder
  // before the folder itself. Later tests depend on this order.
  EXPECT_EQ(required.error().details,
            "Aucun runtime Java launcher n'est disponible. Emplacements verifies: " +
                (runtime_ / "java/current/bin/java").string() + ", " + (runtime_ / "java/bin/java").string() + ", " +
                (runtime_ / "jre/current/bin/java").string() + ", " + (runtime_ / "jre/bin/java").string());
  // The probe reports a missing runtime as an empty optional, where the required lookup gives an
  // error.
  EXPECT_FALSE(probe_installed_java_runtime(kLinux, paths_).has_value());
}

TEST_F(RuntimeSelection, RecordedRuntimeThatWasDeleted) {
  const fs::path home = runtime_ / "java/installs/gone";
  fs::create_directories(runtime_ / "java");
  // The manifest itself is well formed, but its home folder is never created, so the failure comes
  // from the missing executable and not from parsing.
  write_bytes(runtime_ / "java/runtime.json",
              "{\"distribution\":\"temurin\",\"version\":\"17\",\"majorVersion\":17,\"packageName\":null,"
              "\"packageUrl\":null,\"checksum\":null,\"installDir\":\"" +
                  home.string() + "\",\"runtimeHome\":\"" + home.string() + "\",\"javaExecutablePath\":\"" +
                  (home / "bin/java").string() + "\"}");
  LauncherJavaRuntimeState state = launcher_java_runtime_state(kLinux, paths_);
  EXPECT_FALSE(state.installed);
  EXPECT_EQ(state.details, "Le runtime Java local est introuvable. Le binaire java n'existe pas a cet emplacement.");
  EXPECT_EQ(state.manifestPath, runtime_ / "java/runtime.json");
  // A recorded runtime that has vanished is a validation failure, not javaRuntimeMissing, and the
  // error path is the recorded executable instead of the runtime folder.
  auto required = require_launcher_java_runtime(kLinux, paths_);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().code, MinecraftErrorCode::javaRuntimeValidationFailed);
  EXPECT_EQ(required.error().path, home / "bin/java");
}

TEST_F(RuntimeSelection, AWorkingRuntimeWinsOverABrokenRuntimeJson) {
  fs::create_directories(runtime_ / "java");
  write_bytes(runtime_ / "java/runtime.json", "{broken");
  // With no candidate on disk, the unreadable manifest is what gets reported, along with its path.
  LauncherJavaRuntimeState broken_alone = launcher_java_runtime_state(kLinux, paths_);
  EXPECT_FALSE(broken_alone.installed);
  // Only the fixed start of the sentence is compared; the text after it is left open.
  EXPECT_THAT(*broken_alone.details, StartsWith("Le manifeste du runtime Java local est invalide. "));
  EXPECT_EQ(broken_alone.manifestPath, runtime_ / "java/runtime.json");

  write_fake_java(runtime_ / "java/current/bin/java", java_version_script("17.0.13"));
  LauncherJavaRuntimeState state = launcher_java_runtime_state(kLinux, paths_);
  // The broken runtime.json is still there, yet the result has neither details nor manifestPath.
  // With no usable record, both runtimeHome and installDir are the folder above bin, here
  // java/current.
  EXPECT_EQ(json::write_json_compact(state).value(),
            "{\"installed\":true,\"version\":\"17.0.13\",\"javaExecutablePath\":\"" +
                (runtime_ / "java/current/bin/java").string() + "\",\"runtimeHome\":\"" +
                (runtime_ / "java/current").string() + "\",\"installDir\":\"" + (runtime_ / "java/current").string() +
                "\"}");
}

// A failing candidate does not end the search. java/current reports 1.8.0_401 and is rejected,
// java/bin/java and jre/current do not exist, and jre/bin/java reports 17.0.9 and is taken.
TEST_F(RuntimeSelection, FirstPassingCandidateWinsAndFirstFailureIsReported) {
  write_fake_java(runtime_ / "java/current/bin/java", java_version_script("1.8.0_401"));
  write_fake_java(runtime_ / "jre/bin/java", java_version_script("17.0.9"));
  auto runtime = require_launcher_java_runtime(kLinux, paths_);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->javaExecutablePath, runtime_ / "jre/bin/java");
  EXPECT_EQ(runtime->version, "17.0.9");

  // Now both executables fail, for different reasons. The error must name java/current, the first
  // to fail in search order, and not jre, the last one tried.
  write_fake_java(runtime_ / "jre/bin/java", "exit 3");
  auto failed = require_launcher_java_runtime(kLinux, paths_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().path, runtime_ / "java/current/bin/java");
  EXPECT_EQ(failed.error().details, "Java 17 requis, mais la version detectee est '1.8.0_401'.");
  EXPECT_EQ(launcher_java_runtime_state(kLinux, paths_).details,
            "Le runtime Java local est incompatible avec Minecraft 1.20.1 / Forge. Java 17 requis, mais la version "
            "detectee est '1.8.0_401'.");
}

// The first script sits in an earlier location but is named java, so the Windows profile passes
// over it and finds java.exe under jre. That file still runs here because Linux goes by its #!
// line and not its extension.
TEST_F(RuntimeSelection, WindowsProfileLooksForItsOwnExecutable) {
  write_fake_java(runtime_ / "java/current/bin/java", java_version_script("17.0.1"));
  write_fake_java(runtime_ / "jre/bin/java.exe", java_version_script("17.0.2"));
  auto runtime = require_launcher_java_runtime(platform::kWindowsPlatform, paths_);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->javaExecutablePath, runtime_ / "jre/bin/java.exe");
}

TEST_F(RuntimeSelection, ExtractedRuntimeUsesTheBestRankedExecutableOnly) {
  const fs::path install = runtime_ / "java/installs/new";
  write_fake_java(install / "jdk-17/bin/java", java_version_script("17.0.13"));
  // The package name and address are given by the caller; the name is copied into the result,
  // while runtimeHome is found by searching below the install folder.
  auto runtime = validate_extracted_runtime(install, {"p.tar.gz", "https://x.invalid/p.tar.gz"}, kLinux);
  ASSERT_TRUE(runtime);
  // The archive's own top folder becomes the home, while installDir stays the folder that was
  // passed in.
  EXPECT_EQ(runtime->runtimeHome, install / "jdk-17");
  EXPECT_EQ(runtime->installDir, install);
  EXPECT_EQ(runtime->distribution, "temurin");
  EXPECT_EQ(runtime->packageName, "p.tar.gz");
  EXPECT_FALSE(runtime->manifestPath.has_value());

  // A better-ranked broken one hides the good one.
  write_fake_java(install / "b/bin/java", "exit 1");
  // Both executables are at the same depth, but b/bin/java ranks ahead of jdk-17/bin/java. Its
  // exit code 1 fails the validation without a fallback, unlike the search over the fixed
  // locations.
  auto broken = validate_extracted_runtime(install, {"p", "u"}, kLinux);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().path, install / "b/bin/java");

  // The folder is emptied first, since either script left behind would give a different error.
  // With no executable to name, the error path is the install folder.
  fs::remove_all(install);
  fs::create_directories(install / "empty");
  auto none = validate_extracted_runtime(install, {"p", "u"}, kLinux);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Aucun binaire java n'a ete trouve apres l'extraction du runtime Java.");
  EXPECT_EQ(none.error().details, "L'archive extraite ne contient pas de binaire Java exploitable.");
  EXPECT_EQ(none.error().path, install);
}

TEST(TextPreview, CutsAtTheLimitAndKeepsOneLine) {
  const std::string long_text(300, 'a');
  // The limit counts only the kept text: 300 characters become 240 plus the three dots, 243 in
  // all.
  EXPECT_EQ(text_preview(long_text, 240), std::string(240, 'a') + "...");
  // Text of exactly the limit is returned whole, without dots.
  EXPECT_EQ(text_preview(std::string(240, 'b'), 240), std::string(240, 'b'));
  // Line breaks become visible escapes, so each one takes two characters and six characters grow
  // to nine here.
  EXPECT_EQ(text_preview("a\nb\r\nc", 240), "a\\nb\\r\\nc");
  // Characters, not bytes: "é" is two bytes.
  EXPECT_EQ(text_preview("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...");
}

// ---- the machine's own OpenJDK 17 ---------------------------------------------------

TEST_F(RuntimeSelection, SystemOpenJdkThroughACurrentLink) {
  std::optional<fs::path> home = testing::system_java17_home();
  ASSERT_TRUE(home.has_value()) << "openjdk-17-jre-headless is not installed (scripts/setup.sh installs it)";
  fs::create_directories(runtime_ / "java");
  // Linking to the real home places the JDK at a searched location without copying it.
  fs::create_directory_symlink(*home, runtime_ / "java/current");

  for (bool with_options : {false, true}) {
    testing::ScopedEnv env;
    // A JVM that sees this variable prints a "Picked up" line on standard error next to its
    // version. The quoted 1.8 in the value would be taken for the version if the first quoted text
    // were simply read.
    if (with_options) env.set("JAVA_TOOL_OPTIONS", "-Dx.version=\"1.8\"");
    LauncherJavaRuntimeState state = launcher_java_runtime_state(kLinux, paths_);
    ASSERT_TRUE(state.installed) << state.details.value_or("");
    EXPECT_THAT(*state.version, StartsWith("17.")) << with_options;
    // The reported paths go through the link and are not resolved to the folder under
    // /usr/lib/jvm.
    EXPECT_EQ(state.javaExecutablePath, runtime_ / "java/current/bin/java");
    EXPECT_EQ(state.runtimeHome, runtime_ / "java/current");
    auto runtime = require_launcher_java_runtime(kLinux, paths_);
    ASSERT_TRUE(runtime);
    EXPECT_THAT(runtime->versionOutput, HasSubstr("OpenJDK"));
    // The notice must be absent from the kept output too, not just ignored when the version is
    // read.
    EXPECT_THAT(runtime->versionOutput, ::testing::Not(HasSubstr("Picked up")));
  }
}

}  // namespace
}  // namespace quorvane::runtime
