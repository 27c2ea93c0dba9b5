#include "minecraft/runtime/extraction.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/archive_builder.hpp"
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
  quorvane::testing::write_archive(scratch / "p.zip", Container::zip, {{"ok.txt", "x"}, {"..\\evil.txt", "x"}});
  auto refused = extract_runtime_archive(scratch / "p.zip", scratch / "zip-out", platform::kWindowsPlatform);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, minecraft::MinecraftErrorCode::javaRuntimeExtractFailed);
  EXPECT_EQ(refused.error().message, "Impossible d'extraire le runtime Java local.");
  EXPECT_EQ(refused.error().path, scratch / "p.zip");
  EXPECT_EQ(refused.error().details, "L'entree ZIP '../evil.txt' est invalide pour une extraction securisee.");
  EXPECT_FALSE(fs::exists(scratch / "evil.txt"));

  fs::create_directories(scratch / "out");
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

}  // namespace
}  // namespace quorvane::runtime
