// Names made one component at a time below an open folder: no separator, "."
// or ".." gets through, and a link standing at a name is never followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/enclosed_folder.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// The permission enumerators have the octal values of POSIX mode bits, so the cast yields owner
// rwx and r-x for group and others.
constexpr auto kMode = static_cast<fs::perms>(0755);

TEST(EnclosedFolderTest, RefusesEveryNameThatIsNotOneComponent) {
  quorvane::testing::TempFolder scratch{"quorvane-enclosed"};
  fs::create_directory(scratch / "inner");
  auto folder = EnclosedFolder::open(scratch / "inner");
  ASSERT_TRUE(folder);
  // The explicit length 3 keeps the zero byte inside the name. Built from the literal alone, the
  // string would end at that byte and be "a", a valid single component.
  const std::string names[] = {"", ".", "..", "a/b", "../x", "/x", std::string("a\0b", 3)};
  for (const auto& name : names) {
    auto child = folder->child_folder(name, kMode);
    ASSERT_FALSE(child) << name;
    EXPECT_EQ(child.error(), std::errc::invalid_argument) << name;
    EXPECT_FALSE(folder->replace_file(name, kMode)) << name;
    EXPECT_FALSE(folder->replace_with_link(name, "t")) << name;
  }
  // An iterator equal to the default-constructed one is at its end, so the folder is empty: no
  // refused call left an entry behind.
  EXPECT_EQ(fs::directory_iterator(scratch / "inner"), fs::directory_iterator());
  // This is where "../x" would have landed, one level above the open folder.
  EXPECT_FALSE(fs::exists(scratch / "x"));
}

// Uses one link to a folder and one to a file, both pointing outside root, and checks after each
// call that only the entry in root changed.
TEST(EnclosedFolderTest, LinksAtANameAreReplacedOrRefusedButNeverFollowed) {
  quorvane::testing::TempFolder scratch{"quorvane-enclosed"};
  const fs::path root = scratch / "root";
  const fs::path elsewhere = scratch / "elsewhere";
  fs::create_directory(root);
  fs::create_directory(elsewhere);
  quorvane::testing::write_bytes(elsewhere / "victim", "original");
  fs::create_directory_symlink(elsewhere, root / "to_folder");
  fs::create_symlink(elsewhere / "victim", root / "to_file");
  auto folder = EnclosedFolder::open(root);
  ASSERT_TRUE(folder);

  EXPECT_FALSE(folder->child_folder("to_folder", kMode));  // would lead elsewhere

  // The name holds a link to elsewhere/victim. The new file has to take the place of the link
  // itself; opening through it would overwrite "original" with "mine".
  auto file = folder->replace_file("to_file", static_cast<fs::perms>(0644));
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE(file->write_all("mine"));
  ASSERT_TRUE(file->close());
  EXPECT_FALSE(fs::is_symlink(root / "to_file"));
  EXPECT_EQ(quorvane::testing::read_bytes(root / "to_file"), "mine");
  EXPECT_EQ(quorvane::testing::read_bytes(elsewhere / "victim"), "original");

  // The name comes first and the link's text second. child_folder refused to_folder above, so the
  // link to elsewhere still stands there and is what gets replaced.
  ASSERT_TRUE(folder->replace_with_link("to_folder", "to_file"));
  EXPECT_EQ(fs::read_symlink(root / "to_folder"), "to_file");
  ASSERT_TRUE(folder->child_folder("sub", kMode));
  // A real folder, unlike a link, is not replaced by a file.
  auto over_folder = folder->replace_file("sub", static_cast<fs::perms>(0644));
  ASSERT_FALSE(over_folder);
  EXPECT_EQ(over_folder.error(), std::errc::is_a_directory);
  std::set<std::string> untouched;
  for (const auto& item : fs::directory_iterator(elsewhere)) untouched.insert(item.path().filename());
  EXPECT_EQ(untouched, std::set<std::string>{"victim"});
}

}  // namespace
}  // namespace quorvane::platform
