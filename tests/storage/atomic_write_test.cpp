/*
 * Checks on real files, each test in its own temporary folder, how a file is replaced as a whole:
 * the new bytes go to a hidden sibling, which is then renamed over the target. The tests follow
 * the content, the file modes and the failures of that write, then the names of the siblings and
 * the sweep of those left behind. These parts depend on each other: the sweep knows a sibling by
 * the name that the naming function builds, and each write runs the sweep for its own target. A
 * change to the name format therefore has to reach both of them and the names spelled out here.
 */
#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <regex>

#include "storage/io_error.hpp"
#include "test_support.hpp"

namespace quorvane::storage {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
namespace fs = std::filesystem;

TEST(WriteFileAtomically, CreatesTheFolderChainAndLeavesOnlyTheTarget) {
  TempFolder tmp;
  // Neither "a" nor "b" exists yet, so the write has to create both.
  const fs::path target = tmp / "a" / "b" / "config.json";
  ASSERT_TRUE(write_file_atomically(target, "{\n  \"x\": 1\n}"));
  EXPECT_EQ(testing::read_bytes(target), "{\n  \"x\": 1\n}");
  EXPECT_EQ(testing::names_in(target.parent_path()), std::set<std::string>{"config.json"});

  // A second write replaces the content whole; zero bytes give an empty file.
  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(testing::names_in(target.parent_path()), std::set<std::string>{"config.json"});
}

TEST(WriteFileAtomically, BinaryBytesAreStoredExactly) {
  TempFolder tmp;
  // The length is given because the bytes contain a zero, at which a string built from the literal
  // alone would stop.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  ASSERT_TRUE(write_file_atomically(tmp / "skin.png", bytes));
  EXPECT_EQ(testing::read_bytes(tmp / "skin.png"), bytes);
}

TEST(WriteFileAtomically, RenameOntoAFolderFailsAndLeavesNoSibling) {
  TempFolder tmp;
  const fs::path target = tmp / "config.json";
  // A file cannot be renamed onto a folder, so the write fails at its last step, when the sibling
  // already exists. That is why the names in the folder are checked afterwards.
  fs::create_directory(target);
  fs::create_directory(target / "keep");

  auto written = write_file_atomically(target, "data");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::error_code(EISDIR, std::system_category()));
  EXPECT_EQ(io_error_text(written.error()), "Is a directory (os error 21)");
  EXPECT_EQ(testing::names_in(tmp.path()), std::set<std::string>{"config.json"});
  EXPECT_TRUE(fs::is_directory(target / "keep"));
}

TEST(WriteFileAtomically, AFileWhereTheFolderMustBeFails) {
  TempFolder tmp;
  testing::write_bytes(tmp / "instances", "not a folder");

  // A plain file stands two levels above the target, where a folder is needed, and creating "main"
  // under it gives ENOTDIR. Further down the file is the target's direct parent, and the error is
  // EEXIST instead.
  auto written = write_file_atomically(tmp / "instances" / "main" / "instance.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(io_error_text(written.error()), "Not a directory (os error 20)");
  EXPECT_EQ(testing::read_bytes(tmp / "instances"), "not a folder");

  // The file itself in the place of the target's folder.
  written = write_file_atomically(tmp / "instances" / "x.json", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().value(), EEXIST);
}

TEST(WriteFileAtomically, PrivateFilesAndTheirFolderAreOwnerOnly) {
  TempFolder tmp;
  const fs::path target = tmp / "root" / "auth_session.json";
  ASSERT_TRUE(write_file_atomically(target, "{}", kPrivateFile));
  EXPECT_EQ(testing::mode_of(target), 0600u);
  // The folder was created by this write, and it gets the owner-only mode along with the file.
  EXPECT_EQ(testing::mode_of(target.parent_path()), 0700u);

  // Replacing an existing wider file leaves the private mode.
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(write_file_atomically(target, "{\"a\":1}", kPrivateFile));
  EXPECT_EQ(testing::mode_of(target), 0600u);
  EXPECT_EQ(testing::read_bytes(target), "{\"a\":1}");
}

// Always gives the same time, so a test can work out the sibling's name before the write takes it.
std::chrono::system_clock::time_point fixed_clock() {
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(1700000000);
}

TEST(WriteFileAtomically, ASiblingOfTheSameNameFailsTheWriteAndIsNotTouched) {
  TempFolder tmp;
  const fs::path target = tmp / "config.json";
  AtomicWriteOptions options;
  options.clock = &fixed_clock;
  // Another writer holding the very name this write would take.
  const fs::path theirs = temp_sibling_path(target, kTempKind, fixed_clock());
  testing::write_bytes(theirs, "in progress");

  auto written = write_file_atomically(target, "mine", options);
  ASSERT_FALSE(written);
  // The sibling is created only if the name is free. The write does not reuse the other file and
  // does not try a second name.
  EXPECT_EQ(written.error().value(), EEXIST);
  EXPECT_EQ(testing::read_bytes(theirs), "in progress");
  EXPECT_FALSE(fs::exists(target));

  fs::remove(theirs);
  ASSERT_TRUE(write_file_atomically(target, "mine", options));
  EXPECT_EQ(testing::names_in(tmp.path()), std::set<std::string>{"config.json"});
}

TEST(TempSiblingPath, NamesTheSiblingBesideTheTarget) {
  const std::string pid = std::to_string(::getpid());
  const fs::path target = "/data/Launcher Quorvane/config.json";

  const fs::path tmp = temp_sibling_path(target, kTempKind);
  EXPECT_EQ(tmp.parent_path(), target.parent_path());
  // With no time given, the current one is used, so only the form can be checked: a dot, the
  // target's name, the kind, the process id and a count that does not start with 0.
  EXPECT_TRUE(std::regex_match(tmp.filename().string(), std::regex("\\.config\\.json\\.tmp-" + pid + "-[1-9][0-9]*")))
      << tmp;

  // The time is written as nanoseconds since 1970, so this one appears in the name as
  // 1234567890123.
  const auto at = std::chrono::system_clock::time_point{} + 1234567890123ns;
  EXPECT_EQ(temp_sibling_path(target, kPartKind, at).filename(), ".config.json.part-" + pid + "-1234567890123");
  // Before 1970 the count is 0.
  const auto before = std::chrono::system_clock::time_point{} - 5s;
  EXPECT_EQ(temp_sibling_path(target, kTempKind, before).filename(), ".config.json.tmp-" + pid + "-0");
  // No usable file name: "file".
  EXPECT_EQ(temp_sibling_path("/data/\xff\xfe.json", kTempKind, at).filename(),
            ".file.tmp-" + pid + "-1234567890123");
  // A path ending in a slash has an empty file name; the sibling then goes into that folder
  // itself.
  EXPECT_EQ(temp_sibling_path("/data/", kPartKind, at), fs::path("/data/.file.part-" + pid + "-1234567890123"));
}

TEST(RemoveStaleTempFiles, RemovesOnlyOldFilesOfThisTarget) {
  TempFolder tmp;
  const fs::path target = tmp / "config.json";
  struct Entry {
    const char* name;
    std::chrono::hours age;
    bool folder;
    bool removed;
  };
  // The file that has to stay for being 23 hours old names process 1, which runs as long as the
  // system does. Otherwise it could be removed as the leftover of an ended writer, whatever its
  // age.
  const Entry entries[] = {
      {".config.json.tmp-1-2", 25h, false, true},
      {".config.json.part-7-8", 25h, false, true},
      {".config.json.tmp-1-3", 23h, false, false},
      {".config.json.tmp-1-4", 25h, true, false},  // a folder of that name stays
      {".config.json.bak", 25h, false, false},
      {".other.json.tmp-1-2", 25h, false, false},
      {".Config.json.tmp-1-2", 25h, false, false},  // case matters
      {"config.json", 25h, false, false},
  };
  for (const Entry& e : entries) {
    if (e.folder) {
      fs::create_directory(tmp / e.name);
    } else {
      testing::write_bytes(tmp / e.name, "x");
    }
    // The age is set last, because writing the file would set its time to now again.
    testing::set_age(tmp / e.name, e.age);
  }
  // Exactly one day old counts as stale.
  testing::write_bytes(tmp / ".config.json.tmp-9-9", "x");
  testing::set_age(tmp / ".config.json.tmp-9-9", kStaleTempFileAge);

  remove_stale_temp_files(target, kStaleTempFileAge);

  for (const Entry& e : entries) EXPECT_EQ(fs::exists(tmp / e.name), !e.removed) << e.name;
  EXPECT_FALSE(fs::exists(tmp / ".config.json.tmp-9-9"));
}

TEST(RemoveStaleTempFiles, TheWriterSweepsAndLinksAreRemovedNotFollowed) {
  TempFolder tmp;
  const fs::path target = tmp / "data" / "config.json";
  fs::create_directory(tmp / "data");
  testing::write_bytes(tmp / "outside.dat", "keep me");
  testing::set_age(tmp / "outside.dat", 48h);
  // The link has a sibling's name but points out of the folder. Removing it must take away the
  // link and leave the file behind it with its content.
  fs::create_symlink(tmp / "outside.dat", tmp / "data" / ".config.json.tmp-5-5");
  testing::write_bytes(tmp / "data" / ".config.json.tmp-1-2", "old");
  testing::set_age(tmp / "data" / ".config.json.tmp-1-2", 25h);
  testing::write_bytes(tmp / "data" / ".config.json.tmp-1-3", "recent");
  testing::set_age(tmp / "data" / ".config.json.tmp-1-3", 23h);

  // No sweep is called here; the write does it for its own target.
  ASSERT_TRUE(write_file_atomically(target, "{}"));

  EXPECT_EQ(testing::names_in(tmp / "data"), (std::set<std::string>{"config.json", ".config.json.tmp-1-3"}));
  EXPECT_EQ(testing::read_bytes(tmp / "outside.dat"), "keep me");
}

// A launcher killed between creating its sibling and renaming it leaves the
// sibling behind; the next write of that target removes it at once, while
// those of live writers (this process included) wait for the day.
TEST(RemoveStaleTempFiles, SiblingsOfEndedWritersGoAtOnce) {
  TempFolder tmp;
  const std::string own = std::to_string(::getpid());
  // Linux process ids stay far below 2147483646, so no running process can have this one and its
  // writer counts as ended.
  const std::string ended = ".config.json.tmp-2147483646-1";
  const std::string ended_part = ".config.json.part-2147483646-2";
  const std::string live = ".config.json.tmp-1-3";
  const std::string mine = ".config.json.tmp-" + own + "-4";
  // "x" is not a process id, so there is no writer to look for. As the file is also new, it stays.
  const std::string not_a_writer = ".config.json.tmp-x-5";
  // All five files are new, so age plays no part and the writer's process alone decides.
  for (const auto& name : {ended, ended_part, live, mine, not_a_writer}) testing::write_bytes(tmp / name, "x");

  ASSERT_TRUE(write_file_atomically(tmp / "config.json", "{}"));

  EXPECT_EQ(testing::names_in(tmp.path()), (std::set<std::string>{"config.json", live, mine, not_a_writer}));
}

TEST(RemoveStaleTempFiles, FutureTimesAndUnusableNamesAreLeftAlone) {
  TempFolder tmp;
  testing::write_bytes(tmp / ".config.json.tmp-1-2", "x");
  // A negative age puts the file's time two days in the future, as after a clock that was set
  // back. Such a file does not count as old.
  testing::set_age(tmp / ".config.json.tmp-1-2", -48h);
  // Not valid UTF-8. Siblings of such a target are named after "file", so a file that carries the
  // raw name is not taken for one of them.
  const std::string bad_name = "\xff.json";
  testing::write_bytes(tmp / ("." + bad_name + ".tmp-1-2"), "x");
  testing::set_age(tmp / ("." + bad_name + ".tmp-1-2"), 48h);

  remove_stale_temp_files(tmp / "config.json", kStaleTempFileAge);
  remove_stale_temp_files(tmp / bad_name, kStaleTempFileAge);
  // The folder does not exist; the sweep has to return quietly, as a write may come before its
  // folder.
  remove_stale_temp_files(tmp / "missing-folder" / "config.json", kStaleTempFileAge);

  EXPECT_TRUE(fs::exists(tmp / ".config.json.tmp-1-2"));
  EXPECT_TRUE(fs::exists(tmp / ("." + bad_name + ".tmp-1-2")));
}

// Sets or clears the immutable flag of a file; false when the file system or
// the process cannot.
bool set_immutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first and one bit is changed in them, because the second call
  // replaces the whole set.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

TEST(RemoveStaleTempFiles, AFileThatCannotBeDeletedIsLoggedAndLeft) {
  TempFolder tmp;
  const fs::path stuck = tmp / ".config.json.tmp-1-2";
  testing::write_bytes(stuck, "x");
  testing::set_age(stuck, 25h);
  // Even the superuser cannot delete an immutable file.
  if (!set_immutable(stuck, true)) GTEST_SKIP() << "immutable files are not available here";
  // Declared after the temporary folder and therefore destroyed before it: the flag is cleared
  // first, and the folder can then be deleted. This also happens when the test ends early.
  struct Release {
    fs::path file;
    ~Release() { set_immutable(file, false); }
  } release{stuck};

  ::testing::internal::CaptureStderr();
  remove_stale_temp_files(tmp / "config.json", kStaleTempFileAge);
  const std::string log = ::testing::internal::GetCapturedStderr();

  // Compares everything written to stderr, so the failure has to be logged exactly once.
  EXPECT_EQ(log, "[file-io] Unable to remove stale temporary file '" + stuck.string() +
                     "': Operation not permitted (os error 1)\n");
  EXPECT_TRUE(fs::exists(stuck));
}

TEST(ReplaceFileAtomically, MovesOverTheTargetOrLeavesBothAsTheyWere) {
  TempFolder tmp;
  testing::write_bytes(tmp / "new", "new");
  testing::write_bytes(tmp / "target", "old");
  ASSERT_TRUE(replace_file_atomically(tmp / "new", tmp / "target"));
  EXPECT_EQ(testing::read_bytes(tmp / "target"), "new");
  EXPECT_FALSE(fs::exists(tmp / "new"));

  // The source is missing, so the rename fails as a whole and the target keeps the content from
  // the move before.
  auto missing = replace_file_atomically(tmp / "gone", tmp / "target");
  ASSERT_FALSE(missing);
  EXPECT_EQ(io_error_text(missing.error()), "No such file or directory (os error 2)");
  EXPECT_EQ(testing::read_bytes(tmp / "target"), "new");
}

}  // namespace
}  // namespace quorvane::storage
