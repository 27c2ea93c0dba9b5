/*
 * Checks how the launcher hands Java its arguments through one @file: first the quoted text by
 * itself, then the file's permissions and lifetime, and last a real Java 17 run that reports what
 * it received. The file lives as long as the object write_argument_file returns, so the tests that
 * read it or start Java keep that object in scope meanwhile.
 */
#include "minecraft/launch/argument_file.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_game.hpp"
#include "platform/child_process.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using ::testing::ElementsAreArray;

// lstat looks at the entry itself, so a link put in the file's place would show its own mode. The
// mask drops the file type bits and keeps the permission bits.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(ArgumentFile, QuotesEveryArgument) {
  // The empty argument has to stay as a quoted pair or it would vanish from the list, and an
  // unquoted # would start a comment in Java's file format.
  const std::vector<std::string> args{"-Xmx4096M", "", "a b", "C:\\dir\\x", "say \"hi\"", "l1\nl2\r\tf\f", "#x", "'s'"};
  EXPECT_EQ(java_argument_file_text(args),
            "\"-Xmx4096M\"\n\"\"\n\"a b\"\n\"C:\\\\dir\\\\x\"\n\"say \\\"hi\\\"\"\n\"l1\\nl2\\r\\tf\\f\"\n\"#x\"\n"
            "\"'s'\"\n");
}

TEST(ArgumentFile, PrivateFileRemovedWithItsOwner) {
  TempFolder folder;
  const fs::path temp = folder / "data/temp";
  fs::path written;
  {
    auto file = write_argument_file(temp, std::vector<std::string>{"--accessToken", "secret"}, 42);
    ASSERT_TRUE(file) << file.error().message();
    written = (*file)->path();
    EXPECT_EQ(written.parent_path(), temp);
    EXPECT_EQ((*file)->java_argument(), "@" + written.string());
    EXPECT_EQ(mode_of(written), 0600u);
    EXPECT_EQ(mode_of(temp), 0700u);
    EXPECT_EQ(read_bytes(written), "\"--accessToken\"\n\"secret\"\n");
    // A second file of the same name is never written through.
    EXPECT_FALSE(write_argument_file(temp, std::vector<std::string>{"x"}, 42));
  }
  EXPECT_FALSE(fs::exists(written));

  // What a launcher that ended while its game ran left behind goes with the
  // next file; a fresh one (its game may still be reading it) and other files stay.
  const fs::path old_file = temp / "quorvane-game-1-1.args";
  const fs::path fresh_file = temp / "quorvane-game-2-2.args";
  const fs::path other = temp / "vanilla-validation-cache.json";
  for (const fs::path& file : {old_file, fresh_file, other}) quorvane::testing::write_bytes(file, "x");
  fs::last_write_time(old_file, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  // The returned object dies with this statement, so file 43 is already gone again; what counts is
  // the cleaning done during the call.
  ASSERT_TRUE(write_argument_file(temp, std::vector<std::string>{"x"}, 43));
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(fresh_file));
  EXPECT_TRUE(fs::exists(other));
}

// The real Java launcher gives the game every argument back exactly.
TEST(ArgumentFile, JavaReadsEveryArgumentBack) {
  auto home = testing::system_java17_home();
  ASSERT_TRUE(home) << "openjdk-17-jdk-headless is not installed (scripts/setup.sh installs it)";
  TempFolder folder;
  const fs::path jar = folder / "game.jar";
  testing::write_fake_game_jar(jar, testing::kVanillaMainClass);
  testing::set_fake_game_mode(folder.path(), "exit-now");
  const std::vector<std::string> game_args{
      "--clientId", "", "--xuid", "", "two words", "C:\\Users\\x", "quote\"inside", "single'inside",
      "line\nbreak", "tab\there", "#not-a-comment", "@not-a-file", "é ✓"};
  // Java takes what follows the main class as the program's own arguments, so the JVM options have
  // to come before it.
  std::vector<std::string> args{"-Dquorvane.test=a b", "-cp", jar.string(), std::string(testing::kVanillaMainClass)};
  args.insert(args.end(), game_args.begin(), game_args.end());
  auto file = write_argument_file(folder / "temp", args, 1);
  ASSERT_TRUE(file);

  platform::ChildProcessRequest java;
  java.executable = *home / "bin/java";
  java.arguments = {(*file)->java_argument()};
  java.working_folder = folder.path();
  auto ran = platform::run_and_capture(java);
  ASSERT_TRUE(ran);
  // Code 3 is how the fake game ends in exit-now mode, so here it means that Java read the file
  // and ran the main class.
  EXPECT_EQ(ran->status.exit_code, 3) << ran->standard_error.bytes;
  auto report = testing::wait_for_fake_game_report(folder.path());
  ASSERT_TRUE(report);
  EXPECT_THAT(report->args, ElementsAreArray(game_args));
  EXPECT_THAT(report->jvm_args, ::testing::Contains("-Dquorvane.test=a b"));
}

}  // namespace
}  // namespace quorvane::launch
