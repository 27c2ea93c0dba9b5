#include "platform/durable_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
// device whose backing file lives in a tmpfs far smaller than it. Needs root;
// everything is mounted in a private mount namespace of a child process, so
// nothing stays mounted whatever happens to it.
constexpr int kNoFailingDisk = 77;

int flush_on_a_failing_disk(const fs::path& scratch) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return kNoFailingDisk;
  }
  const std::string setup = "cd '" + scratch.string() +
                            "' && mkdir back disk && mount -t tmpfs -o size=16M none back && "
                            "truncate -s 256M back/disk.img && "
                            "mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1 back/disk.img && "
                            "mount -o loop back/disk.img disk";
  if (std::system((setup + " >/dev/null 2>&1").c_str()) != 0) return kNoFailingDisk;
  const fs::path disk = scratch / "disk";
  std::ofstream seen(scratch / "seen.txt");
  {
    auto held = FlushScope::hold(std::vector{disk});
    if (!held) return 1;
    {
      std::ofstream data(disk / "data.bin", std::ios::binary);
      const std::string block(1 << 20, 'x');
      for (int i = 0; i < 48; ++i) data << block;
    }
    // Another process's flush sees the failure first.
    const int other = ::open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    seen << "other=" << (::syncfs(other) == 0 ? "ok" : std::strerror(errno)) << "\n";
    ::close(other);
    auto late = FlushScope::hold(std::vector{disk});
    if (!late) return 1;
    const auto late_flush = late->flush();
    seen << "late=" << (late_flush ? "ok" : late_flush.error().error.message()) << "\n";
    const auto held_flush = held->flush();
    seen << "held=" << (held_flush ? "ok" : held_flush.error().error.message()) << "\n";
  }
  seen.close();
  (void)std::system(("umount '" + disk.string() + "' >/dev/null 2>&1").c_str());
  return 0;
}

TEST(FlushScope, OnADiskThatFailsTheHeldHandleReportsWhatAnotherFlushSawFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  TempFolder scratch{"qv-disk"};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(flush_on_a_failing_disk(scratch.path()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoFailingDisk) GTEST_SKIP() << "no loop device or mount namespace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string seen = read_bytes(scratch / "seen.txt");
  if (seen.find("other=ok") != std::string::npos) GTEST_SKIP() << "the disk did not fail here:\n" << seen;
  EXPECT_EQ(seen.find("held=ok"), std::string::npos) << seen;
}

}  // namespace
}  // namespace quorvane::platform
