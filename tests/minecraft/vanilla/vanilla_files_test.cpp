#include "minecraft/vanilla/vanilla_files.hpp"

#include <gtest/gtest.h>

#include "storage/layout.hpp"

namespace quorvane::minecraft {
namespace {

using storage::LauncherPaths;
using storage::launcher_paths_under;

TEST(VanillaFiles, NamesTheLocalFilesOfTheGame) {
  const LauncherPaths paths = launcher_paths_under("/d");
  const std::string versions = "/d/Launcher Quorvane/versions";
  const std::string assets = "/d/Launcher Quorvane/assets";
  EXPECT_EQ(version_jar_path(paths, "1.20.1"), versions + "/1.20.1/1.20.1.jar");
  EXPECT_EQ(version_json_path(paths, "1.20.1-forge-47.4.10"),
            versions + "/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json");
  EXPECT_EQ(asset_index_path(paths, "5"), assets + "/indexes/5.json");

  const std::pair<std::string, std::optional<std::string>> objects[] = {
      {"", std::nullopt},
      {"a", std::nullopt},
      {"ab", assets + "/objects/ab/ab"},
      {"0123abcdef", assets + "/objects/01/0123abcdef"},
      {"ABcd", assets + "/objects/AB/ABcd"},  // no change of case
      {"\xc3\xa9x", assets + "/objects/\xc3\xa9/\xc3\xa9x"},
      {"a\xc3\xa9", std::nullopt},  // the prefix would split a character
  };
  for (const auto& [hash, expected] : objects) {
    auto path = asset_object_path(paths, hash);
    if (!expected) {
      EXPECT_FALSE(path) << hash;
    } else {
      ASSERT_TRUE(path) << hash;
      EXPECT_EQ(path->native(), *expected);
    }
    // The assets folder alone names the same file.
    EXPECT_EQ(asset_object_path(paths.assets, hash), path) << hash;
  }
}

// Ids and hashes come from downloaded documents: one that begins with a
// separator is appended like any other name and cannot lead out of the folder.
TEST(VanillaFiles, ANameBeginningWithASeparatorStaysInsideItsFolder) {
  const LauncherPaths paths = launcher_paths_under("/d");
  const std::string versions = "/d/Launcher Quorvane/versions";
  const std::string assets = "/d/Launcher Quorvane/assets";
  EXPECT_EQ(version_jar_path(paths, "/etc").native(), versions + "//etc//etc.jar");
  EXPECT_EQ(version_json_path(paths, "/etc").native(), versions + "//etc//etc.json");
  EXPECT_EQ(asset_index_path(paths, "/5").native(), assets + "/indexes//5.json");
  EXPECT_EQ(asset_object_path(paths, "/etc/passwd")->native(), assets + "/objects//e//etc/passwd");

  // A folder that already ends with a separator gets no second one.
  documents::DirectoryLayout layout;
  layout.versions = "/v/";
  EXPECT_EQ(version_jar_path(layout, "1.20.1").native(), "/v/1.20.1/1.20.1.jar");
}

}  // namespace
}  // namespace quorvane::minecraft
