/*
 * Checks file hashing against known digests and against digests computed from the same bytes in
 * memory, then the errors for paths that cannot be read. The SHA-1 wrapper for local game files is
 * tested on top of it: it returns the same kind of hex digest but turns a system error into a
 * validation error that names the file kind.
 */
#include "download/file_digest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_test_support.hpp"

namespace quorvane::download {
namespace {

using testing::digest_of;
using testing::TempFolder;
using testing::write_file;
using ::testing::StartsWith;

TEST(HashFileHex, DigestsOfFilesAroundTheBlockSize) {
  TempFolder folder;
  write_file(folder / "empty", "");
  auto empty = hash_file_hex(folder / "empty", ChecksumAlgorithm::Sha1);
  ASSERT_TRUE(empty);
  // The SHA-1 of zero bytes: an empty file is a success with a digest, not an error.
  EXPECT_EQ(*empty, "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  // The sizes cover a short block, exactly one block, and two full blocks with a tail of 5 bytes.
  for (std::size_t size : {kHashBlockSize - 1, kHashBlockSize, 2 * kHashBlockSize + 5}) {
    std::string bytes(size, '\0');
    // The division keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
    // 1793 mod 256 = 1. A skipped or repeated block is then likely to change the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    write_file(folder / "data", bytes);
    for (ChecksumAlgorithm algorithm : {ChecksumAlgorithm::Sha1, ChecksumAlgorithm::Sha256}) {
      auto digest = hash_file_hex(folder / "data", algorithm);
      ASSERT_TRUE(digest) << size;
      EXPECT_EQ(*digest, digest_of(algorithm, bytes)) << size;
    }
  }
}

TEST(HashFileHex, MissingFileOrFolderFails) {
  TempFolder folder;
  auto missing = hash_file_hex(folder / "absent", ChecksumAlgorithm::Sha256);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  // A folder opens but cannot be read.
  auto folder_read = hash_file_hex(folder.path(), ChecksumAlgorithm::Sha256);
  ASSERT_FALSE(folder_read);
  // Here the open succeeds and the read fails, so the error has to come from the read step.
  EXPECT_EQ(folder_read.error(), std::errc::is_a_directory);
}

TEST(ComputeLocalSha1, DigestOrValidationErrorNamingTheKind) {
  TempFolder folder;
  write_file(folder / "client.jar", "abc");
  auto digest = compute_local_sha1_blocking(folder / "client.jar", VanillaFileKind::clientJar);
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, "a9993e364706816aba3e25717850c26c9cd0d89d");

  auto missing = compute_local_sha1_blocking(folder / "1.20.1.json", VanillaFileKind::versionJson);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, minecraft::MinecraftErrorCode::vanillaFileValidationFailed);
  // The message names the kind, not the file; the path and the system's reason travel in their own
  // fields.
  EXPECT_EQ(missing.error().message, "Le fichier vanilla local 'versionJson' est invalide ou incomplet.");
  EXPECT_EQ(missing.error().path, folder / "1.20.1.json");
  EXPECT_EQ(missing.error().details,
            "Impossible de calculer le SHA-1 local: No such file or directory (os error 2)");
}

// These names appear in the validation message, so a changed spelling changes what the user reads.
TEST(ComputeLocalSha1, KindNames) {
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::versionJson), "versionJson");
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::clientJar), "clientJar");
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::assetsIndex), "assetsIndex");
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::libraryArtifact), "libraryArtifact");
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::libraryNative), "libraryNative");
  EXPECT_EQ(vanilla_file_kind_name(VanillaFileKind::assetObject), "assetObject");
}

}  // namespace
}  // namespace quorvane::download
