/*
 * Checks how the output of `java -version` is read and when a runtime is accepted, with shell
 * scripts playing java. The first tests call the text functions directly: join the two outputs,
 * find the quoted version, take its major number. The later ones go through
 * `validate_java_runtime`, which starts the script, applies those steps to its output and wants
 * major version 17. They also cover the time limit, the output cap, the environment given to the
 * child and paths that cannot be run.
 */
#include "minecraft/runtime/java_validation.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime_test_support.hpp"

namespace quorvane::runtime {
namespace {

using namespace std::chrono_literals;
using minecraft::MinecraftErrorCode;
using testing::java_version_script;
using testing::TempFolder;
using testing::write_fake_java;
using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace fs = std::filesystem;

constexpr const platform::HostPlatform& kLinux = platform::kLinuxPlatform;

// The rule is the first line that has both the word "version", in upper or lower case, and a pair
// of quotes. The text between the quotes is trimmed.
TEST(JavaVersionText, ParsesTheFirstLineWithTheWordAndAPairOfQuotes) {
  struct Case {
    std::string_view output;
    std::optional<std::string> version;
  };
  // In the third case "Version: unknown" has the word but no quotes, so the next line is used. In
  // the fourth the options line comes first and wins with 1.8 over the real 17.0.2, which is why
  // OptionVariablesNeverReachTheRuntime matters.
  const Case cases[] = {
      {"openjdk version \"17.0.12\" 2024-07-16\nOpenJDK Runtime", "17.0.12"},
      {"java version \"  17.0.1 \"", "17.0.1"},
      {"Version: unknown\r\nopenjdk version \"17\"\r\n", "17"},
      {"Picked up options -Dx.version=\"1.8\"\nopenjdk version \"17.0.2\"", "1.8"},
      {"VERSION \"17.0.3\"", "17.0.3"},
      {"openjdk version 17.0.1", std::nullopt},
      {"openjdk \"17.0.1\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_java_version_text(c.output), c.version) << c.output;
}

TEST(JavaVersionText, MajorVersionOfOldAndNewNumbering) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> major;
  };
  // A leading `1.` is skipped, so 1.8.0_401 gives 8, but a lone 1 gives nothing. The part that is
  // read must be all digits, apart from one leading plus sign, so 17-ea, -17 and a leading space
  // are refused. 4294967295 is the largest 32-bit value and passes, while one more overflows and
  // gives nothing.
  const Case cases[] = {
      {"17.0.12", 17},     {"17", 17},          {"+17.0.1", 17},        {"1.17.0", 17},   {"1.8.0_401", 8},
      {"17-ea", std::nullopt}, {"", std::nullopt}, {"1", std::nullopt},   {"+", std::nullopt},
      {"4294967296", std::nullopt}, {"4294967295", 4294967295u}, {"-17", std::nullopt}, {" 17", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(java_major_version(c.text), c.major) << c.text;
}

// Standard error goes first because java prints its version there, and the first matching line
// wins. The line feed between the parts appears only when both have text left after trimming.
TEST(JavaVersionText, OutputJoinsTrimmedStandardErrorFirst) {
  EXPECT_EQ(java_version_output(" out \n", "\t err\n"), "err\nout");
  EXPECT_EQ(java_version_output("", " \n"), "");
  EXPECT_EQ(java_version_output("only out\n", ""), "only out");
  // Unicode white space is trimmed too (a no-break space, a line separator).
  EXPECT_EQ(java_version_output("\xC2\xA0out\xE2\x80\xA8", ""), "out");
}

// One script and the outcome it must have. `version` decides which half is used: set means
// success, empty means the message and details are compared. Fields left out at the end of an
// initialiser keep their empty defaults.
struct RunCase {
  std::string name;
  std::string script;
  // Success: the version and the version output.
  std::optional<std::string> version;
  // When left empty the output is not compared, as in "old_numbering_17".
  std::optional<std::string> version_output;
  // Failure: message and details.
  std::string message;
  std::string details;
};

class FakeJavaRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(FakeJavaRuns, AnswerAsExpected) {
  const RunCase& c = GetParam();
  TempFolder scratch;
  const fs::path java = scratch / "bin" / "java";
  write_fake_java(java, c.script);
  auto result = validate_java_runtime(java, kLinux);
  if (c.version) {
    ASSERT_TRUE(result) << result.error().message << " / " << result.error().details.value_or("");
    EXPECT_EQ(result->version, *c.version);
    if (c.version_output) {
      EXPECT_EQ(result->versionOutput, *c.version_output);
    }
    // The checks below are for refused runs only.
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, MinecraftErrorCode::javaRuntimeValidationFailed);
  EXPECT_EQ(result.error().message, c.message);
  EXPECT_EQ(result.error().details, c.details);
  EXPECT_EQ(result.error().path, java);
  // A run that ended keeps both outputs whole (untrimmed), even empty ones.
  EXPECT_TRUE(result.error().stdoutText.has_value());
  EXPECT_TRUE(result.error().stderrText.has_value());
}

// The four refusals, which also show an order: a bad exit status is reported even when a good
// version was printed. After that come no version found, a version that cannot be read and a
// version that is not 17.
const std::string kIncompatible = "Le runtime Java local est incompatible avec Minecraft 1.20.1 / Forge.";
const std::string kInvalid = "La version du runtime Java local est invalide.";
const std::string kNotFound = "La version du runtime Java local est introuvable.";
const std::string kNotValidated = "Le runtime Java local n'a pas pu etre valide.";

// In "stderr_wins" standard output says 1.8.0_401 and standard error says 17.0.4. The joined text
// puts standard error first, so 17.0.4 is found and the run passes. "empty_quotes" finds a version
// that is empty, which is a different error from finding none. "exit_2" and "killed" print a good
// version and are still refused. The names become part of the test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, FakeJavaRuns,
    ::testing::Values(
        RunCase{"java17", java_version_script("17.0.13"), "17.0.13",
                "openjdk version \"17.0.13\" 2024-10-15\nOpenJDK Runtime Environment Temurin (build 17.0.13)"},
        RunCase{"stdout_only", "echo 'openjdk version \"17.0.2\"'", "17.0.2", "openjdk version \"17.0.2\""},
        RunCase{"stderr_wins", "echo 'java version \"1.8.0_401\"'\necho 'java version \"17.0.4\"' >&2", "17.0.4",
                "java version \"17.0.4\"\njava version \"1.8.0_401\""},
        RunCase{"old_numbering_17", "echo 'java version \"1.17.0\"' >&2", "1.17.0"},
        RunCase{"java8", "echo 'java version \"1.8.0_401\"' >&2", std::nullopt, std::nullopt, kIncompatible,
                "Java 17 requis, mais la version detectee est '1.8.0_401'."},
        RunCase{"early_access", "echo 'openjdk version \"17-ea\"' >&2", std::nullopt, std::nullopt, kInvalid,
                "La version detectee '17-ea' n'a pas pu etre interpretee."},
        RunCase{"empty_quotes", "echo 'openjdk version \"\"' >&2", std::nullopt, std::nullopt, kInvalid,
                "La version detectee '' n'a pas pu etre interpretee."},
        RunCase{"exit_2", java_version_script("17.0.13") + "\nexit 2", std::nullopt, std::nullopt, kNotValidated,
                "Code de sortie: 2"},
        RunCase{"garbage", "echo 'zzz garbage ###'", std::nullopt, std::nullopt, kNotFound,
                "Impossible d'extraire la version depuis la sortie de 'java -version'."},
        RunCase{"silent", "true", std::nullopt, std::nullopt, kNotFound,
                "Impossible d'extraire la version depuis la sortie de 'java -version'."},
        RunCase{"killed", "echo 'openjdk version \"17.0.13\"' >&2\nkill -9 $$", std::nullopt, std::nullopt,
                kNotValidated, "Processus arrete par le signal 9."}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(JavaValidation, OptionVariablesNeverReachTheRuntime) {
  TempFolder scratch;
  const fs::path java = scratch / "java";
  // A real Java prints "Picked up ..." with the value first; this one says
  // which variables it was given.
  write_fake_java(java,
                  "for v in \"$JAVA_TOOL_OPTIONS\" \"$_JAVA_OPTIONS\" \"$JDK_JAVA_OPTIONS\"; do\n"
                  "  [ -n \"$v\" ] && echo \"Picked up $v\" >&2\n"
                  "done\n" +
                      java_version_script("17.0.13"));
  // Sets the variables in the test's own process, from which a child would inherit them. If one
  // got through, the script would print its quoted value before the real version line, and 1.8, 11
  // or 21 would be read instead of 17.0.13.
  testing::ScopedEnv env;
  env.set("JAVA_TOOL_OPTIONS", "-Dx.version=\"1.8\"");
  env.set("_JAVA_OPTIONS", "-Dy.version=\"11\"");
  env.set("JDK_JAVA_OPTIONS", "-Dz.version=\"21\"");
  auto result = validate_java_runtime(java, kLinux);
  ASSERT_TRUE(result) << result.error().details.value_or("");
  EXPECT_EQ(result->version, "17.0.13");
  EXPECT_THAT(result->versionOutput, ::testing::Not(HasSubstr("Picked up")));
}

TEST(JavaValidation, AHangingRuntimeIsKilledAtTheLimit) {
  TempFolder scratch;
  const fs::path java = scratch / "java";
  // A good version line comes before the hang, so the refusal rests on the run not ending. The
  // background `sleep` shares the script's outputs and would keep them open if only the shell were
  // killed.
  write_fake_java(java, "echo 'openjdk version \"17.0.13\"' >&2\nsleep 60 &\nwait");
  auto result = validate_java_runtime(java, kLinux, JavaCheckOptions{1s});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Impossible d'executer le runtime Java local.");
  EXPECT_EQ(result.error().details, "Le runtime Java local ne repond pas apres 1 secondes.");
  // A run that was cut off carries no output, unlike the runs in FakeJavaRuns, which ended by
  // themselves.
  EXPECT_FALSE(result.error().stdoutText.has_value());
}

TEST(JavaValidation, EndlessOutputIsCappedAndEndsAtTheLimit) {
  TempFolder scratch;
  const fs::path java = scratch / "java";
  // `exec` puts `yes` in place of the shell, so the process that was started is itself the one
  // that floods standard output. Reading must go on without storing it all until the limit ends
  // the run.
  write_fake_java(java, "echo 'openjdk version \"17.0.13\"' >&2\nexec yes 'flood line'");
  auto endless = validate_java_runtime(java, kLinux, JavaCheckOptions{1s});
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().details, "Le runtime Java local ne repond pas apres 1 secondes.");

  // A long but finite output: the version line is read from the kept head,
  // and a failure carries at most the kept bytes of each stream.
  write_fake_java(java, "echo 'openjdk version \"1.8.0_401\"' >&2\nhead -c 1000000 /dev/zero | tr '\\0' x >&2");
  auto long_output = validate_java_runtime(java, kLinux);
  ASSERT_FALSE(long_output);
  EXPECT_EQ(long_output.error().message, kIncompatible);
  // The script sends a million bytes after the version line, and the error keeps exactly the cap.
  // The version was still found because the beginning is kept and not the end.
  EXPECT_THAT(*long_output.error().stderrText, SizeIs(kJavaOutputKeptBytes));
}

TEST(JavaValidation, MissingFolderOrUnrunnablePaths) {
  TempFolder scratch;
  fs::create_directories(scratch / "folder");
  // A folder exists but is no binary, so it gets the same answer as a missing path.
  for (const fs::path& path : {scratch / "missing", scratch / "folder"}) {
    auto result = validate_java_runtime(path, kLinux);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Le runtime Java local est introuvable.");
    EXPECT_EQ(result.error().details, "Le binaire java n'existe pas a cet emplacement.");
    EXPECT_FALSE(result.error().stdoutText.has_value());
  }
  // The Windows profile names its own executable.
  auto windows = validate_java_runtime(scratch / "missing", platform::kWindowsPlatform);
  // Nothing is started for this check, since the path does not exist, so it works on Linux too.
  EXPECT_EQ(windows.error().details, "Le binaire java.exe n'existe pas a cet emplacement.");

  const fs::path not_executable = scratch / "plain";
  testing::write_bytes(not_executable, "#!/bin/sh\necho hi\n");
  // Without an execute bit the file passes the existence check and fails only when it is started.
  // That gives the "cannot execute" message with the system's own error text.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  auto refused = validate_java_runtime(not_executable, kLinux);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Impossible d'executer le runtime Java local.");
  EXPECT_EQ(refused.error().details, "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quorvane::runtime
