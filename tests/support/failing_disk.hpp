#pragma once
// A disk that takes writes and fails to write them back, for the tests of the
// flushes that must report it. It is an ext4 on a loop device whose backing
// file lives in a small tmpfs: once the test fills that tmpfs to the brim,
// what is written stays in memory and fails to reach the disk until the disk
// regains room. The ext4
// has no journal, so a failed write-back is reported and nothing else changes
// (a journal that fails to commit would turn the whole disk read-only). The
// data folder is the ext4 itself, or an overlay whose upper and work folders
// are on it, or a plain ext4 of its own that never fails, below which the test
// mounts such overlays where it wants them (FailingOverlay): folders below
// the data folder that are other mounts.
//
// It needs root, a mount namespace and a loop device. A shell makes it in a
// mount namespace of its own and runs the calling test again inside it, with
// TMPDIR in the data folder; when the shell ends, whatever happened, the
// namespace goes, and its mounts and the loop device with it. This process
// only spawns children, never forks.
//
//   TEST(Suite, Name) {
//     if (const auto folder = failing_disk_folder()) {
//       ... the scenario in `folder` (fill_failing_disk() where the disk must
//       start failing), asserting what it must show ...
//       return;
//     }
//     const FailingDiskRun run = run_again_on_failing_disk(FailingDiskLayout::overlay);
//     if (!run.made) GTEST_SKIP() << run.output;
//     EXPECT_TRUE(run.passed) << run.output;
//   }

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "support/scratch.hpp"

namespace quorvane::testing {

enum class FailingDiskLayout { plain, overlay, overlaysBelowPlainDisk };

struct FailingDiskRun {
  bool made = false;    // false without root, a mount namespace or a loop device: then skip
  bool passed = false;  // the test run again inside passed
  std::string output;   // what it printed, or why the disk could not be made
};

inline constexpr const char* kFailingDiskVariable = "QUORVANE_TEST_FAILING_DISK";
inline constexpr std::chrono::seconds kFailingDiskTimeLimit{180};

// $1 the scratch folder, $2 this test program, $3 the filter that picks the
// test, $4 the variable that tells it where the data folder is, $5 the layout.
// The disk is 256 MB; its backing tmpfs holds 16 MB. Every mount below $1 is
// undone at the end, the deepest first, whatever happened (a loop device
// goes with its mount).
inline constexpr const char* kFailingDiskScript = R"(cd "$1" && mkdir back disk lower overlay plain || exit 1
unmount_all() {
  awk -v below="$1/" 'index($2, below) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r at; do umount "$at" 2>/dev/null; done
}
trap 'unmount_all "$1"' EXIT
mount -t tmpfs -o size=16M none back && truncate -s 256M back/disk.img &&
  mkfs.ext4 -q -F -O ^has_journal -E lazy_itable_init=1 back/disk.img >/dev/null 2>&1 &&
  mount -o loop back/disk.img disk || exit 0
data="$1/disk"
if [ "$5" = overlay ]; then
  mkdir disk/upper disk/work &&
    mount -t overlay overlay -o "lowerdir=$1/lower,upperdir=$1/disk/upper,workdir=$1/disk/work" overlay || exit 0
  data="$1/overlay"
fi
if [ "$5" = overlaysBelowPlainDisk ]; then
  truncate -s 256M plain.img && mkfs.ext4 -q -F plain.img >/dev/null 2>&1 && mount -o loop plain.img plain || exit 0
  data="$1/plain"
fi
touch made
env "$4=$data" TMPDIR="$data" "$2" --gtest_filter="$3"
)";

// Inside the namespace: the data folder on the failing disk; none outside.
inline std::optional<std::filesystem::path> failing_disk_folder() {
  const char* folder = std::getenv(kFailingDiskVariable);
  if (folder == nullptr) return std::nullopt;
  return std::filesystem::path(folder);
}

// Inside: the disk stops taking data, its backing tmpfs filled to the brim.
inline void fill_failing_disk() {
  auto filler = platform::File::create_or_truncate(failing_disk_folder().value().parent_path() / "back/filler",
                                                   std::filesystem::perms::owner_all);
  ASSERT_TRUE(filler);
  const std::string block(1 << 16, '\0');
  while (filler->write_all(block)) {
  }
}

// Inside: another process flushes the file system of `folder`, as a second
// launcher or a backup tool would; whether that flush was told of a failure.
inline bool another_process_flush_fails(const std::filesystem::path& folder) {
  const auto done = platform::run_and_capture(platform::ChildProcessRequest{"/bin/sync", {"-f", folder.string()}});
  return done && !done->status.success();
}

// Inside: the disk regains room, so that what is written back from now on
// reaches it.
inline void let_failing_disk_regain_room() {
  std::error_code ignored;
  std::filesystem::remove(failing_disk_folder().value().parent_path() / "back/filler", ignored);
}

// Inside, with the layout overlaysBelowPlainDisk: an overlay mounted on the
// folder `at` (which exists) while the object lives, its upper and work
// folders on the failing disk.
class FailingOverlay {
 public:
  explicit FailingOverlay(std::filesystem::path at) : at_(std::move(at)) {
    const std::filesystem::path scratch = failing_disk_folder().value().parent_path();
    const auto done = platform::run_and_capture(platform::ChildProcessRequest{
        "/bin/sh",
        {"-c",
         "u=$(mktemp -d \"$0/disk/upper.XXXXXX\") && w=$(mktemp -d \"$0/disk/work.XXXXXX\") && "
         "mount -t overlay overlay -o \"lowerdir=$0/lower,upperdir=$u,workdir=$w\" \"$1\" 2>&1",
         scratch.string(), at_.string()}});
    mounted_ = done && done->status.success();
    if (done) output_ = done->standard_output.bytes + done->standard_error.bytes;
  }
  FailingOverlay(const FailingOverlay&) = delete;
  FailingOverlay& operator=(const FailingOverlay&) = delete;
  ~FailingOverlay() {
    if (mounted_) (void)platform::run_and_capture(platform::ChildProcessRequest{"/bin/umount", {at_.string()}});
  }

  bool mounted() const { return mounted_; }
  const std::string& output() const { return output_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string output_;
};

// Outside: runs the calling test again inside the namespace, on a disk of
// that layout.
inline FailingDiskRun run_again_on_failing_disk(FailingDiskLayout layout) {
  if (::geteuid() != 0) return {false, false, "a loop device needs root"};
  TempFolder scratch{"qv-disk"};
  write_bytes(scratch / "failing_disk.sh", kFailingDiskScript);
  const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
  platform::ChildProcessRequest request{
      "/bin/sh",
      {"-c", "exec unshare -m sh \"$0\" \"$@\"", (scratch / "failing_disk.sh").string(), scratch.path().string(),
       std::filesystem::read_symlink("/proc/self/exe").string(),
       std::string(self->test_suite_name()) + "." + self->name(), kFailingDiskVariable,
       layout == FailingDiskLayout::overlay                  ? "overlay"
       : layout == FailingDiskLayout::overlaysBelowPlainDisk ? "overlaysBelowPlainDisk"
                                                             : "plain"}};
  request.grouping = platform::ProcessGrouping::ownGroup;
  platform::CaptureOptions options;
  options.time_limit = kFailingDiskTimeLimit;
  const auto done = platform::run_and_capture(request, options);
  if (!done) return {true, false, done.error().message};
  const std::string output = done->standard_output.bytes + done->standard_error.bytes;
  if (!std::filesystem::exists(scratch / "made")) {
    return {false, false, "no mount namespace or loop device here: " + output};
  }
  return {true, done->status == platform::ExitStatus::exited(0), output};
}

}  // namespace quorvane::testing
