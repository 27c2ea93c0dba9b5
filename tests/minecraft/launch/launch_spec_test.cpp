/*
 * Checks how a launch request and the files on disk become a LaunchSpec: classpath, JVM and game
 * arguments, paths, natives folder and secrets. The tests install files through LaunchFixture,
 * call prepare_launch_spec, and compare the result with values worked out here or written down in
 * full. One table-driven test breaks a single input at a time and expects an exact error,
 * restoring the files between cases. The natives folder is shared state: a preparation fills it
 * under a NativesFolderLock, and the last test shows what changes once a game is running from it.
 */
#include "minecraft/launch/launch_spec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/json/record.hpp"
#include "documents/version.hpp"
#include "archive/archive_builder.hpp"
#include "fake_game.hpp"
#include "launch_fixture.hpp"
#include "minecraft/launch/game_slot_commands.hpp"
#include "minecraft/launch/game_process.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using minecraft::MinecraftErrorCode;
using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;
using testing::kForgeVersionId;
using testing::kPlayerUuid;
using testing::kStoredToken;
using testing::LaunchFixture;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The classpath the documents ask for on Linux, computed apart from the
// launcher: every library of the chain, root first, whose rules (only
// operating-system names in these two documents) allow Linux, by its artifact
// path, without duplicates.
std::vector<std::string> expected_classpath(const fs::path& libraries) {
  // Order matters as much as content, because the result is compared as one joined string. The
  // outer loop therefore reads the vanilla document before the Forge one.
  std::vector<std::string> entries;
  for (const char* name : {"1.20.1.json", "forge-1.20.1-forge-47.4.0.json"}) {
    auto version = json::read_json_record<documents::VersionManifest>(read_bytes(testing::minecraft_fixture(name)));
    for (const auto& library : version->libraries) {
      // A library without rules is allowed; one with rules starts as refused until a rule matches.
      // A lone "allow" for windows thus leaves the library out on Linux.
      bool allowed = library.rules.empty();
      for (const auto& rule : library.rules) {
        // This function ignores features, so a document that began to use them would make its
        // answer wrong. The check reports that instead of letting it pass unseen.
        EXPECT_TRUE(rule.features.empty());
        // The last matching rule decides. With "allow" for every system followed by "disallow" for
        // osx, the first sets allowed to true, the second does not match Linux, and the library
        // stays in.
        if (!rule.os || rule.os->name == "linux") allowed = rule.action == "allow";
      }
      // The path is read before the rules are applied, so even a library refused on Linux must
      // have an artifact with a path in these documents.
      const std::string path = (libraries / *library.downloads->artifact->path).string();
      // The first occurrence keeps its place, so a library named by both documents stays at its
      // vanilla position.
      if (allowed && std::ranges::find(entries, path) == entries.end()) entries.push_back(path);
    }
  }
  return entries;
}

// Puts the separator between parts and not at the ends: "a" and "b" with ":" give "a:b". No parts
// give an empty string. The test on text relies on the first part not being empty, which holds for
// library paths.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

class LaunchSpecTest : public ::testing::Test {
 protected:
  MinecraftResult<LaunchSpec> prepare(documents::LaunchPreparationRequest request) {
    // The lock object lives for this one call. A test that needs the natives folder held for
    // longer, as while a game runs, has to call prepare_launch_spec with a lock of its own.
    NativesFolderLock held;
    return prepare_launch_spec(fixture_.services(), std::move(request), held);
  }
  MinecraftResult<LaunchSpec> prepare() { return prepare(fixture_.request()); }
  LaunchFixture fixture_;
};

// Runs the full vanilla and Forge chain and pins down every part of the command. The expected
// lists are ordered, so a moved, missing or extra argument fails as surely as a wrong one.
TEST_F(LaunchSpecTest, ForgeChainFromTheRealDocuments) {
  fixture_.install_all();
  const auto& paths = fixture_.paths();
  ::testing::internal::CaptureStderr();
  auto spec = prepare();
  // The capture ends before the first assertion, since a failed ASSERT leaves the test at once and
  // would otherwise leave stderr redirected.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(spec) << spec.error().message << " " << spec.error().details.value_or("");

  const std::string libraries = paths.libraries.string();
  // The natives folder takes the name of the launched Forge version, not that of its vanilla
  // parent.
  const std::string natives = (paths.temp / "natives" / kForgeVersionId).string();
  const std::string game = paths.gameDir.string();
  const std::vector<std::string> classpath = expected_classpath(paths.libraries);
  EXPECT_EQ(spec->classpath, joined(classpath, ":"));
  EXPECT_EQ(spec->classpath_entries.size(), classpath.size());
  EXPECT_THAT(spec->classpath, Not(HasSubstr("1.20.1.jar")));  // BootstrapLauncher loads the game jar itself
  // The Linux natives jars are expected on the classpath as ordinary libraries. Those for Windows
  // are dropped by their rules.
  EXPECT_THAT(spec->classpath, HasSubstr("lwjgl-3.3.1-natives-linux.jar"));
  EXPECT_THAT(spec->classpath, Not(HasSubstr("natives-windows")));

  // The vanilla arguments come first, then the Forge ones, and the heap limit closes the list.
  // Placeholders from the JSONs must all be filled in: the natives folder appears four times, and
  // the module path is joined with ':' from absolute library paths.
  const std::vector<std::string> jvm{
      "-Djava.library.path=" + natives,
      "-Djna.tmpdir=" + natives,
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives,
      "-Dio.netty.native.workdir=" + natives,
      "-Dminecraft.launcher.brand=Launcher Quorvane",
      "-Dminecraft.launcher.version=0.1.0",
      "-cp",
      spec->classpath,
      "-Djava.net.preferIPv6Addresses=system",
      "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,"
      "JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,forge-,"
      "1.20.1-forge-47.4.0.jar",
      "-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar",
      "-DlibraryDirectory=" + libraries,
      "-p",
      libraries + "/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:" + libraries +
          "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:" + libraries +
          "/org/ow2/asm/asm-commons/9.7.1/asm-commons-9.7.1.jar:" + libraries +
          "/org/ow2/asm/asm-util/9.7.1/asm-util-9.7.1.jar:" + libraries +
          "/org/ow2/asm/asm-analysis/9.7.1/asm-analysis-9.7.1.jar:" + libraries +
          "/org/ow2/asm/asm-tree/9.7.1/asm-tree-9.7.1.jar:" + libraries + "/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar:" +
          libraries + "/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar",
      "--add-modules",
      "ALL-MODULE-PATH",
      "--add-opens",
      "java.base/java.util.jar=cpw.mods.securejarhandler",
      "--add-opens",
      "java.base/java.lang.invoke=cpw.mods.securejarhandler",
      "--add-exports",
      "java.base/sun.security.util=cpw.mods.securejarhandler",
      "--add-exports",
      "jdk.naming.dns/com.sun.jndi.dns=java.naming",
      "-Xmx4096M",
  };
  EXPECT_THAT(spec->jvm_args, ElementsAreArray(jvm));
  // --clientId and --xuid keep an empty value. Dropping the empty strings would make the next flag
  // be read as the value of the one before it. The Forge arguments follow the vanilla ones.
  const std::vector<std::string> game_args{
      "--username", "Player", "--version", "1.20.1-forge-47.4.0", "--gameDir", game, "--assetsDir",
      paths.assets.string(), "--assetIndex", "5", "--uuid", std::string(kPlayerUuid), "--accessToken",
      std::string(kStoredToken), "--clientId", "", "--xuid", "", "--userType", "msa", "--versionType", "release",
      "--launchTarget", "forgeclient", "--fml.forgeVersion", "47.4.0", "--fml.mcVersion", "1.20.1",
      "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion", "20230612.114412"};
  EXPECT_THAT(spec->game_args, ElementsAreArray(game_args));
  // Java takes what precedes the main class as its own options and hands what follows to the
  // program, so the class name has to sit exactly between the two lists.
  std::vector<std::string> full = jvm;
  full.push_back("cpw.mods.bootstraplauncher.BootstrapLauncher");
  full.insert(full.end(), game_args.begin(), game_args.end());
  EXPECT_THAT(spec->full_args, ElementsAreArray(full));

  EXPECT_EQ(spec->java_executable_path, paths.runtime / "java/current/bin/java");
  EXPECT_EQ(spec->version_id, kForgeVersionId);
  // The jar is the parent's: the fixture puts no jar in the Forge version's folder, so the
  // launcher has to find it through the inheritance.
  EXPECT_EQ(spec->version_jar_path, paths.versions / "1.20.1/1.20.1.jar");
  EXPECT_THAT(spec->version_json_paths,
              ElementsAreArray({paths.versions / "1.20.1/1.20.1.json",
                                paths.versions / kForgeVersionId / "1.20.1-forge-47.4.0.json"}));
  EXPECT_EQ(spec->working_directory, paths.gameDir);
  EXPECT_EQ(spec->natives_directory, paths.temp / "natives" / kForgeVersionId);
  EXPECT_TRUE(fs::is_directory(spec->natives_directory));
  // The secrets list holds the exact text of the token and nothing else.
  EXPECT_THAT(spec->secrets, ElementsAreArray({std::string(kStoredToken)}));

  EXPECT_THAT(err, HasSubstr("[launch] BootstrapLauncher detected \u2014 skipping version jar on classpath: " +
                             (paths.versions / "1.20.1/1.20.1.jar").string() + "\n"));
  // The counts are taken from the lists built above, so the summary in the log has to agree with
  // the spec itself.
  EXPECT_THAT(err, HasSubstr("[launch] LaunchSpec ready\n"
                             "[launch]   versionId: 1.20.1-forge-47.4.0\n"
                             "[launch]   mainClass: cpw.mods.bootstraplauncher.BootstrapLauncher\n"
                             "[launch]   classpathEntries: " + std::to_string(classpath.size()) + "\n"
                             "[launch]   versionJarPath: " + (paths.versions / "1.20.1/1.20.1.jar").string() + "\n"
                             "[launch]   fullArgs count: " + std::to_string(full.size()) + "\n"
                             "[launch]   showLaunchConsole: false\n"
                             "[launch]   maxMemoryMb: 4096\n"));
  // The token is part of the game arguments, yet the summary may show just their count.
  EXPECT_THAT(err, Not(HasSubstr(std::string(kStoredToken))));
}

// The stored session is present as well, so finding "request-token" shows which source is
// preferred. The heap request of 1024 MB is raised to 2048 and not refused.
TEST_F(LaunchSpecTest, RequestTokenWinsOverTheStoredSession) {
  fixture_.install_all();
  auto request = fixture_.request();
  request.authAccessToken = "request-token";
  request.maxMemoryMb = 1024;  // clamped
  auto spec = prepare(request);
  ASSERT_TRUE(spec);
  EXPECT_THAT(spec->game_args, ::testing::Contains("request-token"));
  EXPECT_EQ(spec->jvm_args.back(), "-Xmx2048M");
}

// Every refusal happens before anything is started, and a hostile id never
// reaches a folder that is emptied.
TEST_F(LaunchSpecTest, RefusalsBeforeTheGameStarts) {
  fixture_.install_all();
  const auto& paths = fixture_.paths();
  // A witness file. The natives folder is temp/natives/{versionId}, so an id of '../..' would
  // resolve to the parent of temp, and emptying that would destroy far more than natives. The file
  // is read again after each refusal.
  write_bytes(paths.root / "keep.txt", "data root intact");
  // setup may change the request, the files on disk, or both. An empty details means that the
  // error must carry none, not that the details go unchecked.
  struct Case {
    std::string name;
    std::function<void(documents::LaunchPreparationRequest&)> setup;
    MinecraftErrorCode code;
    std::string message;
    std::optional<std::string> details;
  };
  auto forge_json = paths.versions / kForgeVersionId / "1.20.1-forge-47.4.0.json";
  const std::string forge_text = read_bytes(forge_json);
  // Edits start from the untouched text, so they do not pile up from case to case. The searched
  // text has to occur in the document: if find fails, replace throws std::out_of_range and the
  // test fails instead of running with an unchanged JSON.
  auto with_forge_json = [&](std::string from, std::string to) {
    std::string text = forge_text;
    text.replace(text.find(from), from.size(), to);
    write_bytes(forge_json, text);
  };
  const Case cases[] = {
      {"no Forge record",
       [&](auto&) {
         auto instance = storage::ensure_main_instance(fixture_.services());
         instance->forgeInstallation.reset();
         // An ASSERT inside the lambda leaves the lambda alone. The case then goes on and its
         // later checks run.
         ASSERT_TRUE(storage::save_main_instance_config(fixture_.services(), *instance));
       },
       MinecraftErrorCode::instanceStateInvalid,
       "L'instance principale ne contient pas encore de metadonnees d'installation Forge.",
       "Le champ forgeInstallation est requis pour preparer la specification de lancement."},
      {"blank token", [](auto& request) { request.authAccessToken = "   "; },
       MinecraftErrorCode::launchConfigurationMissing,
       "Le token d'acces Minecraft est requis pour preparer le lancement.",
       "Le champ authAccessToken ne peut pas etre vide."},
      {"no session", [&](auto&) { fs::remove(paths.authSessionFile); },
       MinecraftErrorCode::launchConfigurationMissing,
       "Impossible de lire le token Minecraft depuis la session enregistrée: Aucune session auth enregistrée pour le "
       "lancement.",
       std::nullopt},
      {"blank player", [](auto& request) { request.authPlayerName = " \t"; },
       MinecraftErrorCode::launchConfigurationMissing, "Le joueur Minecraft est requis pour preparer le lancement.",
       "Le champ authPlayerName ne peut pas etre vide."},
      {"versionId ../..", [&](auto&) { fixture_.record_forge("../.."); }, MinecraftErrorCode::instanceStateInvalid,
       "L'instance principale contient une version Forge invalide.",
       "Le champ forgeInstallation.versionId doit etre un nom simple, sans separateur ni '..': '../..'."},
      {"inheritsFrom ../..", [&](auto&) { with_forge_json("\"inheritsFrom\": \"1.20.1\"", "\"inheritsFrom\": \"../..\""); },
       MinecraftErrorCode::launchConfigurationMissing,
       "Le JSON de version '" + forge_json.string() + "' contient un nom de version invalide.",
       "Le champ inheritsFrom doit etre un nom simple, sans separateur ni '..': '../..'."},
      {"id ../..", [&](auto&) { with_forge_json("\"id\": \"1.20.1-forge-47.4.0\"", "\"id\": \"../..\""); },
       MinecraftErrorCode::launchConfigurationMissing,
       "Le JSON de version '" + forge_json.string() + "' contient un nom de version invalide.",
       "Le champ id doit etre un nom simple, sans separateur ni '..': '../..'."},
      {"loop", [&](auto&) { with_forge_json("\"inheritsFrom\": \"1.20.1\"", "\"inheritsFrom\": \"1.20.1-forge-47.4.0\""); },
       MinecraftErrorCode::launchConfigurationMissing,
       "Une boucle d'heritage a ete detectee dans les JSON de version.",
       "La version '1.20.1-forge-47.4.0' reference deja un parent en cours de resolution."},
      {"missing jar", [&](auto&) { fs::remove(paths.versions / "1.20.1/1.20.1.jar"); },
       MinecraftErrorCode::launchLibraryMissing,
       "Un fichier de bibliotheque necessaire au lancement est introuvable: '" +
           (paths.versions / "1.20.1/1.20.1.jar").string() + "'.",
       "Le jar principal de la version a lancer est introuvable."},
      {"missing library",
       [&](auto&) { fs::remove(paths.libraries / "cpw/mods/modlauncher/10.0.9/modlauncher-10.0.9.jar"); },
       MinecraftErrorCode::launchLibraryMissing,
       "Un fichier de bibliotheque necessaire au lancement est introuvable: '" +
           (paths.libraries / "cpw/mods/modlauncher/10.0.9/modlauncher-10.0.9.jar").string() + "'.",
       "La bibliotheque 'cpw.mods:modlauncher:10.0.9' est referencee dans le JSON de version mais absente localement."},
      {"missing asset index", [&](auto&) { fs::remove(paths.assets / "indexes/5.json"); },
       MinecraftErrorCode::launchConfigurationMissing,
       "L'index d'assets local requis pour le lancement est introuvable.",
       "Installez d'abord la base vanilla locale de Minecraft 1.20.1 dans l'environnement du launcher."},
  };
  // The cases share one installation, which is costly to build, so each must leave it as it was
  // found. The trace adds the case name to a failure, since the assertions are the same for all of
  // them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(paths.root / "appdata-reset-marker");
    // A fresh request per case keeps a blank token or player name from reaching the next one.
    auto request = fixture_.request();
    c.setup(request);
    auto spec = prepare(request);
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().code, c.code);
    EXPECT_EQ(spec.error().message, c.message);
    EXPECT_EQ(spec.error().details, c.details);
    EXPECT_EQ(read_bytes(paths.root / "keep.txt"), "data root intact");
    // Put everything back for the next case.
    write_bytes(forge_json, forge_text);
    // Undoes both the removed record and the '../..' id, since the whole record is written again.
    fixture_.record_forge();
    // Brings back the session file that the "no session" case deletes.
    fixture_.seed_session();
    testing::write_fake_game_jar(paths.versions / "1.20.1/1.20.1.jar", testing::kVanillaMainClass);
    testing::write_jar(paths.libraries / "cpw/mods/modlauncher/10.0.9/modlauncher-10.0.9.jar");
    // copy_file without an overwrite option throws when the target exists, and most cases leave
    // the index in place.
    if (!fs::exists(paths.assets / "indexes/5.json")) {
      fs::copy_file(testing::minecraft_fixture("5.json"), paths.assets / "indexes/5.json");
    }
  }
  // With everything restored, the preparation succeeds. This shows that the refusals came from the
  // changes made by the cases and not from a broken installation.
  ASSERT_TRUE(prepare());
}

// The counterpart of the Forge chain: with an ordinary main class nothing else loads the game jar,
// so it has to be on the classpath, after the libraries.
TEST_F(LaunchSpecTest, VanillaOnlyChainPutsTheJarLast) {
  fixture_.install_java();
  fixture_.install_vanilla();
  fixture_.record_forge("1.20.1");
  fixture_.seed_session();
  auto spec = prepare();
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_EQ(spec->main_class, testing::kVanillaMainClass);
  EXPECT_EQ(spec->classpath_entries.back(), fixture_.paths().versions / "1.20.1/1.20.1.jar");
}

// Covers a version whose native files sit in separate archives that must be unpacked, unlike the
// 1.20.1 ones that stay on the classpath. Its files are laid out by hand because the fixture
// installs nothing for this version.
TEST_F(LaunchSpecTest, LegacyNativesAreExtracted) {
  fixture_.install_java();
  fixture_.seed_session();
  fixture_.record_forge("legacy-natives");
  const auto& paths = fixture_.paths();
  fixture_.write_version_json("legacy-natives", read_bytes(testing::minecraft_fixture("legacy-natives.json")));
  testing::write_fake_game_jar(paths.versions / "legacy-natives/legacy-natives.jar", testing::kVanillaMainClass);
  fs::create_directories(paths.assets / "indexes");
  // An index without objects is enough here: the preparation refuses a missing index, but accepts
  // one that lists nothing.
  write_bytes(paths.assets / "indexes/1.12.json", "{\"objects\":{}}");
  const fs::path libraries = paths.libraries;
  testing::write_jar(libraries / "org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar");
  testing::write_jar(libraries / "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar");
  using quorvane::testing::Container;
  fs::create_directories(libraries / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209");
  // Each of the two archives holds native files along with one entry that must not be unpacked:
  // META-INF here and docs in the next. Together they also show that several archives end up in
  // the same folder.
  quorvane::testing::write_archive(
      libraries / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                  "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
      Container::zip, {{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "lwjgl"}, {"libopenal.so", "openal"}});
  quorvane::testing::write_archive(
      libraries / "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar", Container::zip,
      {{"libjinput-linux64.so", "jinput"}, {"docs/readme.txt", "excluded"}});

  auto spec = prepare();
  ASSERT_TRUE(spec) << spec.error().message << " " << spec.error().details.value_or("");
  const fs::path natives = paths.temp / "natives/legacy-natives";
  std::vector<std::string> extracted;
  // The walk lists folders as well as files, so even an empty META-INF or docs folder left behind
  // would break the comparison below.
  for (const auto& entry : fs::recursive_directory_iterator(natives)) {
    extracted.push_back(fs::relative(entry.path(), natives).string());
  }
  // The order is left open because a directory walk gives no fixed one.
  EXPECT_THAT(extracted, ::testing::UnorderedElementsAre("liblwjgl.so", "libopenal.so", "libjinput-linux64.so"));
  EXPECT_EQ(read_bytes(natives / "liblwjgl.so"), "lwjgl");
  EXPECT_EQ(spec->main_class, testing::kVanillaMainClass);
  EXPECT_EQ(spec->classpath_entries.back(), paths.versions / "legacy-natives/legacy-natives.jar");
  // This version's argument list has no --clientId or --xuid, so nothing may be added beyond what
  // its own document asks for.
  EXPECT_THAT(spec->game_args, ElementsAreArray(std::vector<std::string>{"--username", "Player", "--version", "legacy-natives", "--gameDir",
                                                 paths.gameDir.string(), "--assetsDir", paths.assets.string(),
                                                 "--assetIndex", "1.12", "--uuid", std::string(kPlayerUuid),
                                                 "--accessToken", std::string(kStoredToken), "--userType", "msa",
                                                 "--versionType", "release"}));
}

// A readiness check refills the natives folder, except while a game runs
// from it: then the archives are only checked.
TEST_F(LaunchSpecTest, ReadinessLeavesARunningGamesNativesAlone) {
  fixture_.install_all();
  const fs::path natives = fixture_.paths().temp / "natives" / kForgeVersionId;
  ASSERT_TRUE(validate_main_instance_launch_readiness(fixture_.services(), fixture_.request()));
  // A leftover file makes the refill visible: a check that merely added files would keep it.
  write_bytes(natives / "stale.so", "old");
  ASSERT_TRUE(validate_main_instance_launch_readiness(fixture_.services(), fixture_.request()));
  EXPECT_FALSE(fs::exists(natives / "stale.so"));

  // This lock is kept in the test's scope, so it covers the first preparation, the game's start
  // and the second preparation. The prepare helper would drop it after the first.
  NativesFolderLock held;
  auto spec = prepare_launch_spec(fixture_.services(), fixture_.request(), held);
  ASSERT_TRUE(spec);
  ASSERT_TRUE(start_game_process(*spec, {fixture_.user_temp(), 1, std::chrono::milliseconds(1500)}));
  // Stands for a library the game has mapped. Emptying the folder now would take it away from a
  // running process.
  write_bytes(natives / "in-use.so", "loaded by the game");
  // The preparation still has to succeed while the game runs, but without touching the folder.
  auto again = prepare_launch_spec(fixture_.services(), fixture_.request(), held);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(read_bytes(natives / "in-use.so"), "loaded by the game");
  // The game is a real process, so it is stopped before the fixture and its folders go away.
  ASSERT_TRUE(stop_main_instance(fixture_.services()));
}

}  // namespace
}  // namespace quorvane::launch
