/*
 * Checks the helpers that turn version ids, asset hashes and relative paths into local paths. One
 * test pins the exact layout below a made-up root, and the other two feed in names that must give
 * no path. An empty result stands for refusal, so callers have to test it before use.
 */
#include "minecraft/vanilla/vanilla_files.hpp"

#include <gtest/gtest.h>

#include "storage/layout.hpp"

namespace quorvane::minecraft {
namespace {

using storage::LauncherPaths;
using storage::launcher_paths_under;

// Forty hex digits in mixed case, so a helper that lowered the case would show; the first two, 01,
// name the object's subfolder.
const std::string kHash = "0123456789abcdef0123456789ABCDEF01234567";

TEST(VanillaFiles, NamesTheLocalFilesOfTheGame) {
  const LauncherPaths paths = launcher_paths_under("/d");
  const std::string versions = "/d/Launcher Quorvane/versions";
  const std::string assets = "/d/Launcher Quorvane/assets";
  EXPECT_EQ(version_jar_path(paths, "1.20.1"), versions + "/1.20.1/1.20.1.jar");
  EXPECT_EQ(version_json_path(paths, "1.20.1-forge-47.4.10"),
            versions + "/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json");
  EXPECT_EQ(asset_index_path(paths, "5"), assets + "/indexes/5.json");
  // No change of case; the assets folder alone names the same file.
  EXPECT_EQ(asset_object_path(paths, kHash), assets + "/objects/01/" + kHash);
  // Two empty results would compare equal too, so this counts only alongside the check above,
  // which shows that a path came back.
  EXPECT_EQ(asset_object_path(paths.assets, kHash), asset_object_path(paths, kHash));
}

// Ids and hashes come from downloaded documents: the helpers refuse any name
// that could lead out of its folder, whoever calls them.
TEST(VanillaFiles, NamesThatWouldLeaveTheirFolderGiveNoPath) {
  const LauncherPaths paths = launcher_paths_under("/d");
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length: as a plain C string, "a\0b" would end at the null and
  // arrive as the acceptable id "a".
  for (std::string_view id : {""sv, "."sv, ".."sv, "/etc"sv, "../x"sv, "a/b"sv, "a\\b"sv, "C:"sv, "a\nb"sv, "a\0b"sv,
                              "a\x7f"sv}) {
    EXPECT_FALSE(version_jar_path(paths, id)) << id;
    EXPECT_FALSE(version_json_path(paths, id)) << id;
    EXPECT_FALSE(asset_index_path(paths, id)) << id;
  }
  // Held in a named string because the list below stores only views, which would dangle on a
  // temporary.
  const std::string short_hash = kHash.substr(0, 39);
  // The last entry has the right length, 40, so only its leading g can get it refused.
  for (std::string_view hash : {std::string_view(""), std::string_view("ab"), std::string_view(short_hash),
                                std::string_view("../../../../etc/passwd/0123456789abcdef012345"),
                                std::string_view("g123456789abcdef0123456789abcdef01234567")}) {
    EXPECT_FALSE(asset_object_path(paths, hash)) << hash;
  }
}

TEST(VanillaFiles, EnclosedRelativePathsKeepEveryComponentPlain) {
  EXPECT_EQ(enclosed_relative_path("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"),
            std::filesystem::path("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"));
  // A backslash separates as well.
  EXPECT_EQ(enclosed_relative_path("org\\demo\\1.0\\demo-1.0.jar"), std::filesystem::path("org/demo/1.0/demo-1.0.jar"));
  // Doubled and trailing slashes count as empty components, and "C:x.jar" has a drive prefix
  // without any separator.
  for (std::string_view refused : {"", "/abs/x.jar", "\\abs", "C:/x.jar", "C:x.jar", "a//b", "a/./b", "a/../b",
                                   "../b", "a/", "a/b\tc", "a/b\x1b"}) {
    EXPECT_FALSE(enclosed_relative_path(refused)) << refused;
  }
}

}  // namespace
}  // namespace quorvane::minecraft
