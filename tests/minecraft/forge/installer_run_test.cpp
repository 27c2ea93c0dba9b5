/*
 * Checks the run of the Forge installer as a child process, from its command line to the error
 * built from its output, and the check of the installed files. The text helpers are tested
 * directly; the fixture then puts a shell script in Java's place, so each test chooses the exit
 * status, the output and the processes left behind. A run makes sure of the launcher profile, logs
 * the command, starts the child in the data root and collects both streams until the installer
 * ends or its time limit passes. Its log goes to stderr, captured around the runs.
 */
#include "minecraft/forge/installer_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "forge_test_support.hpp"
#include "platform/process_info.hpp"

namespace quorvane::forge {
namespace {

using minecraft::MinecraftErrorCode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace forge::testing;

TEST(ForgeInstallerRun, VersionIdAndExpectedFiles) {
  EXPECT_EQ(forge_version_id("1.20.1", "47.4.10"), "1.20.1-forge-47.4.10");
  const storage::LauncherPaths paths = storage::launcher_paths_under("/a");
  const fs::path root = "/a/Launcher Quorvane";
  // ElementsAre fixes the order as well as the paths; the verification test relies on it when it
  // picks files by index.
  EXPECT_THAT(forge_install_file_paths(paths, "1.20.1", "47.4.10"),
              ElementsAre(root / "versions/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json",
                          root / "libraries/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-universal.jar",
                          root / "libraries/net/minecraftforge/fmlloader/1.20.1-47.4.10/fmlloader-1.20.1-47.4.10.jar"));
}

TEST(ForgeInstallerRun, CommandTextQuotesArgumentsWithABlank) {
  // The command stays a list of raw arguments, blanks included. Quotes appear only in the text
  // form, so that text is for reading and not what the process receives.
  const auto command = forge_installer_command("/opt/my java/bin/java", "/t/forge.jar", "/d/Launcher Quorvane");
  EXPECT_THAT(command, ElementsAre("/opt/my java/bin/java", "-jar", "/t/forge.jar", "--installClient",
                                   "/d/Launcher Quorvane"));
  EXPECT_EQ(forge_installer_command_text(command),
            "\"/opt/my java/bin/java\" -jar /t/forge.jar --installClient \"/d/Launcher Quorvane\"");
}

TEST(ForgeInstallerRun, OutputExcerpt) {
  const std::string a750(750, 'a');
  const std::string b750(750, 'b');
  EXPECT_EQ(output_excerpt(""), "<empty>");
  EXPECT_EQ(output_excerpt(" \r\n\t\xE2\x80\xA8 "), "<empty>");  // a line separator is white space too
  EXPECT_EQ(output_excerpt("  done\n"), "done");
  EXPECT_EQ(output_excerpt("\n" + a750 + b750 + "\n"), a750 + b750);  // 1500 characters: whole
  // With 1501 characters, one over the limit, the first and last 750 are kept and the single "c"
  // gives way to the separator. The result has 1519 characters, more than the input: the limit
  // counts the kept text, not the separator.
  EXPECT_EQ(output_excerpt(a750 + "c" + b750), a750 + "\n...[truncated]...\n" + b750);
  // Characters, not bytes: 1501 two-byte characters are cut between characters.
  std::string accents;
  for (int i = 0; i < 1501; ++i) accents += "\xC3\xA9";
  // 1500 bytes are 750 characters here. Of the 1501 given, 750 stay on each side and the middle
  // one is dropped; a cut counted in bytes could split a character in two.
  const std::string half = accents.substr(0, 1500);
  EXPECT_EQ(output_excerpt(accents), half + "\n...[truncated]...\n" + half);
}

TEST(ForgeInstallerRun, DetectsTheCause) {
  struct Case {
    std::string output;
    std::optional<std::string> cause;
  };
  // The cause is the last line that is not blank before the "error during installation" line,
  // trimmed, with that line matched in any case. In the second case the search steps back over the
  // empty line to "cause line". Without such a line the last non-blank line of the output is
  // taken, and with nothing before it there is no cause.
  const Case cases[] = {
      {"Downloading\nBroken library M\nThere was an error during installation\n", "Broken library M"},
      {"step\r\n  cause line  \r\n\r\nTHERE WAS AN ERROR DURING INSTALLATION\r\n", "cause line"},
      {"only line", "only line"},
      {"There was an error during installation", std::nullopt},
      {"\n \n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_forge_installer_error(c.output), c.cause) << c.output;
}

TEST(ForgeInstallerRun, CapturedOutputMarksTheDiscardedMiddle) {
  // The second value is zero, so nothing was discarded and the text comes back without a
  // separator.
  platform::CapturedOutput whole{"all of it", 0, 9};
  EXPECT_EQ(installer_output_text(whole), "all of it");
  // The cut falls inside "é": each side is decoded on its own.
  platform::CapturedOutput cut{"head\xC3\xC3\xA9tail", 1000, 5};
  // The last value, 5, is where the head ends: "head" plus a lone \xC3, which is half a character
  // and becomes U+FFFD. The tail starts with the complete pair \xC3\xA9 and keeps its "é".
  EXPECT_EQ(installer_output_text(cut), "head\xEF\xBF\xBD\n...[truncated]...\n\xC3\xA9tail");
}

class ForgeInstallerProcess : public ::testing::Test {
 protected:
  // Declared first because the two paths below are initialized from it.
  ForgeWorld world_;
  // The same path install_script_java writes to; a test that does not call it runs with no Java
  // there.
  const fs::path java_ = world_.paths().runtime / "java/current/bin/java";
  // No test creates this jar. The scripts never open it, and the run hands its path on without
  // needing the file.
  const fs::path installer_ = world_.app_data() / "forge-installer.jar";

  MinecraftResult<ForgeInstallerRun> run() { return run_forge_installer(java_, installer_, world_.root()); }
};

TEST_F(ForgeInstallerProcess, LauncherProfileWrittenOnlyWhenAbsent) {
  world_.install_script_java("exit 0");
  auto first = run();
  ASSERT_TRUE(first) << first.error().message;
  const fs::path profile = world_.root() / "launcher_profiles.json";
  EXPECT_EQ(read_bytes(profile), "{\n  \"version\": 3\n}\n");
  EXPECT_EQ(read_bytes(profile).size(), 19u);

  // This content has no "version" entry, so the second run shows that an existing profile is kept
  // byte for byte, not merged or completed.
  write_bytes(profile, "{\"profiles\": {\"mine\": {}}}");
  ASSERT_TRUE(run());
  EXPECT_EQ(read_bytes(profile), "{\"profiles\": {\"mine\": {}}}");
}

TEST_F(ForgeInstallerProcess, AFolderNamedLikeTheProfileStopsBeforeTheInstaller) {
  // The run's working directory is the data root, so the script would leave its mark there if it
  // were started at all.
  world_.install_script_java("touch \"$PWD/installer-ran\"");
  fs::create_directories(world_.root() / "launcher_profiles.json");
  auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerWriteFailed);
  EXPECT_EQ(failed.error().path, world_.root() / "launcher_profiles.json");
  EXPECT_EQ(failed.error().details, "Le fichier launcher_profiles.json attendu est un dossier.");
  EXPECT_FALSE(fs::exists(world_.root() / "installer-ran"));
}

// What the failing installer printed decides the message and details; the
// whole outputs, the exit status and the paths of the run are all reported.
TEST_F(ForgeInstallerProcess, FailuresAndTheirCauses) {
  struct Case {
    const char* name;
    std::string script;
    // Empty when a signal ended the process; the log then prints None, and the message leaves out
    // the code.
    std::optional<int> exit_code;
    std::string message;
    std::string details;
    std::string log_line;
  };
  // Stderr is searched before stdout: in the first case stdout ends with "working", yet the cause
  // is "M" from stderr. Stdout counts when stderr gives no cause, as in the second case, and with
  // neither the details stop after the exit code.
  const Case cases[] = {
      {"cause on stderr", "echo working; printf 'M\\nThere was an error during installation\\n' >&2; exit 1", 1,
       "L'installateur Forge a echoue (code de sortie 1).", "Code de sortie: 1. Cause detectee: M",
       "[forge]   exitCode: Some(1)\n"},
      {"cause on stdout", "printf 'step one\\nlast words\\n'; exit 1", 1,
       "L'installateur Forge a echoue (code de sortie 1).", "Code de sortie: 1. Cause detectee: last words",
       "[forge]   stderrExcerpt: <empty>\n"},
      {"no output", "exit 1", 1, "L'installateur Forge a echoue (code de sortie 1).", "Code de sortie: 1.",
       "[forge]   stdoutExcerpt: <empty>\n"},
      // Ended by a signal: there is no exit code to report, and it is no success.
      {"killed", "echo 'cause before the kill' >&2; kill -9 $$", std::nullopt, "L'installateur Forge a echoue.",
       "Code de sortie: inconnu. Cause detectee: cause before the kill", "[forge]   exitCode: None\n"},
  };
  for (const Case& c : cases) {
    world_.install_script_java(c.script);
    ::testing::internal::CaptureStderr();
    auto failed = run();
    // Taken before the first ASSERT, which returns from the test on failure: a capture left open
    // would swallow later output, and GoogleTest allows only one at a time.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed) << c.name;
    const MinecraftErrorPayload& error = failed.error();
    EXPECT_EQ(error.code, MinecraftErrorCode::forgeInstallerExecutionFailed) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.details, c.details) << c.name;
    EXPECT_EQ(error.exitCode, c.exit_code) << c.name;
    EXPECT_EQ(error.path, installer_) << c.name;
    EXPECT_EQ(error.installerJarPath, installer_) << c.name;
    EXPECT_EQ(error.javaExecutablePath, java_) << c.name;
    EXPECT_EQ(error.targetDir, world_.root()) << c.name;
    EXPECT_EQ(error.currentDir, world_.root()) << c.name;
    // Both texts are present even when empty, as in the "no output" case; they are absent only
    // when no process ran.
    EXPECT_TRUE(error.stdoutText && error.stderrText) << c.name;
    EXPECT_THAT(log, HasSubstr(c.log_line)) << c.name;
    EXPECT_THAT(log, HasSubstr("[forge] Forge installer finished\n")) << c.name;
  }
}

TEST_F(ForgeInstallerProcess, LogsTheRunBeforeStartingIt) {
  // $# counts the arguments after the program: -jar, the jar, --installClient and the root make 4,
  // and $4 is the root. Since $1 is not "-version", the script falls through to this body.
  world_.install_script_java("echo \"args:$#:$4\"; exit 0");
  ::testing::internal::CaptureStderr();
  auto finished = run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished) << finished.error().message;
  const std::string root = world_.root().string();
  // Compared as one block, so the order of these lines and their adjacency are part of the check.
  EXPECT_THAT(log, HasSubstr("[forge] Executing Forge installer\n[forge]   command: \"" + java_.string() + "\" -jar " +
                             installer_.string() + " --installClient \"" + root + "\"\n[forge]   javaExecutablePath: " +
                             java_.string() + "\n[forge]   installerJarPath: " + installer_.string() +
                             "\n[forge]   targetDir: " + root + "\n[forge]   currentDir: " + root +
                             "\n[forge]   launcherProfilePath: " + root + "/launcher_profiles.json\n"));
  // The excerpt is trimmed before it is logged, while stdoutText below keeps the final line break.
  EXPECT_THAT(log, HasSubstr("[forge]   exitCode: Some(0)\n[forge]   stdoutExcerpt: args:4:" + root + "\n"));
  // The root, blank included, arrived as one argument.
  EXPECT_EQ(finished->stdoutText, "args:4:" + root + "\n");
  EXPECT_EQ(finished->exitCode, 0);
  EXPECT_THAT(finished->command, ElementsAre(java_.string(), "-jar", installer_.string(), "--installClient", root));
}

// Beyond 8 MiB a stream keeps its first and last 4 MiB around the separator;
// both streams are written at once, so neither may wait for the other.
TEST_F(ForgeInstallerProcess, AnOutputBeyondTheCapKeepsItsEnds) {
  // 9 MiB, enough to pass the cap: with "BEGIN\n" and "\nEND" each stream has 9437194 bytes, of
  // which 8388608 are kept and 1048586 discarded.
  const std::size_t filler = 9 * 1024 * 1024;
  const std::string stream = "{ echo BEGIN; head -c " + std::to_string(filler) + " /dev/zero | tr '\\0' x; printf '\\nEND'; }";
  // Both writers run in the background and overlap. A reader that drained one stream to its end
  // first would leave the other writer blocked on a full pipe, and the script's wait would not
  // return.
  world_.install_script_java(stream + " & " + stream + " >&2 & wait");
  ::testing::internal::CaptureStderr();
  auto finished = run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(finished) << finished.error().message;
  for (const std::string& text : {*finished->stdoutText, *finished->stderrText}) {
    // The sizes add up exactly because the output is plain ASCII: decoding neither adds nor
    // removes a byte.
    EXPECT_EQ(text.size(), kInstallerOutputHeadBytes + kTruncationSeparator.size() + kInstallerOutputTailBytes);
    EXPECT_TRUE(text.starts_with("BEGIN\nxxx"));
    EXPECT_TRUE(text.ends_with("xxx\nEND"));
    EXPECT_EQ(text.substr(kInstallerOutputHeadBytes, kTruncationSeparator.size()), kTruncationSeparator);
  }
  // The log keeps its excerpts short whatever the installer printed.
  EXPECT_LT(log.size(), 8000u);
}

// An installer that never ends is killed at the time limit with everything it
// started, and the run fails instead of holding the game-side work forever.
TEST_F(ForgeInstallerProcess, AHungInstallerIsStoppedAtTheTimeLimit) {
  // The shell stays in wait for its sleep, so neither ends by itself within the test. The pid file
  // lets the test look for the group afterwards.
  world_.install_script_java("echo $$ > \"$PWD/installer.pid\"; echo waiting; sleep 300 & wait");
  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  // One second instead of the default, so the limit is reached quickly; the duration also shows up
  // in the expected details and log.
  auto failed = run_forge_installer(java_, installer_, world_.root(), ForgeInstallerOptions{std::chrono::seconds(1)});
  const auto waited = std::chrono::steady_clock::now() - started;
  const std::string log = ::testing::internal::GetCapturedStderr();
  RecordProperty("stoppedAfterMs", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerExecutionFailed);
  EXPECT_EQ(failed.error().message, "L'installateur Forge ne s'est pas termine a temps.");
  EXPECT_EQ(failed.error().details,
            "L'installateur Forge ne s'est pas termine dans le delai de 1 seconde et a ete arrete.");
  EXPECT_FALSE(failed.error().exitCode);
  // What was printed before the stop is kept, although the run failed and has no exit code.
  EXPECT_EQ(failed.error().stdoutText, "waiting\n");
  EXPECT_EQ(failed.error().installerJarPath, installer_);
  EXPECT_THAT(log, HasSubstr("[forge] Forge installer stopped: no end within 1s\n"));
  // The installer's whole process group is gone, the sleep it started included.
  const auto group = static_cast<std::uint32_t>(std::stoul(read_bytes(world_.root() / "installer.pid")));
  // The pid the script wrote is used as the group's id, which holds because the installer leads
  // its own group. A kill takes effect a little later, so the group is polled, 250 times at 20 ms,
  // about 5 seconds at most.
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = !platform::process_group_has_living_member(group);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

// An installer that has exited while something it started, even in a session
// of its own, still holds its output: the run ends with the installer and is
// judged on its own exit, instead of waiting for the time limit.
TEST_F(ForgeInstallerProcess, AnInstallerThatLeavesAChildHoldingItsOutputEndsWithIt) {
  // The child is started, and has written its pid, before the installer ends.
  const std::string child =
      "setsid sh -c 'echo $$ > \"$PWD/child.pid\"; exec sleep 300' & "
      "while [ ! -s \"$PWD/child.pid\" ]; do sleep 0.05; done; ";
  struct Case {
    std::string script;
    int exit_code;
  };
  // setsid puts the child outside the installer's group, and it inherits both output streams, so
  // they do not reach their end while it sleeps. The two cases show that success and failure are
  // both judged by the installer's own exit.
  const Case cases[] = {
      {child + "echo installed; exit 0", 0},
      {child + "echo 'Broken library' >&2; exit 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A pid file from the round before would satisfy the script's wait at once, and the kill below
    // could then read the old pid. In the first round there is nothing to remove, which is no
    // error.
    fs::remove(world_.root() / "child.pid");
    world_.install_script_java(c.script);
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    // A bounded limit: without the end at the installer's exit the run lasts until it.
    auto finished =
        run_forge_installer(java_, installer_, world_.root(), ForgeInstallerOptions{std::chrono::seconds(60)});
    const auto took = std::chrono::steady_clock::now() - started;
    ::testing::internal::GetCapturedStderr();
    RecordProperty("endedAfterMs", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ::kill(static_cast<pid_t>(std::stol(read_bytes(world_.root() / "child.pid"))), SIGKILL);
    // Far below the 60 second limit, so a run that waited for the child would fail here. The child
    // is already killed at this point, so a failing ASSERT further down leaves no sleep behind.
    EXPECT_LT(took, 10s);
    if (c.exit_code == 0) {
      ASSERT_TRUE(finished) << finished.error().message;
      EXPECT_EQ(finished->stdoutText, "installed\n");
      continue;
    }
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message, "L'installateur Forge a echoue (code de sortie 1).");
    EXPECT_EQ(finished.error().details, "Code de sortie: 1. Cause detectee: Broken library");
    EXPECT_EQ(finished.error().exitCode, 1);
  }
}

TEST_F(ForgeInstallerProcess, AJavaThatCannotStart) {
  ::testing::internal::CaptureStderr();
  // The launcher profile and the log of the command come before the start, so the error can still
  // report the command. There is neither exit code nor output, since no process existed.
  auto failed = run();  // no Java at that path
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, MinecraftErrorCode::forgeInstallerExecutionFailed);
  EXPECT_EQ(failed.error().message, "Impossible de lancer l'installateur Forge avec le runtime Java local.");
  EXPECT_THAT(failed.error().details.value_or(""), HasSubstr("No such file or directory"));
  EXPECT_FALSE(failed.error().exitCode);
  EXPECT_FALSE(failed.error().stdoutText);
  EXPECT_TRUE(failed.error().command);
  EXPECT_THAT(log, Not(HasSubstr("finished")));
}

TEST_F(ForgeInstallerProcess, VerificationNeedsThreeRegularFiles) {
  const auto files = forge_install_file_paths(world_.paths(), "1.20.1", "47.4.10");
  // Only the parent folders are made, so the missing path is the file itself.
  for (const fs::path& file : files) fs::create_directories(file.parent_path());
  // Any content will do: the check looks at the kind of each path, not at what the file holds.
  write_bytes(files[0], "{}");
  write_bytes(files[1], "PK");
  auto missing = verify_forge_install_files(world_.paths(), "1.20.1", "47.4.10");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, MinecraftErrorCode::forgeInstallationVerificationFailed);
  EXPECT_EQ(missing.error().message, "L'installation Forge ne semble pas avoir produit tous les fichiers attendus.");
  EXPECT_EQ(missing.error().path, files[2]);
  EXPECT_EQ(missing.error().details, "Fichier attendu introuvable: '" + files[2].string() + "'.");

  // A folder where the loader jar belongs is not an installed file.
  fs::create_directories(files[2]);
  auto folder = verify_forge_install_files(world_.paths(), "1.20.1", "47.4.10");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().path, files[2]);
  EXPECT_EQ(folder.error().details, "Le chemin attendu '" + files[2].string() + "' n'est pas un fichier.");

  // The folder must go before a file can take its name; remove accepts it because it is empty.
  fs::remove(files[2]);
  write_bytes(files[2], "PK");
  auto verified = verify_forge_install_files(world_.paths(), "1.20.1", "47.4.10");
  ASSERT_TRUE(verified);
  EXPECT_EQ(*verified, files);
}

}  // namespace
}  // namespace quorvane::forge
