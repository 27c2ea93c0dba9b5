// The library commands on a real data folder: import, rename, delete, the
// repairing load, and what an index that went wrong can and cannot do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "documents/json/record.hpp"
#include "skins/skin_commands.hpp"
#include "skins/skin_library.hpp"
#include "skins/skin_test_support.hpp"

namespace quorvane::skins {
namespace {

using namespace testing;
using documents::MinecraftSkinDeletePayload;
using documents::MinecraftSkinImportPayload;
using documents::MinecraftSkinRenamePayload;
using documents::MinecraftSkinVariant;
using std::chrono::milliseconds;

// Must equal the time SkinFolder's clock starts at, in milliseconds since 1970. Because that clock
// moves only through advance(), ids, dates and backup names can be written out exactly in the
// checks.
constexpr std::uint64_t kStart = 1'700'000'000'000;

// Keeps the order of the summary, so comparing its result checks the sorting as well as the
// content.
std::vector<std::string> ids_of(const SkinLibrarySummary& library) {
  std::vector<std::string> ids;
  for (const auto& skin : library.skins) ids.push_back(skin.id);
  return ids;
}

// Sorts because directory_iterator gives no fixed order. The iterator throws when the folder does
// not exist, so a check that expects an empty list also requires the folder itself to be there.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own data folder and
// with the clock back at kStart.
class SkinLibraryTest : public ::testing::Test {
 protected:
  SkinFolder folder;

  // With no name given, the library takes one from the picked file: "steve.png" becomes "steve".
  std::expected<SkinLibrarySummary, std::string> import(const fs::path& path, std::optional<std::string> name = {},
                                                        MinecraftSkinVariant variant = MinecraftSkinVariant::Classic) {
    return import_minecraft_skin_to_library(folder.services, MinecraftSkinImportPayload{path, std::move(name), variant});
  }
  std::string index_text() { return read_bytes(folder.paths.skinsIndexFile); }
  // Goes around the library, so the index can hold text that the commands themselves would not
  // write. The folder is created first because some tests call this before anything was imported.
  void write_index(const std::string& text) {
    fs::create_directories(folder.paths.skinsDir);
    write_bytes(folder.paths.skinsIndexFile, text);
  }
  // Builds one element of the "skins" array, with the id used as the name too. The values are
  // pasted in without JSON escaping, so an id or path with a quote or a backslash would break the
  // text.
  std::string entry(const std::string& id, const fs::path& path, std::uint64_t added_at = 1,
                    const std::string& variant = "classic") {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","filePath":")" + path.string() + R"(","variant":")" +
           variant + R"(","addedAt":)" + std::to_string(added_at) + "}";
  }
};

TEST_F(SkinLibraryTest, ImportsModernAndLegacySkinsNewestFirst) {
  const auto classic = import(folder.picked("steve.png", png_of(64, 64)));
  ASSERT_TRUE(classic) << classic.error();
  // Gives the second skin a later date, which is what puts it first in the list.
  folder.advance(milliseconds(5));
  const auto legacy = import(folder.picked("old.png", png_of(64, 32)), "  Ancien  ", MinecraftSkinVariant::Slim);
  ASSERT_TRUE(legacy) << legacy.error();

  ASSERT_EQ(legacy->skins.size(), 2u);
  const auto& newest = legacy->skins[0];
  const std::string pid = std::to_string(::getpid());
  // An id is "skin-", the clock in milliseconds, the process id and an attempt number. Here the
  // time is 1700000000005 and the attempt is 0, since no other skin was imported in that
  // millisecond.
  EXPECT_EQ(newest.id, "skin-" + std::to_string(kStart + 5) + "-" + pid + "-0");
  EXPECT_EQ(newest.name, "Ancien");
  EXPECT_EQ(newest.variant, MinecraftSkinVariant::Slim);
  EXPECT_EQ(newest.addedAt, kStart + 5);
  // The stored copy is named after the id, not after the picked "old.png", so two picked files of
  // the same name do not collide.
  EXPECT_EQ(newest.filePath, folder.paths.skinsDir / (newest.id + ".png"));
  EXPECT_EQ(read_bytes(newest.filePath), png_of(64, 32));
  EXPECT_EQ(legacy->skins[1].name, "steve");
  // Importing a skin does not make it the active one.
  EXPECT_EQ(legacy->activeSkinId, std::nullopt);
  EXPECT_EQ(legacy->skinsDir, folder.paths.skinsDir);

  // The file form: indented, in declaration order, the active id as null.
  const std::string text = index_text();
  // Compares just the start of the text: it pins the indentation, the key order and which skin
  // comes first, without spelling out the rest.
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"activeSkinId\": null,\n  \"skins\": [\n    {\n      \"id\": \"" +
                               newest.id + "\",\n      \"name\": \"Ancien\","))
      << text;
  EXPECT_FALSE(text.ends_with("\n"));

  // The reply form, compact and in the page's key order.
  const auto reply = json::write_json_compact(*legacy);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with(R"({"skinsDir":")" + folder.paths.skinsDir.string() +
                                 R"(","activeSkinId":null,"skins":[{"id":")" + newest.id + R"(","name":"Ancien","filePath":")"))
      << *reply;
}

// The clock stands still between the two imports, so both would be "skin-1700000000000-<pid>-0".
// The second finds that id taken and ends in "-1".
TEST_F(SkinLibraryTest, TwoImportsInOneMillisecondTakeTheNextAttempt) {
  ASSERT_TRUE(import(folder.picked("a.png", png_of(64, 64))));
  const auto second = import(folder.picked("b.png", png_of(64, 64)));
  ASSERT_TRUE(second);
  const auto ids = ids_of(*second);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  // Both skins carry the same date, so the checks accept the two ids in either order.
  EXPECT_TRUE(ids[0].ends_with("-0") || ids[1].ends_with("-0"));
  EXPECT_TRUE(ids[0].ends_with("-1") || ids[1].ends_with("-1"));
}

TEST_F(SkinLibraryTest, RefusedImportsLeaveNoFileAndNoIndex) {
  // Each row is refused for one reason and is otherwise acceptable. "big.png" has a proper 64x64
  // header but 524289 bytes, one more than 512 × 1024; "photo.jpg" holds PNG bytes, so its
  // extension alone decides; the last two rows have a good file and a bad name.
  const struct {
    std::string name;
    std::string bytes;
    std::optional<std::string> skin_name;
    std::string expected;
  } cases[] = {
      {"notes.png", "plain text, not an image", {}, "Le fichier selectionne n'est pas un PNG Minecraft valide."},
      {"big.png", png_of(64, 64, 524289), {}, "Le fichier de skin est trop volumineux. Choisissez un PNG Minecraft Java valide."},
      {"wide.png", png_of(128, 64), {}, "Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32."},
      {"photo.jpg", png_of(64, 64), {}, "Seuls les fichiers .png peuvent etre utilises comme skin Minecraft."},
      // The name is checked before the copy: nothing stays behind.
      {"named.png", png_of(64, 64), std::string(" \t"), "Le nom du skin ne peut pas etre vide."},
      {"named.png", png_of(64, 64), std::string("\x01"), "Le nom du skin est invalide."},
  };
  for (const auto& c : cases) {
    const auto result = import(folder.picked(c.name, c.bytes), c.skin_name);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected);
    // The cases share one data folder, so a copy or an index left by one of them would show here.
    // The skins folder itself has to exist even after a refusal, as files_in throws without it.
    EXPECT_EQ(files_in(folder.paths.skinsDir), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(SkinLibraryTest, RenamesAndDeletes) {
  ASSERT_TRUE(import(folder.picked("a.png", png_of(64, 64))));
  // One millisecond makes b the newer skin, so it is at index 0 and a at index 1 below.
  folder.advance(milliseconds(1));
  const auto both = import(folder.picked("b.png", png_of(64, 64)));
  ASSERT_TRUE(both);
  const SavedMinecraftSkin b = both->skins[0];
  const SavedMinecraftSkin a = both->skins[1];

  // The spaces around the name are trimmed and the accented letter is kept. The date stays as it
  // was, so a rename does not move the skin in the list.
  const auto renamed = rename_minecraft_skin(folder.services, MinecraftSkinRenamePayload{a.id, " Zèbre "});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->skins[1].name, "Zèbre");
  EXPECT_EQ(renamed->skins[1].addedAt, a.addedAt);
  // Three different refusals: a well-formed id that no entry has, an id that could reach outside
  // the folder as a path, and a name that is empty once trimmed.
  EXPECT_EQ(rename_minecraft_skin(folder.services, MinecraftSkinRenamePayload{"nope", "x"}).error(),
            "Ce skin n'existe plus dans la bibliotheque locale.");
  EXPECT_EQ(rename_minecraft_skin(folder.services, MinecraftSkinRenamePayload{"../x", "x"}).error(),
            "L'identifiant local du skin est invalide.");
  EXPECT_EQ(rename_minecraft_skin(folder.services, MinecraftSkinRenamePayload{a.id, "  "}).error(),
            "Le nom du skin ne peut pas etre vide.");

  // Makes b active first, so that deleting it also shows the active id being cleared rather than
  // left pointing at a skin that is gone.
  ASSERT_TRUE(set_active_library_skin(folder.paths, b.id, folder.services.clock));
  const auto deleted = delete_minecraft_skin(folder.services, MinecraftSkinDeletePayload{b.id});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(ids_of(*deleted), std::vector<std::string>{a.id});
  EXPECT_EQ(deleted->activeSkinId, std::nullopt);
  EXPECT_FALSE(fs::exists(b.filePath));
  EXPECT_TRUE(fs::exists(a.filePath));

  // A file already removed by hand: the entry still goes.
  fs::remove(a.filePath);
  // Listing or looking up skins drops an entry whose file is missing. The delete still answers
  // success here, so it has to find the id before any such repair takes the entry away.
  const auto gone = delete_minecraft_skin(folder.services, MinecraftSkinDeletePayload{a.id});
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_TRUE(gone->skins.empty());
  EXPECT_EQ(delete_minecraft_skin(folder.services, MinecraftSkinDeletePayload{a.id}).error(),
            "Ce skin n'existe plus dans la bibliotheque locale.");
}

TEST_F(SkinLibraryTest, AnEntryNamingTheFolderOrItsParentDeletesNothing) {
  // This file has no entry in the index; it stands for what would be lost if a delete took the
  // whole folder.
  const fs::path keep = folder.in_skins("keep.png", png_of(64, 64));
  fs::create_directories(folder.paths.skinsDir / "folder.png");
  // The targets are the parent folder, the skins folder itself, a folder whose name ends in
  // ".png", and a path outside the skins folder. The index is written again for each, since the
  // delete before it succeeded.
  for (const fs::path& target : {folder.paths.skinsDir / "..", folder.paths.skinsDir / ".",
                                 folder.paths.skinsDir / "folder.png", folder.paths.root / "config.json"}) {
    write_index(R"({"version":1,"activeSkinId":null,"skins":[)" + entry("evil", target) + "]}");
    const auto result = delete_minecraft_skin(folder.services, MinecraftSkinDeletePayload{"evil"});
    ASSERT_TRUE(result) << target << ": " << result.error();
    // The folder is empty, so a plain non-recursive remove would succeed on it. That makes it a
    // real test of the delete leaving folders alone.
    EXPECT_TRUE(fs::is_directory(folder.paths.skinsDir / "folder.png"));
    EXPECT_TRUE(fs::exists(keep)) << target;
  }
}

TEST_F(SkinLibraryTest, AnUnreadableIndexIsKeptAsideAndTheLibraryStaysUsable) {
  const fs::path alpha = folder.in_skins("alpha.png", png_of(64, 64));
  // This is valid JSON; the capital letter in "Slim" is what makes it unreadable. One unknown
  // variant refuses the whole index, not just its entry.
  const std::string broken = R"({"version":1,"activeSkinId":null,"skins":[)" + entry("alpha", alpha, 5, "Slim") + "]}";
  write_index(broken);

  const auto listed = list_minecraft_skins(folder.services);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(ids_of(*listed), std::vector<std::string>{"alpha"});  // adopted from the folder, as classic
  EXPECT_EQ(listed->skins[0].variant, MinecraftSkinVariant::Classic);
  // The backup is named after the clock, so its name is known in advance.
  const std::string backup = "skins.json.bak-" + std::to_string(kStart);
  EXPECT_EQ(files_in(folder.paths.skinsDir), (std::vector<std::string>{"alpha.png", "skins.json", backup}));
  EXPECT_EQ(read_bytes(folder.paths.skinsDir / backup), broken);

  // A second unreadable index in the same millisecond keeps both.
  write_index("{not json");
  // The clock has not moved, so the backup name is already taken and the new copy gets the suffix
  // "-1" instead of replacing the first.
  ASSERT_TRUE(list_minecraft_skins(folder.services));
  EXPECT_EQ(read_bytes(folder.paths.skinsDir / (backup + "-1")), "{not json");

  // An import over an unreadable index keeps it too.
  write_index("[]");
  folder.advance(milliseconds(1));
  const auto imported = import(folder.picked("new.png", png_of(64, 64)));
  ASSERT_TRUE(imported) << imported.error();
  // alpha.png is still in the folder but is not adopted: an import over an unreadable index starts
  // from an empty library and adds its own skin.
  EXPECT_EQ(imported->skins.size(), 1u);
  EXPECT_EQ(read_bytes(folder.paths.skinsDir / ("skins.json.bak-" + std::to_string(kStart + 1))), "[]");
}

TEST_F(SkinLibraryTest, TheIndexIsWrittenOnlyWhenItChanges) {
  ASSERT_TRUE(import(folder.picked("a.png", png_of(64, 64))));
  // A file replaced by rename gets another inode even when its text is the same, which comparing
  // the text would not reveal.
  const ino_t before = inode_of(folder.paths.skinsIndexFile);
  ASSERT_TRUE(list_minecraft_skins(folder.services));
  ASSERT_TRUE(list_minecraft_skins(folder.services));
  EXPECT_EQ(inode_of(folder.paths.skinsIndexFile), before);
}

TEST_F(SkinLibraryTest, LoadDropsBadEntriesAndLinksAndAdoptsOnlyWhenNothingIsLeft) {
  const fs::path kept = folder.in_skins("kept.png", png_of(64, 64));
  folder.in_skins("stray.png", png_of(64, 64));
  const fs::path outside = folder.picked("outside.png", png_of(64, 64));
  fs::create_symlink(outside, folder.paths.skinsDir / "link.png");
  // One good entry and four bad ones: a file outside the folder, a link, a missing file and an id
  // with a path in it. The bad ones have date 9 against 3, so a survivor would be listed first.
  // The active id names no entry.
  write_index(R"({"version":1,"activeSkinId":"gone","skins":[)" + entry("kept", kept, 3) + "," +
              entry("outside", outside, 9) + "," + entry("link", folder.paths.skinsDir / "link.png", 9) + "," +
              entry("missing", folder.paths.skinsDir / "missing.png", 9) + "," + entry("../bad", kept, 9) + "]}");
  const auto listed = list_minecraft_skins(folder.services);
  ASSERT_TRUE(listed) << listed.error();
  // stray.png is a proper skin in the folder but is not adopted, because one valid entry remains.
  EXPECT_EQ(ids_of(*listed), std::vector<std::string>{"kept"});
  EXPECT_EQ(listed->activeSkinId, std::nullopt);
  // The repair is written back to the index, not just shown in the reply.
  EXPECT_EQ(index_text().find("gone"), std::string::npos);

  // Nothing valid left: the PNG files of the folder are adopted, links never.
  fs::remove(kept);
  folder.in_skins("ciel.bleu.png", png_of(64, 32));
  folder.in_skins("deux..points.png", png_of(64, 64));
  folder.in_skins("notes.txt", "x");
  folder.in_skins("wrong.png", png_of(32, 32));
  // Sets the file's date to 2024-01-01 00:00 UTC, which is 1704067200 seconds, so its addedAt
  // becomes 1704067200000. The other files were written just now and are therefore newer.
  fs::last_write_time(folder.paths.skinsDir / "stray.png",
                      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}}));
  const auto adopted = list_minecraft_skins(folder.services);
  ASSERT_TRUE(adopted) << adopted.error();
  // The three are stray, ciel.bleu and deux..points. The link, the text file and the 32x32 image
  // are left out.
  ASSERT_EQ(adopted->skins.size(), 3u);
  std::map<std::string, std::string> names;
  for (const auto& skin : adopted->skins) names[skin.id] = skin.name;
  // The id is the file name without ".png", and the name loses one more extension: "ciel.bleu"
  // gives "ciel".
  EXPECT_EQ(names.at("ciel.bleu"), "ciel");
  EXPECT_EQ(names.at("stray"), "stray");
  // "deux..points" contains "..", so it is not taken as an id and one is made from the clock. The
  // name still comes from the file: without its last extension, "deux..points" is "deux.".
  EXPECT_EQ(names.at("skin-" + std::to_string(kStart)), "deux.");
  EXPECT_EQ(adopted->skins.back().id, "stray");  // the oldest last
  EXPECT_EQ(adopted->skins.back().addedAt, 1'704'067'200'000u);
}

// The skin dated 8 comes first. The two dated 7 are ordered by bytes, where "B" (0x42) is before
// "b" (0x62), the reverse of their order in the index. Both files can exist together only on a
// file system that tells case apart.
TEST_F(SkinLibraryTest, EqualDatesSortByNameBytes) {
  write_index(R"({"version":1,"activeSkinId":null,"skins":[)" +
              entry("b", folder.in_skins("b.png", png_of(64, 64)), 7) + "," +
              entry("B", folder.in_skins("B.png", png_of(64, 64)), 7) + "," +
              entry("a", folder.in_skins("a.png", png_of(64, 64)), 8) + "]}");
  const auto listed = list_minecraft_skins(folder.services);
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"a", "B", "b"}));
}

TEST_F(SkinLibraryTest, ActivationAndLookup) {
  const auto library = import(folder.picked("a.png", png_of(64, 64)));
  ASSERT_TRUE(library);
  const std::string id = library->skins[0].id;
  const auto active = set_active_library_skin(folder.paths, id, folder.services.clock);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->activeSkinId, id);
  EXPECT_TRUE(find_saved_skin(folder.paths, id, folder.services.clock));
  EXPECT_EQ(set_active_library_skin(folder.paths, "other", folder.services.clock).error(),
            "Ce skin n'existe plus dans la bibliotheque locale.");

  // A skin whose file went away by hand is gone from the lookup and the index.
  fs::remove(library->skins[0].filePath);
  EXPECT_EQ(find_saved_skin(folder.paths, id, folder.services.clock).error(),
            "Ce skin n'existe plus dans la bibliotheque locale.");
  // The id stood in the entry and in activeSkinId, so finding it nowhere in the text shows that
  // the lookup cleared both and saved the result.
  EXPECT_EQ(index_text().find(id), std::string::npos);
}

}  // namespace
}  // namespace quorvane::skins
