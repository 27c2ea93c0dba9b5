/*
 * Checks what a reset of the game folder keeps, what it deletes and when it refuses to start. Each
 * test builds a launcher folder tree in a temporary place, runs reset_game_directory and compares
 * the two lists it returns, or its error, with what is left on disk. A folder outside the game
 * folder holds one file that links lead to; its content shows whether a reset went through a link.
 */
#include "minecraft/launch/game_directory_reset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using documents::MainInstanceResetOptions;
using minecraft::MinecraftErrorCode;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The members build on one another: paths_ needs app_data_, and game_ and outside_ need them in
// turn, so their order of declaration has to stay.
class GameDirectoryResetTest : public ::testing::Test {
 protected:
  TempFolder app_data_;
  storage::LauncherPaths paths_ = storage::launcher_paths_under(app_data_.path());
  fs::path game_ = paths_.gameDir;
  fs::path outside_ = app_data_ / "outside";

  void SetUp() override {
    fs::create_directories(outside_);
    write_bytes(outside_ / "precious.txt", "precious");
  }
  // Also creates the game folder itself, so the test for a missing game folder must not call it.
  void touch(const fs::path& relative, std::string_view content = "x") {
    fs::create_directories((game_ / relative).parent_path());
    write_bytes(game_ / relative, content);
  }
  void expect_outside_untouched() { EXPECT_EQ(read_bytes(outside_ / "precious.txt"), "precious"); }
};

// Names are matched without regard to case, so Saves and OPTIONS.TXT are kept like saves and
// options.txt, and the lists give them as written on disk. Byte order puts the dot before capitals
// and capitals before small letters: OPTIONS.TXT, Saves, config.
TEST_F(GameDirectoryResetTest, KeptAndDeletedInByteOrder) {
  touch("Saves/world/level.dat");
  touch("OPTIONS.TXT");
  touch("config/forge-client.toml");
  touch("mods/official.jar");
  touch("mods/deep/nested/file.bin");
  touch("logs/latest.log");
  touch("user-mods/mine.jar");
  touch("screenshots/a.png");
  touch("resourcepacks/pack.zip");
  touch("shaderpacks/s.zip");
  touch(".quorvane-user-mods.json", "{}");
  touch("crash-reports/c.txt");
  // A link inside a deleted folder goes as a link; what it leads to stays.
  fs::create_directory_symlink(outside_, game_ / "mods/outside-link");

  // The default options keep the settings and the user mods.
  auto reset = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_TRUE(reset) << reset.error().message;
  EXPECT_THAT(reset->preserved, ElementsAre("OPTIONS.TXT", "Saves", "config", "resourcepacks", "screenshots",
                                            "shaderpacks", "user-mods"));
  EXPECT_THAT(reset->deleted, ElementsAre(".quorvane-user-mods.json", "crash-reports", "logs", "mods"));
  EXPECT_FALSE(fs::exists(game_ / "mods"));
  EXPECT_EQ(read_bytes(game_ / "Saves/world/level.dat"), "x");
  EXPECT_EQ(read_bytes(game_ / "user-mods/mine.jar"), "x");
  expect_outside_untouched();
}

// Turning off the settings gives up both options.txt and config, and turning off the user mods
// gives up their folder. The saves depend on neither of the two.
TEST_F(GameDirectoryResetTest, OptionsDecideWhatStays) {
  touch("options.txt");
  touch("config/a.toml");
  touch("saves/w");
  touch("user-mods/m.jar");
  MainInstanceResetOptions options;
  options.keepMinecraftSettings = false;
  options.keepUserMods = false;
  auto reset = reset_game_directory(paths_, options);
  ASSERT_TRUE(reset);
  EXPECT_THAT(reset->preserved, ElementsAre("saves"));
  EXPECT_THAT(reset->deleted, ElementsAre("config", "options.txt", "user-mods"));
}

TEST_F(GameDirectoryResetTest, MissingGameFolderIsCreated) {
  auto with_user_mods = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_TRUE(with_user_mods);
  // user-mods is reported as kept although nothing was there before the call.
  EXPECT_THAT(with_user_mods->preserved, ElementsAre("user-mods"));
  EXPECT_THAT(with_user_mods->deleted, IsEmpty());

  // Removes what the first call created, so the second one starts without a game folder too.
  fs::remove_all(game_);
  MainInstanceResetOptions options;
  options.keepUserMods = false;
  auto without = reset_game_directory(paths_, options);
  ASSERT_TRUE(without);
  EXPECT_TRUE(fs::is_directory(game_));
  EXPECT_THAT(without->preserved, IsEmpty());
  EXPECT_THAT(without->deleted, IsEmpty());
}

// A link directly in the game folder under a name that would be deleted stops the reset. That
// differs from a link deeper inside a deleted folder, which is removed as a link, and from one
// under a kept name, which is left alone.
TEST_F(GameDirectoryResetTest, LinkInTheGameFolderIsRefused) {
  // An ordinary entry that sorts before mods, so the link is not the first thing the reset meets.
  touch("aaa-first.txt");
  fs::create_directory_symlink(outside_, game_ / "mods");
  auto reset = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().code, MinecraftErrorCode::instanceStateInvalid);
  EXPECT_EQ(reset.error().message,
            "La reinitialisation refuse de supprimer un lien symbolique dans le dossier de jeu.");
  EXPECT_EQ(reset.error().path, game_ / "mods");
  EXPECT_EQ(reset.error().details, "Supprimez ce lien manuellement avant de relancer la reinitialisation.");
  EXPECT_TRUE(fs::is_symlink(game_ / "mods"));
  expect_outside_untouched();
}

TEST_F(GameDirectoryResetTest, KeptLinkStaysUntouched) {
  fs::create_directories(game_);
  fs::create_directory_symlink(outside_, game_ / "saves");
  auto reset = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_TRUE(reset);
  EXPECT_THAT(reset->preserved, ElementsAre("saves", "user-mods"));
  EXPECT_TRUE(fs::is_symlink(game_ / "saves"));
  expect_outside_untouched();
}

TEST_F(GameDirectoryResetTest, GameFolderThatIsALinkOrAFileIsRefused) {
  // The parent has to exist before a link or a file can take the game folder's place.
  fs::create_directories(paths_.mainInstanceDir);
  fs::create_directory_symlink(outside_, game_);
  auto linked = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "Le chemin de reinitialisation de l'instance n'est pas un dossier local sur.");
  EXPECT_EQ(linked.error().path, game_);
  EXPECT_EQ(linked.error().details, "La reinitialisation refuse de travailler sur un lien symbolique ou un fichier.");
  expect_outside_untouched();
  // A reset that worked through the link would have made the user mods folder here.
  EXPECT_FALSE(fs::exists(outside_ / "user-mods"));

  // Removes the link and not its target, which frees the name for a plain file.
  fs::remove(game_);
  write_bytes(game_, "a file");
  auto file = reset_game_directory(paths_, MainInstanceResetOptions{});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, linked.error().message);
}

// Each case changes the two paths while the real game folder stays filled, so a reset that ran
// after all would show as a lost mods/a.jar.
TEST_F(GameDirectoryResetTest, SuspiciousPathsAreRefusedBeforeAnything) {
  touch("mods/a.jar");
  struct Case {
    fs::path game;
    fs::path instance;
  };
  // In order: the right place with the last name in other letters, the instance folder itself, a
  // folder not below the instance, a path with .. in it, and an empty path. The fourth is accepted
  // and the others are refused.
  const Case cases[] = {
      {paths_.mainInstanceDir / "Game", paths_.mainInstanceDir},
      {paths_.mainInstanceDir, paths_.mainInstanceDir},
      {app_data_ / "elsewhere/game", paths_.mainInstanceDir},
      {paths_.mainInstanceDir / "../main/game", paths_.mainInstanceDir},  // lexically below, not really
      {fs::path(), paths_.mainInstanceDir},
  };
  for (const Case& c : cases) {
    storage::LauncherPaths paths = paths_;
    paths.gameDir = c.game;
    paths.mainInstanceDir = c.instance;
    auto reset = reset_game_directory(paths, MainInstanceResetOptions{});
    if (c.game == paths_.mainInstanceDir / "../main/game") {
      // ".." in the middle: resolved, it is the real game folder again.
      ASSERT_TRUE(reset) << c.game;
      // This reset succeeded and deleted mods, so the file is put back for the next case, which
      // checks that it is still there.
      touch("mods/a.jar");
      continue;
    }
    ASSERT_FALSE(reset) << c.game;
    EXPECT_EQ(reset.error().message, "Le chemin de reinitialisation de l'instance semble suspect.");
    EXPECT_EQ(reset.error().details, "mainGameDir='" + c.game.string() + "', mainInstanceDir='" +
                                         c.instance.string() + "'.");
    EXPECT_TRUE(fs::exists(game_ / "mods/a.jar"));
  }
}

TEST_F(GameDirectoryResetTest, InstanceParentThatLeadsElsewhereIsSuspicious) {
  // instances/main/game where "main" is a link: the real parent of the game
  // folder is not the instance folder as named.
  storage::LauncherPaths paths = paths_;
  fs::create_directories(outside_ / "game/mods");
  fs::create_directories(paths_.instances);
  fs::create_directory_symlink(outside_, paths_.instances / "linked");
  paths.mainInstanceDir = paths_.instances / "real";
  // The folder real has to exist, because the system can step through .. only from a folder that
  // is there.
  fs::create_directories(paths.mainInstanceDir);
  // Read as text, this is instances/linked/game. On disk, linked leads to the outside folder, so
  // the parent of game is that folder and not instances/real.
  paths.gameDir = paths.mainInstanceDir / "../linked/game";
  auto reset = reset_game_directory(paths, MainInstanceResetOptions{});
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().message, "Le chemin de reinitialisation de l'instance semble suspect.");
  EXPECT_TRUE(fs::exists(outside_ / "game/mods"));
}

}  // namespace
}  // namespace quorvane::launch
