#include "platform/durable_files.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "support/failing_disk.hpp"
#include "support/flush_seams.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

const std::error_code kIoError = std::make_error_code(std::errc::io_error);

std::expected<FlushScope, FlushFailure> hold(std::vector<fs::path> folders) { return FlushScope::hold(folders); }

std::string running_release() {
  struct utsname names {};
  return ::uname(&names) == 0 ? std::string(names.release) : std::string();
}

TEST(FlushScope, HoldsFoldersAndFoldersNotCreatedYet) {
  TempFolder folder{"qv-flush"};
  fs::create_directories(folder / "a/b");
  write_bytes(folder / "a/b/file", "bytes");
  auto none = hold({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->flush());

  // A folder the run has not created yet is held through the one above it.
  auto held = hold({folder / "a", folder / "a/b", folder / "missing/deeper", folder / "a"});
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->add(folder / "a/b"));
  EXPECT_TRUE(held->flush());
  EXPECT_TRUE(held->flush());

  auto refused = hold({folder / "a", folder / "a/b/file/below"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().path, folder / "a/b/file/below");
  EXPECT_EQ(refused.error().error, std::errc::not_a_directory);
}

// A write-back failure that another process's flush saw first: each handle
// held from before it reports it once, also one added later on the same file
// system; a handle opened after it (a flush that opens its folder only at the
// end) reports success over the lost data.
TEST(FlushScope, AFailureAnotherFlushSawFirstIsReportedThroughTheHeldHandles) {
  TempFolder folder{"qv-flush"};
  fs::create_directories(folder / "pack");
  auto held = hold({folder / "pack"});
  auto held_above = hold({folder / "pack/not-yet"});
  ASSERT_TRUE(held);
  ASSERT_TRUE(held_above);
  write_bytes(folder / "pack/file", "bytes");
  ASSERT_TRUE(inject_seen_write_back_failure(folder / "pack", kIoError));

  auto late = hold({folder / "pack"});
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->flush());

  ASSERT_TRUE(held->add(folder / "pack"));
  auto failed = held->flush();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().path, folder / "pack");
  EXPECT_EQ(failed.error().error, kIoError);
  EXPECT_TRUE(held->flush());

  auto failed_above = held_above->flush();
  ASSERT_FALSE(failed_above);
  EXPECT_EQ(failed_above.error().path, folder / "pack/not-yet");
}

// A file flushed through the handle that wrote it is told of a failure
// another flush saw first when it was opened before it, once; a file opened
// after it is told nothing.
TEST(FlushScope, AFailureAnotherFlushSawFirstIsReportedThroughTheHandleThatWroteTheFile) {
  TempFolder folder{"qv-flush"};
  auto before = File::create_new(folder / "before", fs::perms::owner_all);
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->write_all("bytes"));
  ASSERT_TRUE(inject_seen_write_back_failure(folder.path(), kIoError));
  auto after = File::create_new(folder / "after", fs::perms::owner_all);
  ASSERT_TRUE(after);
  ASSERT_TRUE(after->write_all("bytes"));

  EXPECT_TRUE(after->sync());
  const auto failed = before->sync();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kIoError);
  EXPECT_TRUE(before->sync());
}

// The way files reach the disk: the one flush of the file system where it
// reports every write-back failure, each file through its own handle on any
// other type (an overlay, FUSE, a network file system, one nobody checked)
// and under a kernel before 5.8 (or one whose release cannot be read).
TEST(FlushScope, TheFileSystemAndTheKernelDecideHowFilesAreFlushed) {
  constexpr long kExt4 = 0xEF53;
  constexpr long kXfs = 0x58465342;
  constexpr long kBtrfs = 0x9123683E;
  constexpr long kTmpfs = 0x01021994;
  constexpr long kOverlay = 0x794c7630;
  constexpr long kFuse = 0x65735546;
  constexpr long kNfs = 0x6969;
  constexpr long kSmb2 = 0xFE534D42;
  constexpr long kVfat = 0x4d44;
  const struct {
    long type;
    std::string_view release;
    FileSync expected;
  } cases[] = {
      {kExt4, "6.18.44-fc-v2836", FileSync::leftToCaller},
      {kXfs, "6.1.0-28-amd64", FileSync::leftToCaller},
      {kBtrfs, "6.1.0-28-amd64", FileSync::leftToCaller},
      {kTmpfs, "5.8.0", FileSync::leftToCaller},
      {kExt4, "5.10.0-33-amd64", FileSync::leftToCaller},
      {kExt4, "10.0", FileSync::leftToCaller},
      {kOverlay, "6.18.44-fc-v2836", FileSync::beforeClose},
      {kOverlay, "5.7.19", FileSync::beforeClose},
      {kFuse, "6.18.44-fc-v2836", FileSync::beforeClose},
      {kNfs, "6.18.44-fc-v2836", FileSync::beforeClose},
      {kSmb2, "6.18.44-fc-v2836", FileSync::beforeClose},
      {kVfat, "6.18.44-fc-v2836", FileSync::beforeClose},
      {kExt4, "5.7.19", FileSync::beforeClose},
      {kExt4, "4.19.0-27-amd64", FileSync::beforeClose},
      {kExt4, "", FileSync::beforeClose},
      {kExt4, "6", FileSync::beforeClose},
      {kExt4, "linux", FileSync::beforeClose},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_sync_for(c.type, c.release), c.expected) << std::hex << c.type << " " << c.release;
  }
}

// The rule asks each file's own handle: a file may be left to the one flush
// only on a file system held from before the first write whose type reports
// every failure. One of another type, one added late, or one held by nobody
// (a folder below that is another mount) has each file flushed through its
// own handle, whatever the others are.
TEST(FlushScope, EachFileIsFlushedAsItsOwnFileSystemAsks) {
  if (file_sync_for(testing::kExt4Type, running_release()) != FileSync::leftToCaller) {
    GTEST_SKIP() << "a kernel before 5.8 flushes every file through its own handle";
  }
  TempFolder folder{"qv-flush"};
  auto other = testing::folder_on_another_file_system("qv-flush");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  const auto file_in = [](const fs::path& where) {
    auto file = File::create_or_truncate(where / "file", fs::perms::owner_all);
    if (!file) throw std::runtime_error("no file in " + where.string());
    return std::move(*file);
  };
  struct Case {
    const char* what;
    long held_type;  // the type the held folder is taken for
    bool other_added_late;
    FileSync in_folder;
    FileSync in_other;
  };
  const Case cases[] = {
      {"ext4 held", testing::kExt4Type, false, FileSync::leftToCaller, FileSync::beforeClose},
      {"ext4 held, the other added late", testing::kExt4Type, true, FileSync::leftToCaller, FileSync::beforeClose},
      {"overlay held", testing::kOverlayType, false, FileSync::beforeClose, FileSync::beforeClose},
      {"FUSE held", testing::kFuseType, false, FileSync::beforeClose, FileSync::beforeClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::GivenFileSystemType given(folder.path(), c.held_type);
    auto held = hold({folder / "not-yet"});
    ASSERT_TRUE(held);
    if (c.other_added_late) {
      ASSERT_TRUE(held->add(other->path()));
    }
    const FileSyncRule rule = held->file_sync_rule();
    File in_folder = file_in(folder.path());
    File in_other = file_in(other->path());
    EXPECT_EQ(rule.for_file(in_folder), c.in_folder);
    EXPECT_EQ(rule.for_file(in_other), c.in_other);
  }

  // Held from the start, the other file system's files are left to the flush
  // too; the type it is taken for still decides.
  {
    testing::GivenFileSystemType given(folder.path(), testing::kExt4Type);
    testing::GivenFileSystemType given_other(other->path(), testing::kExt4Type);
    auto held = hold({folder.path(), other->path()});
    ASSERT_TRUE(held);
    const FileSyncRule rule = held->file_sync_rule();
    File in_other = file_in(other->path());
    EXPECT_EQ(rule.for_file(in_other), FileSync::leftToCaller);
    testing::GivenFileSystemType fuse_other(other->path(), testing::kFuseType);
    EXPECT_EQ(rule.for_file(in_other), FileSync::beforeClose);
  }

  // No scope: every file through its own handle; or every one left to the caller.
  File plain = file_in(folder.path());
  EXPECT_EQ(FileSyncRule().for_file(plain), FileSync::beforeClose);
  EXPECT_EQ(FileSyncRule::left_to_caller().for_file(plain), FileSync::leftToCaller);
  auto none = hold({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->file_sync_rule().for_file(plain), FileSync::beforeClose);
}

// The rule's flush goes through the file's own handle: a failure another
// flush saw first after the file was opened fails it where the rule asks for
// that flush, and is left to the scope's where it does not.
TEST(FlushScope, TheRulesFlushIsThatOfTheHandleThatWroteTheFile) {
  TempFolder folder{"qv-flush"};
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "ext4" : "FUSE");
    testing::GivenFileSystemType given(folder.path(), known ? testing::kExt4Type : testing::kFuseType);
    auto held = hold({folder.path()});
    ASSERT_TRUE(held);
    const FileSyncRule rule = held->file_sync_rule();
    auto file = File::create_or_truncate(folder / "file", fs::perms::owner_all);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all("bytes"));
    ASSERT_TRUE(inject_seen_write_back_failure(folder.path(), kIoError));
    const auto flushed = rule.flush_before_close(*file);
    const auto scope_flush = held->flush();
    if (known && file_sync_for(testing::kExt4Type, running_release()) == FileSync::leftToCaller) {
      EXPECT_TRUE(flushed);
      ASSERT_FALSE(scope_flush);
      EXPECT_EQ(scope_flush.error().error, kIoError);
    } else {
      ASSERT_FALSE(flushed);
      EXPECT_EQ(flushed.error(), kIoError);
    }
  }
}

// The same on a disk that really fails to take the data (see
// support/failing_disk.hpp), with another process's flush in between and the
// disk regaining room before ours. On plain ext4 the held handle reports the
// failure, so files are left to the one flush; on an overlay the file system
// asks for each file to be flushed through the handle that wrote it, which
// reports it there too. A handle opened after the other flush is told nothing.
void flush_on_the_failing_disk(const fs::path& disk, testing::FailingDiskLayout layout) {
  auto held = FlushScope::hold(std::vector{disk});
  ASSERT_TRUE(held);
  testing::fill_failing_disk();
  auto written = File::create_new(disk / "data.bin", fs::perms::owner_all);
  ASSERT_TRUE(written);
  EXPECT_EQ(held->file_sync_rule().for_file(*written),
            layout == testing::FailingDiskLayout::overlay ? FileSync::beforeClose : FileSync::leftToCaller);
  ASSERT_TRUE(written->write_all(std::string(1 << 20, 'x')));
  const bool other_flush_failed = testing::another_process_flush_fails(disk);
  // On ext4 the other flush is told of the failure of the file's data: had
  // the disk not failed, there would be nothing to show. An overlay's flush
  // is not told of it; there the file's own flush shows it.
  if (layout == testing::FailingDiskLayout::plain) {
    ASSERT_TRUE(other_flush_failed) << "the disk did not fail";
  }
  testing::let_failing_disk_regain_room();

  auto late = FlushScope::hold(std::vector{disk});
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->flush());
  EXPECT_FALSE(written->sync());
  if (layout == testing::FailingDiskLayout::plain) {
    const auto held_flush = held->flush();
    ASSERT_FALSE(held_flush);
    EXPECT_EQ(held_flush.error().path, disk);
  }
}

TEST(FlushScope, OnADiskThatFailsTheHeldHandleReportsWhatAnotherFlushSawFirst) {
  if (const auto disk = testing::failing_disk_folder()) {
    return flush_on_the_failing_disk(*disk, testing::FailingDiskLayout::plain);
  }
  const testing::FailingDiskRun run = testing::run_again_on_failing_disk(testing::FailingDiskLayout::plain);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

TEST(FlushScope, OnAnOverlayOverAFailingDiskTheHandleThatWroteTheFileReportsWhatAnotherFlushSawFirst) {
  if (const auto disk = testing::failing_disk_folder()) {
    return flush_on_the_failing_disk(*disk, testing::FailingDiskLayout::overlay);
  }
  const testing::FailingDiskRun run = testing::run_again_on_failing_disk(testing::FailingDiskLayout::overlay);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

}  // namespace
}  // namespace quorvane::platform
