/*
 * Checks the error codes and the exact JSON text that error payloads turn into. Payloads come from
 * the builder functions or are filled in by hand, then pass through compact(), which gives back
 * either the JSON or a string starting with "ERR ", so success and failure are both compared as
 * plain strings. Because whole strings are compared, a changed word, a reordered key or an extra
 * null field fails a test. The tests share no state, and the expected system error texts are those
 * of Linux.
 */
#include "errors/minecraft_error.hpp"

#include <gtest/gtest.h>

#include "errors/minecraft_error_messages.hpp"

namespace quorvane::minecraft {
using namespace storage;
namespace {

namespace fs = std::filesystem;
using Code = MinecraftErrorCode;

// Takes the payload by value because the serializer is handed it by move; a caller that passes an
// lvalue keeps its own copy intact and can go on changing it. The "ERR " prefix cannot be mistaken
// for a result, since an object's JSON starts with a brace.
std::string compact(MinecraftErrorPayload payload) {
  auto value = serialize_error_payload(std::move(payload));
  if (!value) return "ERR " + value.error().display();
  return json::to_compact_json(*value);
}

// Walks the code list and checks three things per entry: its numeric value equals its position,
// its text equals its identifier, and the JSON writer puts that same text in quotes.
TEST(MinecraftErrorCode, FortyCodesInDeclarationOrder) {
  struct Entry {
    Code code;
    std::string_view text;
  };
// Turns one listed name into both the enumerator and its spelling: storageError becomes
// Entry{Code::storageError, "storageError"}. The trailing comma separates the array elements.
#define QUORVANE_CODE_ENTRY(name) Entry{Code::name, #name},
  const Entry entries[] = {QUORVANE_MINECRAFT_ERROR_CODES(QUORVANE_CODE_ENTRY)};
#undef QUORVANE_CODE_ENTRY
  // Both counts are checked at compile time: the first is the length of the list, the second the
  // constant kept beside it. A new code has to change both numbers here.
  static_assert(std::size(entries) == 40);
  static_assert(kMinecraftErrorCodeCount == 40);
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    EXPECT_EQ(entries[i].code, static_cast<Code>(i)) << entries[i].text;
    EXPECT_EQ(error_code_string(entries[i].code), entries[i].text) << i;
    json::Writer w(json::Writer::Style::Compact);
    serialize_error_code(w, entries[i].code);
    EXPECT_EQ(w.take(), "\"" + std::string(entries[i].text) + "\"");
  }
  // The loop takes its expectations from the list itself, so these two are written out by hand.
  // With 40 codes counted from 0, the last one has the value 39.
  EXPECT_EQ(error_code_string(Code::storageError), "storageError");
  EXPECT_EQ(Code::mainInstanceAlreadyRunning, static_cast<Code>(39));
}

// Each row pairs a builder's result with its full JSON. The rows also separate absent from empty:
// a std::nullopt detail leaves the key out, an empty detail string gives "details":"", and an
// empty command gives "command":[].
TEST(MinecraftErrorMessages, BuildersFixCodeHeadlineAndFields) {
  const fs::path runtime = "/d/Launcher Quorvane/runtime";
  struct Case {
    MinecraftErrorPayload payload;
    const char* json;
  };
  // The raw strings need the j delimiter because the JSON holds a closing parenthesis followed by
  // a quote, as in "(os error 13)","message", which would end a plain raw string early.
  // Neighbouring pieces are joined by the language, so a space at a break must sit inside one of
  // them.
  const Case cases[] = {
      {unsupported_instance_error("fabric", "1.20.4"),
       R"j({"code":"unsupportedInstance","details":"Instance actuelle: loader='fabric', minecraftVersion='1.20.4'. )j"
       R"j(Attendu: loader='forge', minecraftVersion='1.20.1'.","message":"L'instance principale n'est pas )j"
       R"j(compatible avec l'installation Forge demandee."})j"},
      {invalid_forge_version_error(" 47.x "),
       R"j({"code":"invalidForgeVersion","details":"Une version Forge doit contenir uniquement des chiffres et des )j"
       R"j(points.","message":"La version Forge ' 47.x ' est invalide."})j"},
      {java_runtime_missing_error(runtime, {}),
       R"j({"code":"javaRuntimeMissing","details":"Aucun binaire Java n'a ete trouve sous '/d/Launcher )j"
       R"j(Quorvane/runtime'.","message":"Aucun runtime Java local au launcher n'est disponible pour installer )j"
       R"j(Forge.","path":"/d/Launcher Quorvane/runtime"})j"},
      {java_runtime_missing_error(runtime, {"/a/java", "/b/java"}),
       R"j({"code":"javaRuntimeMissing","details":"Aucun runtime Java launcher n'est disponible. Emplacements )j"
       R"j(verifies: /a/java, /b/java","message":"Aucun runtime Java local au launcher n'est disponible pour )j"
       R"j(installer Forge.","path":"/d/Launcher Quorvane/runtime"})j"},
      {placeholder_resolution_error("auth_xuid", "${auth_xuid}", std::nullopt),
       R"j({"code":"placeholderResolutionFailed","details":"Source: '${auth_xuid}'.","message":"Impossible de )j"
       R"j(resoudre le placeholder '${auth_xuid}' dans la specification de lancement."})j"},
      {placeholder_resolution_error("x", "-Dx=${x}", "Valeur absente."),
       R"j({"code":"placeholderResolutionFailed","details":"Source: '-Dx=${x}'. Valeur absente.","message":)j"
       R"j("Impossible de resoudre le placeholder '${x}' dans la specification de lancement."})j"},
      {vanilla_file_download_error_text("client", "https://h/c.jar", "/v/c.jar", ""),
       R"j({"code":"vanillaFileDownloadFailed","details":"","message":"Impossible de telecharger le fichier vanilla )j"
       R"j('client' depuis 'https://h/c.jar'.","path":"/v/c.jar"})j"},
      {vanilla_file_validation_error("/a/x.json", "assetIndex", "Impossible de calculer le SHA-1 local: boom"),
       R"j({"code":"vanillaFileValidationFailed","details":"Impossible de calculer le SHA-1 local: boom",)j"
       R"j("message":"Le fichier vanilla local 'assetIndex' est invalide ou incomplet.","path":"/a/x.json"})j"},
      {user_mods_invalid_file_error(std::nullopt, "Le fichier de mod personnel selectionne est introuvable.",
                                    std::nullopt),
       R"j({"code":"userModsInvalidFile","message":"Le fichier de mod personnel selectionne est introuvable."})j"},
      {game_launch_error("La specification de lancement ne contient aucun argument JVM ou jeu.", "/j/java", "/g", {},
                         std::nullopt),
       R"j({"code":"gameLaunchFailed","command":[],"javaExecutablePath":"/j/java","message":"La specification de )j"
       R"j(lancement ne contient aucun argument JVM ou jeu.","path":"/g"})j"},
      {modpack_file_write_error("/m/a.jar", std::error_code(EACCES, std::system_category())),
       R"j({"code":"modpackFileWriteFailed","details":"Permission denied (os error 13)","message":"Impossible )j"
       R"j(d'ecrire un fichier du modpack dans '/m/a.jar'.","path":"/m/a.jar"})j"},
      {version_json_invalid_error("/v/1.20.1.json", json::JsonError{"expected value", 3, 7}),
       R"j({"code":"versionManifestParseFailed","details":"expected value at line 3 column 7","message":"Le )j"
       R"j(fichier JSON de version '/v/1.20.1.json' est invalide.","path":"/v/1.20.1.json"})j"},
      {official_version_metadata_error("version_manifest_v2.json", "EOF while parsing a value at line 1 column 0"),
       R"j({"code":"versionManifestParseFailed","details":"EOF while parsing a value at line 1 column 0",)j"
       R"j("message":"Les metadonnees officielles de version Minecraft sont invalides: version_manifest_v2.json."})j"},
      {launch_library_missing_error("/l/a.jar", "Requis."),
       R"j({"code":"launchLibraryMissing","details":"Requis.","message":"Un fichier de bibliotheque necessaire au )j"
       R"j(lancement est introuvable: '/l/a.jar'.","path":"/l/a.jar"})j"},
  };
  // The rows are const, so each payload is copied into compact().
  for (const Case& c : cases) EXPECT_EQ(compact(c.payload), c.json);
}

// Covers the two builders that take a ForgeInstallerRun: the first through its JSON, the second
// through the fields of the payload it returns.
TEST(MinecraftErrorMessages, ForgeInstallerRunFields) {
  // The values are given by position, and several are plain paths, so a swap would still compile.
  // The expected JSON shows where they land: "/root" is targetDir, "/t" is currentDir, and the jar
  // appears as both path and installerJarPath.
  ForgeInstallerRun run{"/t/forge-installer.jar", "/r/bin/java", "/root", "/t", {"/r/bin/java", "-jar", "x.jar"}};
  // Only the details are added for the first check. The exit code and both output texts are still
  // unset, so their keys must not appear in the JSON.
  run.details = "No such file or directory (os error 2)";
  EXPECT_EQ(compact(forge_installer_execution_error(
                "Impossible de lancer l'installateur Forge avec le runtime Java local.", run)),
            R"j({"code":"forgeInstallerExecutionFailed","command":["/r/bin/java","-jar","x.jar"],"currentDir":"/t",)j"
            R"j("details":"No such file or directory (os error 2)","installerJarPath":"/t/forge-installer.jar",)j"
            R"j("javaExecutablePath":"/r/bin/java","message":"Impossible de lancer l'installateur Forge avec le )j"
            R"j(runtime Java local.","path":"/t/forge-installer.jar","targetDir":"/root"})j");

  // Reuses the same run, now as a process that started and then failed. The empty stderr text is
  // set on purpose: it has to reach the payload as an empty string.
  run.exitCode = -1;
  run.stdoutText = "out";
  run.stderrText = "";
  auto failed = forge_installer_execution_error_owned("L'installateur Forge a echoue (code de sortie -1).", run);
  EXPECT_EQ(failed.exitCode, -1);
  EXPECT_EQ(failed.stderrText, "");
  EXPECT_EQ(failed.message, "L'installateur Forge a echoue (code de sortie -1).");
}

// Sets every field in an order unlike the output, so the sorted keys cannot come from the order of
// assignment. Sorting is by byte: "code" precedes "command" because d is before m, and "stderr"
// precedes "stdout". The stdoutText and stderrText fields lose their suffix in the JSON.
TEST(MinecraftErrorPayload, AllTwelveKeysInByteOrder) {
  MinecraftErrorPayload p;
  p.code = Code::forgeInstallerExecutionFailed;
  p.message = "m";
  p.path = "/p";
  p.details = "d";
  p.stdoutText = "o";
  p.stderrText = "e";
  // Zero is a real exit code and must be printed, not treated as a missing value.
  p.exitCode = 0;
  p.command = std::vector<std::string>{"a", "b"};
  p.javaExecutablePath = "/j";
  p.installerJarPath = "/i";
  p.targetDir = "/t";
  p.currentDir = "/c";
  EXPECT_EQ(compact(p),
            R"j({"code":"forgeInstallerExecutionFailed","command":["a","b"],"currentDir":"/c","details":"d",)j"
            R"j("exitCode":0,"installerJarPath":"/i","javaExecutablePath":"/j","message":"m","path":"/p",)j"
            R"j("stderr":"e","stdout":"o","targetDir":"/t"})j");

  // A large negative exit code must stay signed; read as unsigned 32-bit it would print as
  // 3221225477. The comma in the searched text makes sure that the number ends there.
  p.exitCode = -1073741819;
  EXPECT_NE(compact(p).find(R"j("exitCode":-1073741819,)j"), std::string::npos);

  // With just a code and a message set, the other ten keys are left out rather than written as
  // null.
  MinecraftErrorPayload minimal;
  minimal.code = Code::mainInstanceAlreadyRunning;
  minimal.message = "Une instance de Minecraft est deja en cours d'execution.";
  EXPECT_EQ(compact(minimal),
            R"j({"code":"mainInstanceAlreadyRunning","message":"Une instance de Minecraft est deja en cours )j"
            R"j(d'execution."})j");
}

// The bytes 0xff and 0xfe never occur in valid UTF-8. One such path makes the whole conversion
// fail with an error, with no partial JSON and no replacement character.
TEST(MinecraftErrorPayload, APathThatIsNotUnicodeStopsTheConversion) {
  EXPECT_EQ(compact(java_runtime_write_error("/r/\xff", std::error_code(EIO, std::system_category()))),
            "ERR path contains invalid UTF-8 characters");
  // This payload starts with valid paths and gets its bad byte in currentDir alone, which shows
  // that the check reaches beyond the main path field.
  MinecraftErrorPayload p = game_launch_error("x", "/j", "/g", {}, std::nullopt);
  p.currentDir = "/\xfe";
  EXPECT_EQ(compact(std::move(p)), "ERR path contains invalid UTF-8 characters");
}

// A storage error of either kind gets the single code storageError, while its own text is carried
// over. The first has a path and details; the second has neither, so those keys are absent.
TEST(MinecraftErrorPayload, StorageFailuresKeepMessagePathAndDetails) {
  auto from_storage =
      minecraft_error_from_storage(file_read_error("/d/config.json", std::error_code(EACCES, std::system_category())));
  EXPECT_EQ(compact(from_storage),
            R"j({"code":"storageError","details":"Permission denied (os error 13)","message":"Impossible de lire le )j"
            R"j(fichier '/d/config.json'.","path":"/d/config.json"})j");
  EXPECT_EQ(compact(minecraft_error_from_storage(app_data_missing_error())),
            R"j({"code":"storageError","message":"La variable d'environnement APPDATA est introuvable."})j");
}

}  // namespace
}  // namespace quorvane::minecraft
