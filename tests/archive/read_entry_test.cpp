// One named entry read whole, under a size cap.
#include <gtest/gtest.h>

#include "archive/archive.hpp"
#include "archive/archive_builder.hpp"
#include "support/scratch.hpp"

namespace quorvane::archive {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::Container;
using quorvane::testing::EntryType;

// Packs the same four entries as a zip and as a gzipped tar and reads them by name, so both
// containers must give the same contents and the same error kinds. Successful reads are given a
// cap equal to the entry's size, and each refusal is identified by its kind.
TEST(ReadArchiveEntryTest, FindsTheNamedEntryWithinItsCap) {
  quorvane::testing::TempFolder scratch{"quorvane-archive"};
  const std::string profile(5000, 'p');
  for (const Container container : {Container::zip, Container::tarGz}) {
    const fs::path source = scratch / (container == Container::zip ? "installer.jar" : "installer.tar.gz");
    quorvane::testing::write_archive(source, container,
                                     {{"data/", "", EntryType::folder},
                                      {"data/client.lzma", std::string(100, 'c')},
                                      {"install_profile.json", profile},
                                      {"version.json", "{}"}});

    // The cap is inclusive: 5000 bytes pass under a cap of 5000.
    auto found = read_archive_entry(source, "install_profile.json", 5000);
    ASSERT_TRUE(found) << describe(found.error());
    EXPECT_EQ(*found, profile);
    auto small = read_archive_entry(source, "version.json", 2);
    ASSERT_TRUE(small) << describe(small.error());
    EXPECT_EQ(*small, "{}");

    // One byte too few must give an error, not the first 4999 bytes.
    auto over = read_archive_entry(source, "install_profile.json", 4999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ArchiveErrorKind::tooLarge);
    EXPECT_EQ(over.error().entry_name, "install_profile.json");

    auto missing = read_archive_entry(source, "Install_profile.json", 5000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ArchiveErrorKind::entryMissing);

    // The folder is stored under exactly this name, so the answer is unsupportedEntry, not
    // entryMissing.
    auto folder = read_archive_entry(source, "data/", 5000);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, ArchiveErrorKind::unsupportedEntry);
  }
}

}  // namespace
}  // namespace quorvane::archive
