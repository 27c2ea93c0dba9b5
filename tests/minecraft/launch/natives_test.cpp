/*
 * Runs extract_natives and check_native_archives on small ZIP archives written into a scratch
 * folder, then compares the returned path or error with what is on disk. The fixture supplies the
 * folders and an archive writer, and tree_of turns a folder into a list that is compared whole, so
 * a leftover fails a test just as a lost file does. Extraction must clear the natives folder and
 * then apply the archives in list order, while the check goes over the same archives and leaves
 * the disk alone. Many failures are compared by their exact French details, so rewording those
 * texts breaks these tests.
 */
#include "minecraft/launch/natives.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/archive_builder.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using minecraft::MinecraftErrorCode;
using quorvane::testing::Container;
using quorvane::testing::EntryType;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_archive;
using quorvane::testing::write_bytes;
using ::testing::UnorderedElementsAre;

// Every file and link below `root`, as relative texts.
std::vector<std::string> tree_of(const fs::path& root) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // is_directory() follows links, so a link to a folder would count as a folder and be skipped;
    // the is_symlink() test keeps it in the list. Real folders are left out, so an empty result
    // can still mean empty subfolders.
    if (!it->is_directory() || it->is_symlink()) found.push_back(fs::relative(it->path(), root).string());
  }
  return found;
}

class Natives : public ::testing::Test {
 protected:
  TempFolder folder_;
  // Built from folder_, which must stay declared first because members are initialised in
  // declaration order. The folder is not created here; tests that need it beforehand create it
  // themselves.
  fs::path natives_ = folder_ / "temp/natives/1.12.2";
  // The ZIP lands beside temp/, not inside natives_, so clearing the natives folder cannot delete
  // the input.
  fs::path archive(const std::string& name, const std::vector<quorvane::testing::TestEntry>& entries) {
    const fs::path path = folder_ / name;
    write_archive(path, Container::zip, entries);
    return path;
  }
};

TEST_F(Natives, ExtractsFilesWithoutExcludedPrefixesOrFolderEntries) {
  // A leftover in a subfolder; the full listing below has no stale/old.so, so it must be gone.
  fs::create_directories(natives_ / "stale");
  write_bytes(natives_ / "stale/old.so", "old");
  // The prefix "META-INF/" ends in a slash: it matches META-INF/MANIFEST.MF but not the plain file
  // META-INF, which is extracted. The folder entry of that name must leave no folder behind, as it
  // would stand in that file's way.
  const fs::path first = archive("lwjgl.jar", {{"META-INF/", "", EntryType::folder},
                                               {"META-INF/MANIFEST.MF", "m"},
                                               {"META-INF", "a file named like the folder"},
                                               {"liblwjgl.so", "first"},
                                               {"sub/", "", EntryType::folder},
                                               {"sub/libjinput.so", "jinput"},
                                               {"docs/readme.txt", "excluded by the library"}});
  const fs::path second = archive("openal.jar", {{"liblwjgl.so", "second"}, {"libopenal.so", "al"}});
  const std::vector<NativeArchive> archives{{first, {"META-INF/", "docs/"}}, {second, {"META-INF/"}}};

  auto extracted = extract_natives(natives_, archives);
  ASSERT_TRUE(extracted) << extracted.error().details.value_or("");
  EXPECT_EQ(*extracted, natives_);
  EXPECT_THAT(tree_of(natives_),
              UnorderedElementsAre("META-INF", "liblwjgl.so", "sub/libjinput.so", "libopenal.so"));
  EXPECT_EQ(read_bytes(natives_ / "liblwjgl.so"), "second");  // the later archive replaces
}

TEST_F(Natives, ClimbingEntryIsRefusedAndNothingLandsOutside) {
  // The bad entry sits between two good ones to show when the refusal comes: ok.so is already
  // written and stays, after.so is not reached.
  const fs::path evil = archive("evil.jar", {{"ok.so", "fine"}, {"../evil.so", "escape"}, {"after.so", "never"}});
  const std::vector<NativeArchive> archives{{evil, {"META-INF/"}}};
  auto extracted = extract_natives(natives_, archives);
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().code, MinecraftErrorCode::nativesExtractionFailed);
  EXPECT_EQ(extracted.error().message, "Impossible de preparer les natives pour le lancement Minecraft.");
  EXPECT_EQ(extracted.error().path, evil);
  EXPECT_EQ(extracted.error().details, "L'entree ZIP '../evil.so' est invalide pour une extraction securisee.");
  // "../evil.so" taken from temp/natives/1.12.2 is temp/natives/evil.so, so this is where an
  // escape would land.
  EXPECT_FALSE(fs::exists(natives_.parent_path() / "evil.so"));
  EXPECT_THAT(tree_of(natives_), UnorderedElementsAre("ok.so"));

  // The check made while a game runs refuses it too, writing nothing.
  auto checked = check_native_archives(archives, folder_.path());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().details, extracted.error().details);
}

TEST_F(Natives, LinkEntryIsRefusedAndNoLinkIsMade) {
  const fs::path linked = archive("link.jar", {{"libx.so", "/etc/passwd", EntryType::link}});
  auto extracted = extract_natives(natives_, std::vector<NativeArchive>{{linked, {"META-INF/"}}});
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error().details, "L'entree ZIP 'libx.so' est invalide pour une extraction securisee.");
  EXPECT_TRUE(tree_of(natives_).empty());
}

TEST_F(Natives, EmptyListLeavesAnEmptyFolderAndOldLinksAreRemovedNotFollowed) {
  fs::create_directories(folder_ / "outside");
  write_bytes(folder_ / "outside/keep.txt", "keep");
  fs::create_directories(natives_);
  // A cleanup that went through this link would delete outside/keep.txt; removing the link itself
  // leaves it.
  fs::create_directory_symlink(folder_ / "outside", natives_ / "link");
  auto extracted = extract_natives(natives_, {});
  ASSERT_TRUE(extracted);
  EXPECT_TRUE(fs::is_directory(natives_));
  EXPECT_TRUE(tree_of(natives_).empty());
  EXPECT_EQ(read_bytes(folder_ / "outside/keep.txt"), "keep");
}

TEST_F(Natives, UnreadableArchives) {
  write_bytes(folder_ / "not-a-zip.jar", "plain text");
  struct Case {
    fs::path archive;
    std::string details_start;
  };
  // Two stages of failure: the missing file cannot be opened, while the plain text opens but is no
  // ZIP. Only the text up to the colon is compared.
  const Case cases[] = {
      {folder_ / "missing.jar", "Impossible d'ouvrir l'archive native: "},
      {folder_ / "not-a-zip.jar", "Impossible de lire l'archive native ZIP: "},
  };
  for (const Case& c : cases) {
    auto extracted = extract_natives(natives_, std::vector<NativeArchive>{{c.archive, {"META-INF/"}}});
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().path, c.archive);
    EXPECT_THAT(extracted.error().details.value_or(""), ::testing::StartsWith(c.details_start));
  }
}

TEST_F(Natives, CheckWhileAGameRunsWritesNothing) {
  const fs::path good = archive("good.jar", {{"liblwjgl.so", "x"}});
  fs::create_directories(natives_);
  write_bytes(natives_ / "liblwjgl.so", "in use");
  ASSERT_TRUE(check_native_archives(std::vector<NativeArchive>{{good, {"META-INF/"}}}, folder_.path()));
  EXPECT_EQ(read_bytes(natives_ / "liblwjgl.so"), "in use");
  // Lists the whole scratch folder, which is also the check's second argument, so a temporary file
  // left there would show up as well.
  EXPECT_THAT(tree_of(folder_.path()), UnorderedElementsAre("good.jar", "temp/natives/1.12.2/liblwjgl.so"));
}

}  // namespace
}  // namespace quorvane::launch
