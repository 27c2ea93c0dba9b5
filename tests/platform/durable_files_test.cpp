#include "platform/durable_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

const std::error_code kIoError = std::make_error_code(std::errc::io_error);

std::expected<FlushScope, FlushFailure> hold(std::vector<fs::path> folders) { return FlushScope::hold(folders); }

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

// The same on a disk that really fails to take the data: ext4 on a loop
// device whose backing file lives in a tmpfs far smaller than it. Needs root.
// A shell mounts it in a mount namespace of its own and runs this test again
// inside it for the flushes, so nothing stays mounted whatever happens, and
// this process only spawns children, never forks.
constexpr const char* kFailingDiskVariable = "QUORVANE_TEST_FAILING_DISK";
constexpr std::chrono::seconds kFailingDiskTimeLimit{120};

// $1 the scratch folder, $2 this test program, $3 the filter that picks this
// test, $4 the variable that tells it where the disk is.
constexpr const char* kFailingDiskScript = R"(cd "$1" && mkdir back disk || exit 1
trap 'umount disk back 2>/dev/null' EXIT
mount -t tmpfs -o size=16M none back && truncate -s 256M back/disk.img &&
  mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1 back/disk.img >/dev/null 2>&1 &&
  mount -o loop back/disk.img disk || exit 0
touch mounted
env "$4=$1/disk" "$2" --gtest_filter="$3"
)";

// Inside the namespace: writes more than the disk can take, lets another
// flush see the failure first, then flushes through a handle opened late and
// through one held from before the writes. What each saw goes to seen.txt
// beside the disk.
void flush_on_the_failing_disk(const fs::path& disk) {
  std::ofstream seen(disk.parent_path() / "seen.txt");
  auto held = FlushScope::hold(std::vector{disk});
  ASSERT_TRUE(held);
  {
    std::ofstream data(disk / "data.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 48; ++i) data << block;
  }
  const int other = ::open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  seen << "other=" << (::syncfs(other) == 0 ? "ok" : std::strerror(errno)) << "\n";
  ::close(other);
  auto late = FlushScope::hold(std::vector{disk});
  ASSERT_TRUE(late);
  const auto late_flush = late->flush();
  seen << "late=" << (late_flush ? "ok" : late_flush.error().error.message()) << "\n";
  const auto held_flush = held->flush();
  seen << "held=" << (held_flush ? "ok" : held_flush.error().error.message()) << "\n";
}

TEST(FlushScope, OnADiskThatFailsTheHeldHandleReportsWhatAnotherFlushSawFirst) {
  if (const char* disk = std::getenv(kFailingDiskVariable)) {
    flush_on_the_failing_disk(disk);
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  TempFolder scratch{"qv-disk"};
  write_bytes(scratch / "failing_disk.sh", kFailingDiskScript);
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  ChildProcessRequest request{"/bin/sh",
                              {"-c", "exec unshare -m sh \"$0\" \"$@\"", (scratch / "failing_disk.sh").string(),
                               scratch.path().string(), fs::read_symlink("/proc/self/exe").string(),
                               std::string(self->test_suite_name()) + "." + self->name(), kFailingDiskVariable}};
  request.grouping = ProcessGrouping::ownGroup;
  CaptureOptions options;
  options.time_limit = kFailingDiskTimeLimit;
  const auto done = run_and_capture(request, options);
  ASSERT_TRUE(done) << done.error().message;
  if (!fs::exists(scratch / "mounted")) GTEST_SKIP() << "no mount namespace or loop device here";
  ASSERT_EQ(done->status, ExitStatus::exited(0)) << done->standard_output.bytes << done->standard_error.bytes;
  const std::string seen = read_bytes(scratch / "seen.txt");
  if (seen.find("other=ok") != std::string::npos) GTEST_SKIP() << "the disk did not fail here:\n" << seen;
  EXPECT_EQ(seen.find("held=ok"), std::string::npos) << seen;
}

}  // namespace
}  // namespace quorvane::platform
