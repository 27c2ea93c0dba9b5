/*
 * Builds zip and tar.gz packages on the spot and unpacks them with extract_runtime_archive,
 * Windows standing for zip and Linux for tar.gz. The tests cover three things: how failures are
 * worded and which path they carry, which entry names are accepted, and who is responsible for
 * flushing an extracted file. For the last, a FlushScope is held over the install's folder first
 * and its rule is passed to the extraction.
 */
#include "minecraft/runtime/extraction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/archive_builder.hpp"
#include "platform/durable_files.hpp"
#include "support/flush_seams.hpp"
#include "runtime_test_support.hpp"

namespace quorvane::runtime {
namespace {

using quorvane::testing::Container;
using quorvane::testing::TestEntry;
using testing::TempFolder;
using ::testing::StartsWith;

namespace fs = std::filesystem;

TEST(RuntimeExtraction, MessagesNameTheHostsPackageKind) {
  EXPECT_EQ(runtime_archive_word(platform::kWindowsPlatform), "ZIP");
  EXPECT_EQ(runtime_archive_word(platform::kLinuxPlatform), "tar.gz");

  TempFolder scratch;
  fs::create_directories(scratch / "zip-out");
  // The backslash is read as a separator: the entry is judged, and named in the error, as
  // ../evil.txt.
  quorvane::testing::write_archive(scratch / "p.zip", Container::zip, {{"ok.txt", "x"}, {"..\\evil.txt", "x"}});
  auto refused = extract_runtime_archive(scratch / "p.zip", scratch / "zip-out", platform::kWindowsPlatform);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, minecraft::MinecraftErrorCode::javaRuntimeExtractFailed);
  EXPECT_EQ(refused.error().message, "Impossible d'extraire le runtime Java local.");
  // A refused entry is reported against the archive, with the entry's own name left to the
  // details.
  EXPECT_EQ(refused.error().path, scratch / "p.zip");
  EXPECT_EQ(refused.error().details, "L'entree ZIP '../evil.txt' est invalide pour une extraction securisee.");
  // This is where ../evil.txt would land when resolved from zip-out.
  EXPECT_FALSE(fs::exists(scratch / "evil.txt"));

  fs::create_directories(scratch / "out");
  // Failing to open the archive and failing to read it have separate texts. Only the start is
  // compared, as the rest depends on the underlying error.
  auto missing = extract_runtime_archive(scratch / "missing.tar.gz", scratch / "out", platform::kLinuxPlatform);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().path, scratch / "missing.tar.gz");
  EXPECT_THAT(*missing.error().details, StartsWith("Impossible d'ouvrir l'archive tar.gz du runtime Java: "));

  quorvane::testing::write_bytes(scratch / "junk.tar.gz", "not an archive at all");
  auto junk = extract_runtime_archive(scratch / "junk.tar.gz", scratch / "out", platform::kLinuxPlatform);
  ASSERT_FALSE(junk);
  EXPECT_THAT(*junk.error().details, StartsWith("Impossible de lire l'archive tar.gz du runtime Java: "));
}

// Odd names that stay inside are the package's own business; only a way out
// fails the install.
TEST(RuntimeExtraction, OddNamesInsideAreExtractedAndWaysOutStillRefused) {
  TempFolder scratch;
  for (const Container container : {Container::zip, Container::tarGz}) {
    SCOPED_TRACE(container == Container::zip ? "zip" : "tar.gz");
    const platform::HostPlatform& host =
        container == Container::zip ? platform::kWindowsPlatform : platform::kLinuxPlatform;
    const fs::path archive = scratch / (container == Container::zip ? "odd.zip" : "odd.tar.gz");
    // The doubled slash must collapse into jdk/legal/doubled.txt, while the control character
    // stays in the name as it is. The escape \x01 ends before "name" because "n" is not a hex
    // digit.
    quorvane::testing::write_archive(archive, container,
                                     {{"jdk/legal//doubled.txt", "d"}, {"jdk/ctl\x01name.txt", "c"}});
    const fs::path out = scratch / (container == Container::zip ? "zip-out" : "tar-out");
    fs::create_directories(out);
    auto extracted = extract_runtime_archive(archive, out, host);
    ASSERT_TRUE(extracted) << *extracted.error().details;
    EXPECT_EQ(quorvane::testing::read_bytes(out / "jdk" / "legal" / "doubled.txt"), "d");
    EXPECT_EQ(quorvane::testing::read_bytes(out / "jdk" / "ctl\x01name.txt"), "c");

    for (const std::string name : {"/abs.txt", "jdk//../../up.txt", "C:/drive.txt"}) {
      quorvane::testing::write_archive(archive, container, {{name, "x"}});
      auto refused = extract_runtime_archive(archive, out, host);
      ASSERT_FALSE(refused) << name;
      EXPECT_THAT(*refused.error().details, ::testing::HasSubstr("est invalide pour une extraction securisee"));
    }
  }
}

// The runtime's files follow the install's rule, asked of each file's own
// handle: one extracted onto another file system than the install held (a
// folder that is another mount) is flushed through its own handle, so a
// write-back failure of it that another flush saw first fails the
// extraction; one on the held file system is left to the install's flush.
TEST(RuntimeExtraction, EachFileIsFlushedAsTheInstallsRuleAsksOfItsOwnHandle) {
  TempFolder scratch;
  auto other = quorvane::testing::folder_on_another_file_system("qv-runtime");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  quorvane::testing::GivenFileSystemType given(scratch.path(), quorvane::testing::kExt4Type);
  // 256 KiB that barely shrink, so half of the archive's bytes is also about half of the file.
  // With compressible data the whole file could already sit in the first half.
  const std::string data = quorvane::testing::incompressible_bytes(256 << 10);
  quorvane::testing::write_archive(scratch / "p.tar.gz", Container::tarGz, {{"jdk/bin/java", data}});
  const std::string bytes = quorvane::testing::read_bytes(scratch / "p.tar.gz");
  for (const bool on_other : {false, true}) {
    SCOPED_TRACE(on_other ? "another file system" : "the held one");
    const fs::path out = on_other ? *other / "out" : scratch / "out";
    fs::create_directories(out);
    // Held before the extraction starts, because the extraction is handed the rule that this scope
    // gives out.
    auto held = platform::FlushScope::hold(std::vector{scratch.path()});
    ASSERT_TRUE(held);
    // Feeds the archive through a pipe in two parts, split at the middle, so that the failure can
    // be injected once jdk/bin/java exists but is not yet complete.
    quorvane::testing::PipedArchive piped(scratch / (on_other ? "other.pipe" : "held.pipe"), bytes, bytes.size() / 2,
                                          out / "jdk/bin/java", [&] {
                                            EXPECT_TRUE(platform::inject_seen_write_back_failure(
                                                out, std::make_error_code(std::errc::io_error)));
                                          });
    auto extracted = extract_runtime_archive(piped.path(), out, platform::kLinuxPlatform, held->file_sync_rule());
    EXPECT_TRUE(piped.finish()) << "the file never came";
    if (on_other) {
      ASSERT_FALSE(extracted);
      EXPECT_EQ(extracted.error().code, minecraft::MinecraftErrorCode::javaRuntimeExtractFailed);
      // Here the path is the extracted file, not the archive as for a refused entry, since writing
      // that file is what failed.
      EXPECT_EQ(extracted.error().path, out / "jdk/bin/java");
      EXPECT_EQ(extracted.error().details, "Impossible d'ecrire le fichier extrait: Input/output error");
    } else {
      // The same failure was injected, yet the extraction succeeds: on the held file system its
      // rule does not ask for a flush of this file, and the scope is flushed afterwards.
      ASSERT_TRUE(extracted) << *extracted.error().details;
      EXPECT_FALSE(held->flush());
    }
  }
}

}  // namespace
}  // namespace quorvane::runtime
