// Personal mods and resource packs: the name rules, the imports, and the
// injection and ejection of personal mods around the modpack's files.

#include <gtest/gtest.h>

#include "minecraft/modpack/imports.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/modpack/user_content_manifest.hpp"
#include "minecraft/modpack/user_file_names.hpp"
#include "modpack_test_support.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using Code = MinecraftErrorCode;
using Names = std::vector<std::string>;

// A source whose every read fails: the copy from it fails once it has begun.
void link_to_unreadable(const fs::path& link) { fs::create_symlink("/proc/self/mem", link); }

// Lists leftovers of unfinished copies directly inside the folder. It recognises them by ".tmp-"
// in the name, so if the copy code changes that marker, the checks built on this would pass
// without proving anything.
Names tmp_siblings(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(UserContentNames, FollowTheRulesInTheirOrder) {
  const std::string dangerous = "Le nom du fichier de mod personnel contient un composant dangereux.";
  struct Case {
    std::string name;
    std::optional<std::string> message;  // none: accepted
    // False where the error is expected to carry no details, as for a blank name; otherwise the
    // details repeat the refused name.
    bool with_details = true;
  };
  // The message shows which rule fires first. ".." lacks the .jar extension yet is reported as
  // dangerous, so that check precedes the extension check. Device names are matched without regard
  // to case or to blanks before the extension, hence "Com1 .jar" is refused. "con.tar.jar" passes
  // because its stem is "con.tar", and COM0 passes while LPT9 doesn't. Control characters are
  // refused both as a single byte (0x01) and as U+0085, encoded C2 85.
  const std::vector<Case> cases = {
      {"  ", "Le nom du fichier de mod personnel est vide.", false},
      {" .jar", std::nullopt},  // a stem of blanks is no device name
      {"x.txt", "Seuls les fichiers .jar peuvent etre importes comme mods personnels."},
      {".jar", "Seuls les fichiers .jar peuvent etre importes comme mods personnels."},
      {"a\\b.jar", "Le nom du fichier de mod personnel ne doit pas contenir de separateur de chemin."},
      {"aux.jar", dangerous},
      {"Com1 .jar", dangerous},
      {"LPT9.jar", dangerous},
      {"C:x.jar", dangerous},
      {"..", dangerous},
      {"a\x01.jar", dangerous},
      {"a\xC2\x85.jar", dangerous},
      {"con.tar.jar", std::nullopt},
      {"COM0.jar", std::nullopt},
      {"mod.Jar", std::nullopt},
  };
  for (const Case& c : cases) {
    // The path serves only to be handed back in the error; the name under check is passed
    // separately.
    auto checked = validate_user_content_file_name(c.name, "/picked/" + c.name, kPersonalModNames);
    EXPECT_EQ(checked.has_value(), !c.message.has_value()) << c.name;
    // A wrong outcome has already been reported above. Going on would read error() from a success
    // or dereference a missing message.
    if (checked || !c.message) continue;
    EXPECT_EQ(checked.error().code, Code::userModsInvalidFile);
    EXPECT_EQ(checked.error().message, *c.message) << c.name;
    EXPECT_EQ(checked.error().path, fs::path("/picked/" + c.name));
    EXPECT_EQ(checked.error().details, c.with_details ? std::optional(c.name) : std::nullopt) << c.name;
  }
  // The same checks take their extension and wording from the rule set passed in: .zip in either
  // case for packs, with .jar now refused.
  EXPECT_TRUE(validate_user_content_file_name("Pack.ZIP", "p", kResourcePackNames));
  EXPECT_EQ(validate_user_content_file_name("pack.jar", "p", kResourcePackNames).error().message,
            "Seuls les fichiers .zip peuvent etre importes comme resource packs.");
}

// The platform is an argument, so Windows paths can be checked on a Linux host too.
TEST(UserContentNames, TheFileNameIsTheLastComponentByTheHostsSeparators) {
  using platform::kLinuxPlatform;
  using platform::kWindowsPlatform;
  EXPECT_EQ(user_content_file_name("/home/p/a.jar", kLinuxPlatform).value(), "a.jar");
  // A trailing separator is ignored, so the folder's own name is returned; whether it is a file is
  // not decided here.
  EXPECT_EQ(user_content_file_name("/home/p/dir/", kLinuxPlatform).value(), "dir");
  // On Linux a backslash is an ordinary character and stays in the name.
  // validate_user_content_file_name then refuses it as a separator.
  EXPECT_EQ(user_content_file_name("/home/p/a\\b.jar", kLinuxPlatform).value(), "a\\b.jar");
  EXPECT_EQ(user_content_file_name("C:\\Users\\p\\a.jar", kWindowsPlatform).value(), "a.jar");
  // A parent reference, the root and an empty path have no final name to return.
  for (const char* none : {"/home/p/..", "/", ""}) {
    auto name = user_content_file_name(none, kLinuxPlatform);
    ASSERT_FALSE(name) << none;
    EXPECT_EQ(name.error().message, "Le nom du fichier de mod personnel est vide ou illisible.");
  }
  // A drive prefix alone has no file name, and a name that isn't valid UTF-8 is refused and not
  // repaired.
  EXPECT_FALSE(user_content_file_name("C:", kWindowsPlatform));
  EXPECT_FALSE(user_content_file_name("/home/p/\xff.jar", kLinuxPlatform));
}

TEST(UserModImport, CopiesCheckedFilesAndRecordsThem) {
  ModpackWorld world;
  world.put("picked/a.jar", "a");
  world.put("picked/B.jar", "b");
  // Given as a.jar then B.jar, the names come back sorted by byte, with B (0x42) before a (0x61).
  auto imported = import_main_instance_user_mods(world.services(), {world.root() / "picked/a.jar",
                                                                    world.root() / "picked/B.jar"});
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(imported->userModsDir, world.paths().userModsDir);
  EXPECT_EQ(imported->importedCount, 2u);
  EXPECT_EQ(imported->importedFiles, (Names{"B.jar", "a.jar"}));
  EXPECT_EQ(read_bytes(world.paths().userModsDir / "a.jar"), "a");
  const auto manifest = read_user_content_manifest(world.paths().gameDir);
  ASSERT_EQ(manifest.trackedFiles.size(), 2u);
  // The copy lies in userModsDir, but the manifest tracks the mod under "mods/", the place it
  // takes once injected.
  EXPECT_EQ(manifest.trackedFiles[0].relativePath, "mods/B.jar");
  EXPECT_TRUE(tmp_siblings(world.paths().userModsDir).empty());
}

TEST(UserModImport, ChecksEverySourceBeforeCopyingAny) {
  ModpackWorld world;
  world.put("picked/a.jar", "a");
  world.put("picked/notes.txt", "n");
  fs::create_directories(world.root() / "picked/dir.jar");

  // An empty selection is an error, yet the personal mods folder has been created by the time it
  // is reported.
  auto empty = import_main_instance_user_mods(world.services(), {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Aucun fichier de mod personnel n'a ete selectionne.");
  EXPECT_TRUE(fs::is_directory(world.paths().userModsDir));

  // The valid a.jar comes first on purpose: if files were copied as they were checked, it would
  // already be in userModsDir when notes.txt is refused.
  auto text = import_main_instance_user_mods(world.services(), {world.root() / "picked/a.jar",
                                                                world.root() / "picked/notes.txt"});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().path, world.root() / "picked/notes.txt");
  EXPECT_EQ(text.error().details, "notes.txt");

  // The name passes the rules, but a folder is not a regular file and is reported as not found.
  auto folder = import_main_instance_user_mods(world.services(), {world.root() / "picked/dir.jar"});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Le fichier de mod personnel selectionne est introuvable.");
  // Covers all three calls above: a refused import leaves neither a copy nor a manifest behind.
  EXPECT_TRUE(fs::is_empty(world.paths().userModsDir));
  EXPECT_FALSE(fs::exists(user_content_manifest_path(world.paths().gameDir)));
}

TEST(UserModImport, AReplacementKeepsTheOldFileUntilTheNewOneIsWhole) {
  ModpackWorld world;
  world.put_user_mod("a.jar", "old");
  world.put("one/a.jar", "first");
  world.put("two/a.jar", "second");
  // Two sources with one file name are both counted and listed, and the later one wins on disk.
  // The manifest still holds a single entry, because adding a tracked path twice has no effect.
  auto twice = import_main_instance_user_mods(world.services(), {world.root() / "one/a.jar", world.root() / "two/a.jar"});
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->importedCount, 2u);
  EXPECT_EQ(twice->importedFiles, (Names{"a.jar", "a.jar"}));
  EXPECT_EQ(read_bytes(world.paths().userModsDir / "a.jar"), "second");
  EXPECT_EQ(read_user_content_manifest(world.paths().gameDir).trackedFiles.size(), 1u);

  world.put_user_mod("bad.jar", "old bad");
  // The link has an acceptable name and can be opened, so the import gets as far as copying before
  // it fails.
  link_to_unreadable(world.root() / "bad.jar");
  auto failed = import_main_instance_user_mods(world.services(), {world.root() / "bad.jar"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, Code::userModsFileWriteFailed);
  // The error names the target in userModsDir, not the picked source.
  EXPECT_EQ(failed.error().path, world.paths().userModsDir / "bad.jar");
  // The old content survives only if the new bytes go to a temporary file that replaces the target
  // once complete. That temporary must be gone after the failure.
  EXPECT_EQ(read_bytes(world.paths().userModsDir / "bad.jar"), "old bad");
  EXPECT_TRUE(tmp_siblings(world.paths().userModsDir).empty());
}

TEST(UserModImport, AFilePickedFromUserModsItselfIsCountedAndKept) {
  ModpackWorld world;
  world.put_user_mod("mine.jar", "mine");
  // Source and target are the same file. Opening the target for writing before reading the source
  // would empty the user's only copy.
  auto imported = import_main_instance_user_mods(world.services(), {world.paths().userModsDir / "mine.jar"});
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(imported->importedCount, 1u);
  EXPECT_EQ(read_bytes(world.paths().userModsDir / "mine.jar"), "mine");
}

TEST(UserModImport, AFolderAtTheTargetIsRefused) {
  ModpackWorld world;
  world.put("picked/a.jar", "a");
  // A folder already holds the target name, so no file can take its place. The import refuses and
  // reports the folder's path, because that is what the user has to move.
  fs::create_directories(world.paths().userModsDir / "a.jar");
  auto refused = import_main_instance_user_mods(world.services(), {world.root() / "picked/a.jar"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Un dossier porte deja le nom de ce mod personnel.");
  EXPECT_EQ(refused.error().path, world.paths().userModsDir / "a.jar");
  EXPECT_EQ(refused.error().details, "Supprimez ou renommez ce dossier avant d'importer le mod.");
}

TEST(ResourcePackImport, CopiesOnePackStraightIntoResourcepacks) {
  ModpackWorld world;
  world.put("picked/Pack.ZIP", "zip");
  // Unlike a personal mod, which waits in userModsDir until injection, a pack goes directly to its
  // final folder and keeps the spelling of its name.
  auto imported = add_custom_resource_pack(world.services(), world.root() / "picked/Pack.ZIP");
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(imported->targetDir, world.paths().resourcePacksDir);
  EXPECT_EQ(imported->importedCount, 1u);
  EXPECT_EQ(imported->importedFiles, Names{"Pack.ZIP"});
  EXPECT_EQ(read_bytes(world.paths().resourcePacksDir / "Pack.ZIP"), "zip");
  const auto manifest = read_user_content_manifest(world.paths().gameDir);
  ASSERT_EQ(manifest.trackedFiles.size(), 1u);
  EXPECT_EQ(manifest.trackedFiles[0].type, documents::UserContentKind::ResourcePack);
  EXPECT_EQ(manifest.trackedFiles[0].relativePath, "resourcepacks/Pack.ZIP");

  // Picking the pack already in place succeeds and must leave its content intact, as for personal
  // mods.
  auto again = add_custom_resource_pack(world.services(), world.paths().resourcePacksDir / "Pack.ZIP");
  ASSERT_TRUE(again);
  EXPECT_EQ(read_bytes(world.paths().resourcePacksDir / "Pack.ZIP"), "zip");

  // The same obstacle as for mods, but the message and the advice speak of a resource pack.
  fs::create_directories(world.paths().resourcePacksDir / "x.zip");
  world.put("picked/x.zip", "x");
  auto folder = add_custom_resource_pack(world.services(), world.root() / "picked/x.zip");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Un dossier porte deja le nom de ce resource pack.");
  EXPECT_EQ(folder.error().details, "Supprimez ou renommez ce dossier avant d'importer le resource pack.");

  auto missing = add_custom_resource_pack(world.services(), world.root() / "picked/none.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Le resource pack selectionne est introuvable.");
  // No such file exists, yet the error concerns the name: the name is extracted before the source
  // is looked up. The wording mentions a personal mod because it comes from the shared
  // user_content_file_name.
  auto unreadable_name = add_custom_resource_pack(world.services(), world.root() / "picked/\xff.zip");
  ASSERT_FALSE(unreadable_name);
  EXPECT_EQ(unreadable_name.error().message, "Le nom du fichier de mod personnel est vide ou illisible.");
}

TEST(UserModInjection, CopiesPersonalModsInByteOrderAndEjectsThem) {
  ModpackWorld world;
  const auto& host = world.services().host;
  // With no personal mods, injection succeeds with an empty list, creates the missing userModsDir
  // and leaves a manifest that reads as empty.
  auto nothing = inject_user_mods(world.paths(), {}, host);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
  EXPECT_TRUE(fs::is_directory(world.paths().userModsDir));
  EXPECT_EQ(read_user_content_manifest(world.paths().gameDir), documents::UserModsInjectionManifest{});

  world.put_user_mod("a.jar", "a");
  world.put_user_mod("B.JAR", "b");
  // Entries that are not .jar files are skipped without an error, and so is the folder named y.jar
  // below. B.JAR qualifies because the extension ignores case.
  world.put_user_mod("notes.txt", "n");
  world.put_user_mod("x.zip", "x");
  fs::create_directories(world.paths().userModsDir / "y.jar");
  auto injected = inject_user_mods(world.paths(), {}, host);
  ASSERT_TRUE(injected) << injected.error().message;
  // The returned list, the mods folder and the manifest must agree. Ejection relies on that record
  // to know which files are the user's.
  EXPECT_EQ(*injected, (Names{"B.JAR", "a.jar"}));
  EXPECT_EQ(world.mods_listing(), (Names{"B.JAR", "a.jar"}));
  EXPECT_EQ(read_user_content_manifest(world.paths().gameDir).injectedFiles, (Names{"B.JAR", "a.jar"}));

  auto again = inject_user_mods(world.paths(), {}, host);  // ejects first: no conflict with its own copies
  ASSERT_TRUE(again);

  // Returns the number of files removed, here both copies, and clears the injected list so that a
  // later ejection doesn't look for them again.
  auto ejected = eject_injected_user_mods(world.paths(), {}, host);
  ASSERT_TRUE(ejected);
  EXPECT_EQ(*ejected, 2u);
  EXPECT_TRUE(world.mods_listing().empty());
  EXPECT_TRUE(read_user_content_manifest(world.paths().gameDir).injectedFiles.empty());
}

TEST(UserModInjection, NeverReplacesWhatIsAlreadyInMods) {
  ModpackWorld world;
  const auto& host = world.services().host;
  world.put_user_mod("a.jar", "mine");
  world.put_mod("a.jar", "official");
  // The second argument lists the modpack's own files relative to the game folder. A personal mod
  // sharing one of those names stops the injection, and the error points at the personal file,
  // which is the one to rename.
  auto official = inject_user_mods(world.paths(), {"mods/a.jar"}, host);
  ASSERT_FALSE(official);
  EXPECT_EQ(official.error().message, "Un mod personnel porte le meme nom qu'un mod officiel du modpack.");
  EXPECT_EQ(official.error().path, world.paths().userModsDir / "a.jar");
  EXPECT_EQ(official.error().details, "Conflit detecte sur 'a.jar'. Renommez ou retirez ce mod personnel.");
  EXPECT_EQ(read_bytes(world.mods() / "a.jar"), "official");
  // The clashing a.jar is the only personal mod, and its official name keeps it out of the keys,
  // so the result is empty and not an error.
  auto keys = collect_user_mod_keys(world.paths(), {"mods/a.jar"}, host);
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());

  // A folder, or a link leading nowhere, at the target: the copy would go
  // into or through it.
  fs::remove(world.mods() / "a.jar");
  fs::create_directories(world.mods() / "a.jar");
  world.put_user_mod("b.jar", "b");
  // fs::exists follows links and answers false for this one, so the conflict check has to look at
  // the link itself. Otherwise the copy could be attempted through it.
  fs::create_symlink(world.root() / "nowhere/b.jar", world.mods() / "b.jar");
  // Conflicts surface one at a time in name order: a.jar first, then b.jar once the folder is
  // gone. No official files are passed now, so the error concerns the entry in mods/ and carries
  // that path.
  for (const char* name : {"a.jar", "b.jar"}) {
    auto conflict = inject_user_mods(world.paths(), {}, host);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().code, Code::userModsSyncFailed);
    EXPECT_EQ(conflict.error().message,
              "Un mod personnel ne peut pas etre injecte sans ecraser un fichier existant dans mods/.");
    EXPECT_EQ(conflict.error().path, world.mods() / name);
    EXPECT_EQ(conflict.error().details,
              fmt::format("Conflit detecte sur '{}'. Le fichier existant n'a pas ete remplace.", name));
    // Removes the empty folder in the first round and the link itself in the second, never the
    // link's destination.
    fs::remove(world.mods() / name);
  }
  EXPECT_FALSE(fs::exists(world.root() / "nowhere"));
}

TEST(UserModInjection, AFailedCopyLeavesEarlierCopiesUnrecordedAndNoPartialFile) {
  ModpackWorld world;
  const auto& host = world.services().host;
  world.put_user_mod("a.jar", "a");
  fs::create_directories(world.paths().userModsDir);
  // Sorts after a.jar, so one copy has already succeeded when this one fails.
  link_to_unreadable(world.paths().userModsDir / "b.jar");
  auto failed = inject_user_mods(world.paths(), {}, host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, Code::userModsFileWriteFailed);
  EXPECT_EQ(failed.error().path, world.mods() / "b.jar");
  EXPECT_EQ(world.mods_listing(), Names{"a.jar"});
  // Injected names are recorded only after the copies succeed, so a.jar is in mods/ without being
  // listed.
  EXPECT_TRUE(read_user_content_manifest(world.paths().gameDir).injectedFiles.empty());

  fs::remove(world.paths().userModsDir / "b.jar");
  // The injected list is empty, so ejection must also recognise copies by the names still present
  // in userModsDir. Relying on the list alone would leave a.jar in mods/ and make the next
  // injection conflict with it.
  ASSERT_TRUE(eject_injected_user_mods(world.paths(), {}, host));
  EXPECT_TRUE(world.mods_listing().empty());
}

TEST(UserModInjection, AnUnacceptableNameStopsEveryOperation) {
  ModpackWorld world;
  // The name holds U+0085, a control character. While notes.txt is merely skipped, a .jar with a
  // forbidden name makes the whole listing fail.
  world.put_user_mod("odd\xC2\x85.jar", "x");
  auto listed = list_user_mods(world.paths().userModsDir, world.services().host);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message, "Le nom du fichier de mod personnel contient un composant dangereux.");
  // Nothing has been injected, yet ejection fails as well, because it too depends on the names in
  // userModsDir. One such file blocks both operations until it is renamed or removed.
  EXPECT_FALSE(eject_injected_user_mods(world.paths(), {}, world.services().host));
  EXPECT_FALSE(inject_user_mods(world.paths(), {}, world.services().host));
}

}  // namespace
}  // namespace quorvane::minecraft
