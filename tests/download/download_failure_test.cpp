/*
 * Turns failed downloads into user-facing error codes and checks the result for the Java runtime,
 * the Forge installer and modpack files. Each failure kind first goes through
 * download_failure_group, and the group it yields feeds the three callers' builders, so one table
 * pins both steps. The test ends with exact message and details texts for chosen groups.
 */
#include "download/download_failure.hpp"

#include <gtest/gtest.h>

#include "errors/minecraft_error_messages.hpp"

namespace quorvane::download {
namespace {

using Code = minecraft::MinecraftErrorCode;
using minecraft::java_runtime_write_error;

// Mirrors the verified download's failure kinds, in their order.
enum class FakeKind {
  // The grouping accepts this local enum too, so it relies on the enumerator names and not on one
  // particular type.
  Network,
  HttpStatus,
  Io,
  Replace,
  ContentLengthMismatch,
  SizeMismatch,
  ChecksumMismatch,
  ZipSignatureMissing
};

TEST(DownloadFailure, EachCallerMapsTheKindsToItsBuilders) {
  struct Row {
    FakeKind kind;
    Code java;
    Code forge;
    Code modpack;
  };
  // Io and Replace are write failures for all three callers. A checksum mismatch has a code of its
  // own for Java, counts as a failed download for Forge and as failed validation for modpacks.
  const Row rows[] = {
      {FakeKind::Network, Code::javaRuntimeDownloadFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileDownloadFailed},
      {FakeKind::HttpStatus, Code::javaRuntimeDownloadFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileDownloadFailed},
      {FakeKind::Io, Code::javaRuntimeWriteFailed, Code::forgeInstallerWriteFailed, Code::modpackFileWriteFailed},
      {FakeKind::Replace, Code::javaRuntimeWriteFailed, Code::forgeInstallerWriteFailed, Code::modpackFileWriteFailed},
      {FakeKind::ContentLengthMismatch, Code::javaRuntimeDownloadFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileValidationFailed},
      {FakeKind::SizeMismatch, Code::javaRuntimeDownloadFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileValidationFailed},
      {FakeKind::ZipSignatureMissing, Code::javaRuntimeDownloadFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileValidationFailed},
      {FakeKind::ChecksumMismatch, Code::javaRuntimeChecksumFailed, Code::forgeInstallerDownloadFailed,
       Code::modpackFileValidationFailed},
  };
  for (const Row& row : rows) {
    const auto group = download_failure_group(row.kind);
    const auto java = java_runtime_download_failure_error(group, "https://h/jdk.tar.gz", "/t/jdk.tar.gz", "diag");
    const auto forge = forge_installer_download_failure_error(group, "https://h/f.jar", "/t/f.jar", "diag");
    const auto modpack = modpack_file_download_failure_error(group, "https://h/m.jar", "/g/mods/m.jar", "diag");
    // The number printed on failure is the enumerator's value, not the row: the last two rows are
    // out of enum order, so ZipSignatureMissing prints 7 from row index 6.
    EXPECT_EQ(java.code, row.java) << static_cast<int>(row.kind);
    EXPECT_EQ(forge.code, row.forge) << static_cast<int>(row.kind);
    EXPECT_EQ(modpack.code, row.modpack) << static_cast<int>(row.kind);
    // The diagnostic must come through unchanged, whichever code was chosen.
    for (const auto* p : {&java, &forge, &modpack}) EXPECT_EQ(p->details, "diag");
  }
  // The wording of each side of a split code.
  EXPECT_EQ(java_runtime_download_failure_error(DownloadFailureGroup::localWrite, "u", "/t/jdk", "d").message,
            "Impossible de mettre a jour le runtime Java dans '/t/jdk'.");
  // ENOSPC is 28 on Linux, and the text comes from the system category, so this line depends on
  // the platform.
  EXPECT_EQ(java_runtime_write_error("/t/jdk", std::error_code(ENOSPC, std::system_category())).details,
            "No space left on device (os error 28)");
  EXPECT_EQ(modpack_file_download_failure_error(DownloadFailureGroup::checksum, "u", "/g/m.jar", "d").message,
            "Le fichier local du modpack '/g/m.jar' est invalide ou ne correspond pas au manifest.");
}

}  // namespace
}  // namespace quorvane::download
