// The exclusive copy of a player's file into the game folder: the target
// appears only whole, and never replaces what is already there.

#include "storage/file_copy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "test_support.hpp"

namespace quorvane::storage {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
namespace fs = std::filesystem;

// The size of the largest file of the folder other than `except`.
std::uintmax_t largest_other_file(const fs::path& folder, const fs::path& except) {
  std::uintmax_t largest = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path() != except && entry.is_regular_file()) largest = std::max(largest, entry.file_size());
  }
  return largest;
}

// The source is a pipe that gives half the bytes, then waits: a copy cut
// short at that point (a killed launcher) must show nothing under the
// target's name.
TEST(CopyFileExclusively, TheTargetAppearsOnlyWhole) {
  TempFolder tmp;
  const fs::path source = tmp / "source.jar";
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  const fs::path target = tmp / "copy.jar";
  std::expected<void, std::error_code> copied;
  std::thread copier([&] { copied = copy_file_exclusively(source, target); });
  {
    std::ofstream writer(source, std::ios::binary);  // opens once the copy reads
    writer << std::string(1000, 'a') << std::flush;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (largest_other_file(tmp.path(), source) < 1000 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(largest_other_file(tmp.path(), source), 1000u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    writer << std::string(1000, 'b');
  }
  copier.join();
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(testing::read_bytes(target), std::string(1000, 'a') + std::string(1000, 'b'));
  EXPECT_EQ(testing::names_in(tmp.path()), (std::set<std::string>{"source.jar", "copy.jar"}));
}

TEST(CopyFileExclusively, AnythingAtTheTargetStaysAndNoSiblingIsLeft) {
  TempFolder tmp;
  testing::write_bytes(tmp / "mine.jar", "the player's mod");
  testing::write_bytes(tmp / "taken.jar", "already there");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling.jar");
  for (const char* name : {"taken.jar", "dangling.jar"}) {
    const auto copied = copy_file_exclusively(tmp / "mine.jar", tmp / name);
    ASSERT_FALSE(copied) << name;
    EXPECT_EQ(copied.error(), std::errc::file_exists) << name;
  }
  EXPECT_EQ(testing::read_bytes(tmp / "taken.jar"), "already there");
  EXPECT_TRUE(fs::is_symlink(tmp / "dangling.jar"));
  EXPECT_EQ(testing::names_in(tmp.path()), (std::set<std::string>{"mine.jar", "taken.jar", "dangling.jar"}));
}

}  // namespace
}  // namespace quorvane::storage
