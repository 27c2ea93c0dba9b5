// The host file layer: exclusive creation, truncation, links never followed
// when creating, locking or deleting, one-level folders, an owning file that
// moves, and the advisory file lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;

class PlatformFilesTest : public ::testing::Test {
 protected:
  fs::path at(const char* name) const { return folder_ / name; }

  static std::string content_of(const fs::path& file) { return quorvane::testing::read_bytes(file); }
  static void put(const fs::path& file, const std::string& bytes) { quorvane::testing::write_bytes(file, bytes); }

  quorvane::testing::TempFolder folder_{"quorvane-platform"};
};

TEST_F(PlatformFilesTest, WrittenSyncedAndClosedFileReadsBackWhole) {
  const fs::path file = at("data.bin");
  std::string bytes(200000, '\0');  // more than one read block, with zero bytes inside
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);

  auto created = File::create_new(file, kReadWrite);
  ASSERT_TRUE(created) << created.error().message();
  ASSERT_TRUE(created->write_all(bytes));
  ASSERT_TRUE(created->sync());
  ASSERT_TRUE(created->close());

  auto read = read_whole_file(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);
  auto empty = File::create_new(at("empty"), kReadWrite);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->close());
  EXPECT_EQ(read_whole_file(at("empty")), std::string());
}

// Capped reads refuse a large file from its size alone, and never read more
// than one byte past the cap when the size says nothing (files of /proc report 0).
TEST_F(PlatformFilesTest, CappedReadTakesFilesUpToTheLimitAndRefusesLargerOnes) {
  constexpr std::uint64_t kLimit = 100000;
  struct Case {
    std::uint64_t size;
    bool read;
  };
  for (const Case c : {Case{0, true}, Case{kLimit - 1, true}, Case{kLimit, true}, Case{kLimit + 1, false},
                       Case{std::uint64_t{1} << 40, false}}) {
    SCOPED_TRACE(c.size);
    const fs::path file = at("sized.bin");
    fs::remove(file);
    if (c.size <= kLimit + 1) {
      put(file, std::string(c.size, 'q'));
    } else {
      put(file, "");
      fs::resize_file(file, c.size);  // sparse: reading it whole would take a terabyte
    }
    auto read = read_file_at_most(file, kLimit);
    if (c.read) {
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_EQ(*read, std::string(c.size, 'q'));
    } else {
      EXPECT_EQ(read.error(), std::errc::file_too_large);
    }
  }
  EXPECT_EQ(read_file_at_most("/proc/self/status", 16).error(), std::errc::file_too_large);
  EXPECT_TRUE(read_file_at_most("/proc/self/status", kLimit));
  EXPECT_EQ(read_file_at_most(at("missing"), kLimit).error(), std::errc::no_such_file_or_directory);
}

// An empty File must fail on its own rather than act on descriptor -1's
// neighbours or close the one it gave away.
TEST_F(PlatformFilesTest, ClosedOrMovedFromFileFailsAndLeavesTheNewOwnerWorking) {
  auto created = File::create_new(at("a"), kReadWrite);
  ASSERT_TRUE(created);
  File owner = std::move(*created);
  File& moved_from = *created;
  EXPECT_EQ(moved_from.write_all("x").error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(moved_from.close().error(), std::errc::bad_file_descriptor);
  { File gone = std::move(moved_from); }  // destroying an empty File closes nothing
  ASSERT_TRUE(owner.write_all("kept"));
  ASSERT_TRUE(owner.close());
  EXPECT_EQ(owner.sync().error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(owner.close().error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(content_of(at("a")), "kept");
}

TEST_F(PlatformFilesTest, CreateNewRefusesAnyExistingNameAndNeverFollowsALink) {
  put(at("taken"), "old");
  auto over_file = File::create_new(at("taken"), kReadWrite);
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error(), std::errc::file_exists);
  EXPECT_EQ(content_of(at("taken")), "old");

  fs::create_symlink(at("nowhere"), at("dangling"));
  auto over_link = File::create_new(at("dangling"), kReadWrite);
  ASSERT_FALSE(over_link);
  EXPECT_EQ(over_link.error(), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("nowhere"))));
}

TEST_F(PlatformFilesTest, CreateOrTruncateEmptiesAnExistingFile) {
  put(at("part"), "left over from before");
  auto file = File::create_or_truncate(at("part"), kReadWrite);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all("new"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(content_of(at("part")), "new");
}

TEST_F(PlatformFilesTest, RemoveFileDeletesTheLinkAndLeavesItsTarget) {
  put(at("target"), "kept");
  fs::create_symlink(at("target"), at("link"));
  ASSERT_TRUE(remove_file(at("link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("link"))));
  EXPECT_EQ(content_of(at("target")), "kept");
  EXPECT_EQ(remove_file(at("link")).error(), std::errc::no_such_file_or_directory);
}

TEST_F(PlatformFilesTest, MakeFolderCreatesOneLevelOnly) {
  // A missing parent must show as "no such file": the folder-chain code makes
  // the parents on that code.
  EXPECT_EQ(make_folder(at("a") / "b", fs::perms::owner_all).error(), std::errc::no_such_file_or_directory);
  ASSERT_TRUE(make_folder(at("a"), fs::perms::owner_all));
  EXPECT_TRUE(fs::is_directory(at("a")));
  EXPECT_EQ(make_folder(at("a"), fs::perms::owner_all).error(), std::errc::file_exists);
}

// The lock belongs to the open file: a second opener waits (or is told the
// lock is busy) even inside the same process, until the holder lets go.
TEST_F(PlatformFilesTest, FileLockExcludesEveryOtherOpenerUntilReleased) {
  const fs::path lock_file = at(".lock");
  auto held = FileLock::acquire(lock_file);
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_EQ(fs::status(lock_file).permissions(), kReadWrite);
  EXPECT_EQ(FileLock::try_acquire(lock_file).error(), std::errc::resource_unavailable_try_again);

  std::atomic<bool> second_holds{false};
  std::thread waiter([&] {
    auto second = FileLock::acquire(lock_file);
    second_holds = second.has_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second_holds);
  *held = FileLock();  // released
  waiter.join();
  EXPECT_TRUE(second_holds);

  // The file stays for the next holder.
  EXPECT_TRUE(fs::is_regular_file(lock_file));
  EXPECT_TRUE(FileLock::try_acquire(lock_file));
}

TEST_F(PlatformFilesTest, FileLockNeverFollowsALink) {
  fs::create_symlink(at("elsewhere"), at("link.lock"));
  auto held = FileLock::acquire(at("link.lock"));
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), std::errc::too_many_symbolic_link_levels);
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("elsewhere"))));
}

}  // namespace
}  // namespace quorvane::platform
