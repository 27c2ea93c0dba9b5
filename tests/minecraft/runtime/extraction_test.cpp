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

}  // namespace
}  // namespace quorvane::runtime
