/*
 * Checks how an application data folder becomes the launcher's set of paths, and how the top
 * folders are then made on disk. Resolving only computes paths: it works from a Services value
 * that holds a folder or none, and its tests compare text and errors. Creating works on paths
 * built below a scratch folder, and its tests look at the disk, both on a clean start and when a
 * file blocks the way. Creation goes folder by folder in a fixed order, which the failure test
 * relies on.
 */
#include "storage/layout.hpp"

#include <gtest/gtest.h>

#include "support/services.hpp"
#include "test_support.hpp"

namespace quorvane::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(ResolveDirectoryLayout, DerivesEveryPathFromTheApplicationDataFolder) {
  // The trailing slash must not double: "Roaming/" has to give "Roaming/Launcher Quorvane", with a
  // single separator.
  auto paths = resolve_directory_layout(quorvane::testing::services_in("/home/p/AppData/Roaming/"));
  ASSERT_TRUE(paths);
  const std::string root = "/home/p/AppData/Roaming/Launcher Quorvane";
  const std::pair<const fs::path*, std::string> expected[] = {
      {&paths->root, root},
      {&paths->accounts, root + "/accounts"},
      {&paths->instances, root + "/instances"},
      {&paths->runtime, root + "/runtime"},
      {&paths->assets, root + "/assets"},
      {&paths->libraries, root + "/libraries"},
      {&paths->versions, root + "/versions"},
      {&paths->temp, root + "/temp"},
      {&paths->logs, root + "/logs"},
      {&paths->authSessionFile, root + "/auth_session.json"},
      {&paths->skinsDir, root + "/skins"},
      {&paths->skinsIndexFile, root + "/skins/skins.json"},
      {&paths->configFile, root + "/config.json"},
      {&paths->mainInstanceDir, root + "/instances/main"},
      {&paths->mainInstanceConfigFile, root + "/instances/main/instance.json"},
      {&paths->gameDir, root + "/instances/main/game"},
      {&paths->modsDir, root + "/instances/main/game/mods"},
      {&paths->userModsDir, root + "/instances/main/game/user-mods"},
      {&paths->gameConfigDir, root + "/instances/main/game/config"},
      {&paths->resourcePacksDir, root + "/instances/main/game/resourcepacks"},
      {&paths->shaderPacksDir, root + "/instances/main/game/shaderpacks"},
      {&paths->savesDir, root + "/instances/main/game/saves"},
      {&paths->gameLogsDir, root + "/instances/main/game/logs"},
  };
  // The native text is compared because fs::path equality goes element by element and would accept
  // "a//b" for "a/b".
  for (const auto& [path, text] : expected) EXPECT_EQ(path->native(), text);

  const documents::DirectoryLayout layout = clone_directory_layout(*paths);
  EXPECT_EQ(layout.root, paths->root);
  EXPECT_EQ(layout.logs, paths->logs);
}

TEST(ResolveDirectoryLayout, ResolvingTwiceGivesEqualPathsAndCreatesNothing) {
  TempFolder tmp;
  const Services services = quorvane::testing::services_in(tmp.path());
  auto first = resolve_directory_layout(services);
  auto second = resolve_directory_layout(services);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // The scratch folder is itself the data folder, so a launcher folder made while resolving would
  // show up here as an entry.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ResolveDirectoryLayout, NoApplicationDataFolderIsAppDataMissing) {
  const Services services = quorvane::testing::services_in(std::nullopt);
  auto paths = resolve_directory_layout(services);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().code, StorageErrorCode::appDataMissing);
  EXPECT_EQ(paths.error().message, "La variable d'environnement APPDATA est introuvable.");
  EXPECT_FALSE(paths.error().path);
  EXPECT_FALSE(paths.error().details);

  auto message = resolve_directory_layout_or_message(services);
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), "La variable d'environnement APPDATA est introuvable.");
}

TEST(CreateLauncherDirectories, CreatesTheTenTopFoldersWithAPrivateRoot) {
  TempFolder tmp;
  // The "AppData" folder does not exist yet, so the call has to create the missing parent as well
  // as the root.
  const LauncherPaths paths = launcher_paths_under(tmp / "AppData");
  ASSERT_TRUE(create_launcher_directories(paths));
  for (const fs::path* folder : {&paths.root, &paths.accounts, &paths.instances, &paths.runtime, &paths.assets,
                                 &paths.libraries, &paths.versions, &paths.temp, &paths.logs, &paths.skinsDir}) {
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
  }
  // Ten folders less the root itself leaves nine names, so an extra file or folder would fail this
  // count.
  EXPECT_EQ(testing::names_in(paths.root).size(), 9u);
  EXPECT_EQ(testing::mode_of(paths.root), 0700u);
  // The instances folder is made at this step, but not the main instance inside it.
  EXPECT_FALSE(fs::exists(paths.mainInstanceDir));

  // Again: nothing changes, nothing fails.
  ASSERT_TRUE(create_launcher_directories(paths));
  EXPECT_EQ(testing::names_in(paths.root).size(), 9u);
}

TEST(CreateLauncherDirectories, AFileInPlaceOfAFolderStopsAtThatFolder) {
  TempFolder tmp;
  const LauncherPaths paths = launcher_paths_under(tmp.path());
  fs::create_directories(paths.root);
  // An empty regular file takes the name of the temp folder, which comes after versions and before
  // logs in the order of creation.
  testing::write_bytes(paths.temp, "");

  auto made = create_launcher_directories(paths);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, StorageErrorCode::directoryCreationFailed);
  EXPECT_EQ(made.error().message, "Impossible de creer le dossier '" + paths.temp.string() + "'.");
  EXPECT_EQ(made.error().path, paths.temp);
  EXPECT_EQ(made.error().details, "File exists (os error 17)");
  // Folders made before the failure stay, as nothing is rolled back, while those that come after
  // temp are not attempted.
  for (const fs::path* folder :
       {&paths.accounts, &paths.instances, &paths.runtime, &paths.assets, &paths.libraries, &paths.versions}) {
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
  }
  EXPECT_FALSE(fs::exists(paths.logs));
  EXPECT_FALSE(fs::exists(paths.skinsDir));
}

}  // namespace
}  // namespace quorvane::storage
