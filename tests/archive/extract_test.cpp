// Extraction: hostile names, links and types refused with nothing written
// outside the target; modes, links inside, filters, bounds, stops; damaged and
// truncated archives reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "archive/archive_builder.hpp"
#include "support/flush_seams.hpp"
#include "support/scratch.hpp"

namespace quorvane::archive {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::Container;
using quorvane::testing::EntryType;
using quorvane::testing::TestEntry;

// The return after the switch serves values outside the enumeration; without it the function could
// end with no result.
const char* container_name(Container c) {
  switch (c) {
    case Container::zip: return "zip";
    case Container::storedZip: return "stored zip";
    case Container::tarGz: return "tar.gz";
  }
  return "?";
}

// Every name below `folder`, relative, links listed but not followed.
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  // The default iterator options do not descend into links to folders, so what lies behind such a
  // link adds no names.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    names.insert(fs::relative(it->path(), folder).generic_string());
  }
  return names;
}

// Gives each test its own scratch folder with an empty target and an empty outside folder side by
// side, so an entry that climbs one level out of the target lands where expect_nothing_outside
// looks. Tests that loop over containers or cases empty the target themselves, since SetUp runs
// once per test.
class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(target());
    fs::create_directory(outside());
  }

  fs::path target() const { return scratch_ / "target"; }
  fs::path outside() const { return scratch_ / "outside"; }

  // Writes the archive beside the target and records its name, so that expect_nothing_outside does
  // not take it for an escaped entry.
  fs::path build(Container container, const std::vector<TestEntry>& entries, const char* passphrase = nullptr) {
    // The counter is raised first, so a test's archives are archive-1, archive-2 and so on; a
    // second build never overwrites the first within a test.
    const fs::path file = scratch_ / (std::string("archive-") + std::to_string(++count_) +
                                      (container == Container::tarGz ? ".tar.gz" : ".zip"));
    quorvane::testing::write_archive(file, container, entries, passphrase);
    archives_.insert(file.filename().string());
    return file;
  }

  // The scratch folder holds the target, the empty outside folder and the
  // archives, nothing else: no entry landed beside the target.
  void expect_nothing_outside(const std::string& label) const {
    EXPECT_TRUE(fs::is_empty(outside())) << label;
    // Names are compared as a whole set, so an extra item fails and so does a missing archive.
    // Something a test puts in the scratch folder without build() has to be added to archives_ by
    // hand, as "victims" and "garbage.zip" are. Only top-level names are seen here, not changed
    // contents.
    std::set<std::string> expected{"target", "outside"};
    expected.insert(archives_.begin(), archives_.end());
    std::set<std::string> present;
    for (const auto& item : fs::directory_iterator(scratch_.path())) present.insert(item.path().filename().string());
    EXPECT_EQ(present, expected) << label;
  }

  quorvane::testing::TempFolder scratch_{"quorvane-archive"};
  // File names, without folder, that may stand in the scratch folder besides "target" and
  // "outside".
  std::set<std::string> archives_;
  int count_ = 0;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty: an empty string is found at every position and the
  // loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Runs every case against a fresh target, with a harmless entry in front, and expects the
// extraction to stop at the hostile one with the right kind. The ZIP pass leaves out the rows
// marked tar_only.
TEST_F(ExtractTest, HostileEntriesAreRefusedAndNothingLandsOutside) {
  struct Case {
    const char* label;
    std::vector<TestEntry> entries;  // "{outside}" stands for the outside folder's absolute path
    ArchiveErrorKind kind;
    // Set for the hard link, fifo and device rows, which are tried in tar.gz alone.
    bool tar_only = false;
  };
  // In the rows with a link pointing out, the link itself is refused, so the file behind it is
  // never reached. "file through an inside link" differs: lnk -> sub is acceptable as a link, and
  // the refusal comes from the later name that passes through it, hence unsafeName.
  const std::vector<Case> cases = {
      {"climbing name", {{"../outside/x", "evil"}}, ArchiveErrorKind::unsafeName},
      {"absolute name", {{"{outside}/abs", "evil"}}, ArchiveErrorKind::unsafeName},
      {"drive letter", {{"C:\\x", "evil"}}, ArchiveErrorKind::unsafeName},
      {"UNC name", {{"\\\\host\\share\\x", "evil"}}, ArchiveErrorKind::unsafeName},
      {"backslash climb", {{"a\\..\\..\\outside\\x", "evil"}}, ArchiveErrorKind::unsafeName},
      {"slash climb", {{"a/../../outside/x", "evil"}}, ArchiveErrorKind::unsafeName},
      {"control character", {{"a/b\x01", "evil"}}, ArchiveErrorKind::unsafeName},
      {"link pointing out", {{"up", "../../etc", EntryType::link}, {"up/passwd", "evil"}}, ArchiveErrorKind::unsafeLink},
      {"link to the sibling", {{"up", "../outside", EntryType::link}, {"up/x", "evil"}}, ArchiveErrorKind::unsafeLink},
      {"absolute link", {{"lnk", "{outside}", EntryType::link}, {"lnk/file", "evil"}}, ArchiveErrorKind::unsafeLink},
      {"file through an inside link",
       {{"sub/", "", EntryType::folder}, {"lnk", "sub", EntryType::link}, {"lnk/file", "evil"}},
       ArchiveErrorKind::unsafeName},
      {"hard link out", {{"h", "{outside}/victim", EntryType::hardLink}}, ArchiveErrorKind::unsupportedEntry, true},
      {"hard link inside", {{"h", "ok.txt", EntryType::hardLink}}, ArchiveErrorKind::unsupportedEntry, true},
      {"fifo", {{"pipe", "", EntryType::fifo}}, ArchiveErrorKind::unsupportedEntry, true},
      {"device", {{"null", "", EntryType::device}}, ArchiveErrorKind::unsupportedEntry, true},
  };
  for (const Container container : {Container::zip, Container::tarGz}) {
    for (const auto& c : cases) {
      if (c.tar_only && container != Container::tarGz) continue;
      const std::string label = std::string(container_name(container)) + ": " + c.label;
      fs::remove_all(target());
      fs::create_directory(target());
      // This entry takes index 0, so the hostile entries start at 1. It also shows that the
      // refusal comes from the entry and not from an archive that could not be read.
      std::vector<TestEntry> entries{{"ok.txt", "fine"}};
      // Copied by value: the table is const and serves both containers, so the placeholder is
      // filled in on the copy.
      for (auto entry : c.entries) {
        entry.name = replace_all(entry.name, "{outside}", outside().string());
        entry.data = replace_all(entry.data, "{outside}", outside().string());
        entries.push_back(entry);
      }
      const fs::path source = build(container, entries);
      ExtractOptions options;
      // With the default policy a link is refused as unsupportedEntry whatever its target, and the
      // unsafeLink rows would not test the target rules.
      options.links = LinkPolicy::allowInside;
      auto result = extract_archive(source, target(), options);
      ASSERT_FALSE(result) << label;
      EXPECT_EQ(result.error().kind, c.kind) << label << ": " << describe(result.error());
      EXPECT_GE(result.error().entry_index, 1) << label;
      EXPECT_FALSE(result.error().entry_name.empty()) << label;
      const std::string line = describe(result.error());
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, hence
      // below 0x20, and would be taken for a control character.
      EXPECT_TRUE(std::ranges::none_of(line, [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
          << label << ": the diagnostic must stay one printable line";
      EXPECT_TRUE(fs::is_regular_file(target() / "ok.txt")) << label;  // earlier entries stay
      expect_nothing_outside(label);
      // No link at all is made by a failed extraction (links come last).
      for (const auto& name : listing(target())) EXPECT_FALSE(fs::is_symlink(target() / name)) << label << ": " << name;
    }
  }
}

// Here the links are on disk before extraction, so name checks cannot see them: "planted/file" is
// a harmless text. What must stop the write is the handling of existing links, once as a parent
// folder and once at the file's own place.
TEST_F(ExtractTest, LinksPlantedBeforehandAreNeverWrittenThrough) {
  const fs::path victims = scratch_ / "victims";
  fs::create_directory(victims);
  quorvane::testing::write_bytes(victims / "v.txt", "original");
  fs::create_directory_symlink(outside(), target() / "planted");
  fs::create_symlink(victims / "v.txt", target() / "victim_link");
  // The victims folder is not made by build(), so it is declared here or the final check would
  // report it as an escaped item.
  archives_.insert("victims");

  const fs::path through_folder = build(Container::tarGz, {{"planted/file", "evil"}});
  auto refused = extract_archive(through_folder, target());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ArchiveErrorKind::createParentFailed) << describe(refused.error());
  // The error names the planted link, the component that could not serve as a folder, and not the
  // file below it.
  EXPECT_EQ(refused.error().path, target() / "planted");

  // A file entry at a link's name replaces the link itself.
  const fs::path at_link = build(Container::zip, {{"victim_link", "mine"}});
  ASSERT_TRUE(extract_archive(at_link, target()));
  EXPECT_FALSE(fs::is_symlink(target() / "victim_link"));
  EXPECT_EQ(quorvane::testing::read_bytes(target() / "victim_link"), "mine");
  // Needed besides expect_nothing_outside, which compares names and would miss a victim file whose
  // content was overwritten.
  EXPECT_EQ(quorvane::testing::read_bytes(victims / "v.txt"), "original");
  expect_nothing_outside("planted links");
}

TEST_F(ExtractTest, TreeIsExtractedWithNamesResolvedInsideAndLaterEntriesWinning) {
  for (const Container container : {Container::zip, Container::tarGz}) {
    const std::string label = container_name(container);
    fs::remove_all(target());
    fs::create_directory(target());
    // The list covers a folder entry for the target itself, parents without an entry of their own
    // (jdk-17/bin), backslash separators, and two names that resolve to the same b.txt.
    const fs::path source = build(container, {
                                                 {"./", "", EntryType::folder},
                                                 {"jdk-17/", "", EntryType::folder},
                                                 {"jdk-17/bin/java", "#!java"},
                                                 {"jdk-17\\conf\\security\\java.policy", "grant"},
                                                 {"jdk-17/empty/", "", EntryType::folder},
                                                 {"a/../b.txt", "first"},
                                                 {"b.txt", "second"},
                                             });
    auto result = extract_archive(source, target());
    ASSERT_TRUE(result) << label << ": " << describe(result.error());
    // Neither "./" nor "a" appears: the first is the target itself, and "a/../b.txt" resolves to
    // b.txt before folders are made, so no folder "a" is created on the way.
    const std::set<std::string> expected{"jdk-17",       "jdk-17/bin",  "jdk-17/bin/java", "jdk-17/conf",
                                         "jdk-17/conf/security", "jdk-17/conf/security/java.policy",
                                         "jdk-17/empty", "b.txt"};
    EXPECT_EQ(listing(target()), expected) << label;
    EXPECT_EQ(quorvane::testing::read_bytes(target() / "jdk-17/bin/java"), "#!java") << label;
    // Both entries resolve to b.txt, so the file written by the earlier one must be replaced and
    // not cause an error.
    EXPECT_EQ(quorvane::testing::read_bytes(target() / "b.txt"), "second") << label;
    expect_nothing_outside(label);
  }
}

TEST_F(ExtractTest, ExecuteBitsAreKeptAndSpecialBitsDropped) {
  // The umask belongs to the whole process and shapes the modes expected below, so it is fixed for
  // the test and put back after the loop.
  const mode_t old_mask = ::umask(022);
  struct Expect {
    const char* name;
    unsigned mode;  // of the extracted file, umask 022
  };
  const std::vector<TestEntry> entries{
      {"bin/java", "x", EntryType::file, 0755},         {"lib/libjvm.so", "x", EntryType::file, 0644},
      {"lib/private", "x", EntryType::file, 0600},       {"bin/suid", "x", EntryType::file, 04755},
      {"bin/sgid", "x", EntryType::file, 02711},         {"shared/", "", EntryType::folder, 01777},
      {"secret/", "", EntryType::folder, 0700},
  };
  // Of a file's stored mode only the question of execution survives. Without an execute bit the
  // result is 0666 less the umask, so 0600 gives 0644; with one it is 0777 less the umask, so
  // 02711 gives 0755. Folders come out as 0755 whether stored as 0700 or 01777.
  const std::vector<Expect> expected{{"bin/java", 0755}, {"lib/libjvm.so", 0644}, {"lib/private", 0644},
                                     {"bin/suid", 0755}, {"bin/sgid", 0755},      {"shared", 0755},
                                     {"secret", 0755}};
  for (const Container container : {Container::zip, Container::tarGz}) {
    fs::remove_all(target());
    fs::create_directory(target());
    auto result = extract_archive(build(container, entries), target());
    ASSERT_TRUE(result) << describe(result.error());
    for (const auto& e : expected) {
      struct stat info {};
      ASSERT_EQ(::lstat((target() / e.name).c_str(), &info), 0) << e.name;
      // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison; with 0777 a
      // file left at 04755 would pass as 0755.
      EXPECT_EQ(info.st_mode & 07777, e.mode) << container_name(container) << ": " << e.name;
    }
  }
  ::umask(old_mask);
}

TEST_F(ExtractTest, RelativeLinksInsideAreMadeOnlyWhenAllowed) {
  // The first link comes before the file it points to, and its own folder has no entry, so a
  // correct result cannot depend on archive order. "jre/replaced" is first a link to its parent
  // folder and then a file, and the later entry must win.
  const std::vector<TestEntry> entries{
      {"jre/legal/java.desktop/LICENSE", "../java.base/LICENSE", EntryType::link},
      {"jre/legal/java.base/LICENSE", "GPL"},
      {"jre/lib/current", "server", EntryType::link},
      {"jre/lib/server/libjvm.so", "elf"},
      {"jre/replaced", "..", EntryType::link},
      {"jre/replaced", "a file after the link wins"},
  };
  for (const Container container : {Container::zip, Container::tarGz}) {
    const std::string label = container_name(container);
    fs::remove_all(target());
    fs::create_directory(target());
    const fs::path source = build(container, entries);

    // Default options allow no links. The first entry is one, so the refusal comes at index 0,
    // before another entry is handled.
    auto refused = extract_archive(source, target());
    ASSERT_FALSE(refused) << label;
    EXPECT_EQ(refused.error().kind, ArchiveErrorKind::unsupportedEntry) << describe(refused.error());
    EXPECT_EQ(refused.error().entry_index, 0);

    fs::remove_all(target());
    fs::create_directory(target());
    ExtractOptions options;
    options.links = LinkPolicy::allowInside;
    auto result = extract_archive(source, target(), options);
    ASSERT_TRUE(result) << label << ": " << describe(result.error());
    EXPECT_TRUE(fs::is_symlink(target() / "jre/legal/java.desktop/LICENSE")) << label;
    // The link must hold the stored relative text, not a resolved path, so that the tree still
    // works after being moved.
    EXPECT_EQ(fs::read_symlink(target() / "jre/legal/java.desktop/LICENSE"), "../java.base/LICENSE") << label;
    EXPECT_EQ(quorvane::testing::read_bytes(target() / "jre/legal/java.desktop/LICENSE"), "GPL") << label;
    // Reads through the folder link: current -> server, so this is jre/lib/server/libjvm.so.
    EXPECT_EQ(quorvane::testing::read_bytes(target() / "jre/lib/current/libjvm.so"), "elf") << label;
    EXPECT_FALSE(fs::is_symlink(target() / "jre/replaced")) << label;
    expect_nothing_outside(label);
  }
}

// Shows two things about the filter: a skipped entry leaves nothing behind, and the name check is
// made even for an entry the filter would have skipped.
TEST_F(ExtractTest, FilterSkipsEntriesButNeverExcusesAnUnsafeName) {
  ExtractOptions options;
  std::vector<std::string> seen;
  // The filter sees both forms of a name: `path`, resolved and without a trailing slash, and
  // `stored_name` as it is in the archive. The prefix test uses the stored one with its slash, so
  // the file "META-INF" is kept while "META-INF/MANIFEST.MF" is dropped.
  options.filter = [&](const EntryInfo& entry) {
    seen.push_back(std::to_string(entry.index) + ":" + std::string(entry.path));
    return entry.kind != EntryKind::folder && !std::string_view(entry.stored_name).starts_with("META-INF/");
  };
  const fs::path natives = build(Container::zip, {
                                                     {"META-INF/", "", EntryType::folder},
                                                     {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0"},
                                                     {"META-INF", "a file named like the folder"},
                                                     {"org/", "", EntryType::folder},
                                                     {"org/lwjgl/liblwjgl.so", "elf"},
                                                 });
  auto result = extract_archive(natives, target(), options);
  ASSERT_TRUE(result) << describe(result.error());
  // The filter turned down the "org/" folder entry, yet org exists: it is made as a parent of the
  // kept library.
  EXPECT_EQ(listing(target()), (std::set<std::string>{"META-INF", "org", "org/lwjgl", "org/lwjgl/liblwjgl.so"}));
  EXPECT_TRUE(fs::is_regular_file(target() / "META-INF"));
  // Skipped entries keep their index, so the numbers are positions in the archive and not a count
  // of the files extracted.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:META-INF", "1:META-INF/MANIFEST.MF", "2:META-INF", "3:org",
                                            "4:org/lwjgl/liblwjgl.so"}));

  // The stored name begins with "META-INF/", so the filter would return false for it. The refusal
  // must come all the same, with the stored name in the error.
  const fs::path hostile = build(Container::zip, {{"META-INF/../../x", "evil"}});
  auto refused = extract_archive(hostile, target(), options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ArchiveErrorKind::unsafeName);
  EXPECT_EQ(refused.error().entry_name, "META-INF/../../x");
  expect_nothing_outside("filter");
}

TEST_F(ExtractTest, SizeBoundCountsEveryFileAndStopEndsTheExtraction) {
  const std::vector<TestEntry> entries{{"a", std::string(8, 'a')}, {"b", std::string(8, 'b')}, {"c", "c"}};
  for (const Container container : {Container::zip, Container::tarGz}) {
    const fs::path source = build(container, entries);
    ExtractOptions options;
    // The bound is inclusive and counts the sum: a and b make 8 + 8 = 16, which is allowed, and
    // the single byte of c makes 17. The error therefore names c, and 17 is enough for the whole
    // archive further down.
    options.max_total_bytes = 16;
    fs::remove_all(target());
    fs::create_directory(target());
    auto over = extract_archive(source, target(), options);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, ArchiveErrorKind::tooLarge) << describe(over.error());
    EXPECT_EQ(over.error().entry_name, "c");

    options.max_total_bytes = 17;
    fs::remove_all(target());
    fs::create_directory(target());
    EXPECT_TRUE(extract_archive(source, target(), options));

    std::stop_source stop;
    ExtractOptions stoppable;
    stoppable.stop = stop.get_token();
    // The filter is used as a hook that runs during the extraction: it asks for the stop when b,
    // index 1, comes up and still accepts the entry. The stop must then be noticed within that
    // entry, before c.
    stoppable.filter = [&](const EntryInfo& entry) {
      if (entry.index == 1) stop.request_stop();
      return true;
    };
    fs::remove_all(target());
    fs::create_directory(target());
    auto stopped = extract_archive(source, target(), stoppable);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ArchiveErrorKind::stopped) << describe(stopped.error());
    EXPECT_EQ(stopped.error().entry_index, 1);  // caught while copying the entry that asked for it
    EXPECT_FALSE(fs::exists(target() / "c"));

    // A stop requested before the call must end it before an entry is read: the index stays -1,
    // meaning no entry, and the target stays empty.
    std::stop_source stopped_before;
    stopped_before.request_stop();
    fs::remove_all(target());
    fs::create_directory(target());
    auto untouched = extract_archive(source, target(), ExtractOptions{.stop = stopped_before.get_token()});
    ASSERT_FALSE(untouched);
    EXPECT_EQ(untouched.error().kind, ArchiveErrorKind::stopped);
    EXPECT_EQ(untouched.error().entry_index, -1);
    EXPECT_TRUE(fs::is_empty(target()));
  }
}

// The offset of `marker` in the file's bytes (it must be there once).
std::size_t find_once(const std::string& bytes, const std::string& marker) {
  const std::size_t at = bytes.find(marker);
  EXPECT_NE(at, std::string::npos);
  // Searching from at + 1 and not from the marker's end also catches a second occurrence that
  // overlaps the first.
  EXPECT_EQ(bytes.find(marker, at + 1), std::string::npos);
  return at;
}

// Bytes that gzip and deflate cannot shrink much, so a cut lands in the data.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // The fixed seed makes the bytes the same on every run, so a cut falls at the same place in the
  // content.
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of this kind of generator repeat soon: the lowest
    // byte has a cycle of at most 256 steps, which a compressor would find.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Two kinds of damage: one changed bit, where sizes and structure still fit and only the checksum
// can tell, and a file cut in half, where data is missing.
TEST_F(ExtractTest, DamagedCrcAndTruncationAreReportedAtTheirEntry) {
  const std::string payload = "PAYLOAD-0123456789-PAYLOAD";
  // Stored without compression, so the payload can be found as plain text in the archive's bytes.
  const fs::path stored = build(Container::storedZip, {{"ok.txt", "fine"}, {"data.bin", payload}});
  std::string bytes = quorvane::testing::read_bytes(stored);
  // Offset 10 in the payload is the digit 2 (0x32); the flipped bit turns it into 3 (0x33). The
  // length stays the same, so no header or offset in the ZIP is disturbed.
  bytes[find_once(bytes, payload) + 10] ^= 0x01;
  quorvane::testing::write_bytes(stored, bytes);
  auto crc = extract_archive(stored, target());
  ASSERT_FALSE(crc);
  EXPECT_EQ(crc.error().kind, ArchiveErrorKind::entryDataFailed) << describe(crc.error());
  EXPECT_EQ(crc.error().entry_name, "data.bin");
  EXPECT_EQ(crc.error().entry_index, 1);
  EXPECT_EQ(crc.error().path, target() / "data.bin");
  EXPECT_NE(crc.error().detail.find("CRC"), std::string::npos) << crc.error().detail;

  for (const Container container : {Container::zip, Container::tarGz}) {
    const fs::path source = build(container, {{"ok.txt", "fine"}, {"big.bin", noise(300000)}, {"last", "x"}});
    std::string whole = quorvane::testing::read_bytes(source);
    // The 300000 bytes of noise make up nearly the whole archive, so half of it ends inside
    // big.bin. The ZIP also loses the central directory at its end.
    whole.resize(whole.size() / 2);
    quorvane::testing::write_bytes(source, whole);
    fs::remove_all(target());
    fs::create_directory(target());
    auto cut = extract_archive(source, target());
    ASSERT_FALSE(cut) << container_name(container);
    // Where the cut is noticed depends on the container and its reader, so three kinds are
    // accepted. What matters is that it fails, has a detail text and never gets to "last".
    EXPECT_TRUE(cut.error().kind == ArchiveErrorKind::entryDataFailed ||
                cut.error().kind == ArchiveErrorKind::entryUnreadable ||
                cut.error().kind == ArchiveErrorKind::unreadableArchive)
        << describe(cut.error());
    EXPECT_FALSE(cut.error().detail.empty());
    EXPECT_FALSE(fs::exists(target() / "last")) << container_name(container);
  }
}

// Each extracted file is flushed as the scope's rule asks of its own handle:
// a write-back failure met while the file was open, which another flush saw
// first, fails the extraction where the rule asks for the file's own flush
// (a file system of a type not known to report it to the scope's flush, or
// another one than the scope held), and is left to the scope's flush where
// it does not.
TEST_F(ExtractTest, EachFileIsFlushedAsTheScopesRuleAsksOfItsOwnHandle) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-archive");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  const std::string data = quorvane::testing::incompressible_bytes(256 << 10);
  // The archive is taken into memory because it is fed through a pipe below, not read from its
  // file.
  const std::string bytes = quorvane::testing::read_bytes(build(Container::tarGz, {{"jdk/bin/big", data}}));
  struct Case {
    const char* what;
    // The file system type reported for the scratch folder while the scope is taken and used.
    long held_type;
    fs::path target;
    // True where the extraction itself must report the failure, false where it succeeds and the
    // scope's flush reports it.
    bool flushed_here;
  };
  // The first and third rows have the same type and differ only in the target's place, so the
  // third shows that being on another file system is enough to ask for the file's own flush.
  const Case cases[] = {
      {"ext4", quorvane::testing::kExt4Type, scratch_ / "ext4", false},
      {"FUSE", quorvane::testing::kFuseType, scratch_ / "fuse", true},
      {"another file system", quorvane::testing::kExt4Type, *other / "other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(c.target);
    quorvane::testing::GivenFileSystemType given(scratch_.path(), c.held_type);
    // Only the scratch folder is held, which leaves the third row's target outside the scope.
    auto held = platform::FlushScope::hold(std::vector{scratch_.path()});
    ASSERT_TRUE(held);
    const fs::path file = c.target / "jdk/bin/big";
    // The failure has to strike while big is still open. The archive is therefore split in the
    // middle of its data, and the file's path is given along with the callback that injects the
    // failure into the target's file system.
    quorvane::testing::PipedArchive piped(scratch_ / (c.target.filename().string() + ".pipe"), bytes,
                                          bytes.size() / 2, file, [&] {
                                            EXPECT_TRUE(platform::inject_seen_write_back_failure(
                                                c.target, std::make_error_code(std::errc::io_error)));
                                          });
    ExtractOptions options;
    // A pipe cannot be rewound once its first bytes are read, so the format is stated instead of
    // detected.
    options.format = ArchiveFormat::tarGz;
    options.file_sync = held->file_sync_rule();
    auto extracted = extract_archive(piped.path(), c.target, options);
    EXPECT_TRUE(piped.finish()) << "the file never came";
    if (c.flushed_here) {
      ASSERT_FALSE(extracted);
      EXPECT_EQ(extracted.error().kind, ArchiveErrorKind::writeFailed);
      EXPECT_EQ(extracted.error().path, file);
    } else {
      ASSERT_TRUE(extracted) << describe(extracted.error());
      EXPECT_EQ(quorvane::testing::read_bytes(file), data);
      // The extraction succeeded without reporting the failure, so it must come out here; a flush
      // that succeeded would mean it was lost.
      EXPECT_FALSE(held->flush());
    }
  }
}

// Failures that come before a file is written: the source cannot be opened or understood, the
// target is missing, or the entry cannot be decrypted. Each must have its own kind and a detail
// text, and leave the target empty.
TEST_F(ExtractTest, UnreadableInputsAndTargetsAreTold) {
  const fs::path garbage = scratch_ / "garbage.zip";
  quorvane::testing::write_bytes(garbage, noise(4096));
  archives_.insert("garbage.zip");
  const fs::path zip = build(Container::zip, {{"a", "a"}});
  // The archive's structure is readable without the passphrase and only the content is encrypted,
  // so the error concerns the entry and not the archive.
  const fs::path encrypted = build(Container::zip, {{"secret.txt", "secret"}}, "pass");

  struct Case {
    const char* label;
    fs::path source;
    fs::path target;
    ArchiveFormat format;
    ArchiveErrorKind kind;
  };
  // "zip read as tar.gz" uses a sound archive, so the failure comes from the forced format alone.
  // "missing target" expects an error because the target folder is not created for the caller.
  const Case cases[] = {
      {"missing archive", scratch_ / "missing.zip", target(), ArchiveFormat::detect, ArchiveErrorKind::openFailed},
      {"not an archive", garbage, target(), ArchiveFormat::detect, ArchiveErrorKind::unreadableArchive},
      {"zip read as tar.gz", zip, target(), ArchiveFormat::tarGz, ArchiveErrorKind::unreadableArchive},
      {"missing target", zip, scratch_ / "nowhere", ArchiveFormat::zip, ArchiveErrorKind::targetUnavailable},
      {"encrypted entry", encrypted, target(), ArchiveFormat::zip, ArchiveErrorKind::entryUnreadable},
  };
  for (const auto& c : cases) {
    ExtractOptions options;
    options.format = c.format;
    auto result = extract_archive(c.source, c.target, options);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error().kind, c.kind) << c.label << ": " << describe(result.error());
    EXPECT_FALSE(result.error().detail.empty()) << c.label;
  }
  EXPECT_TRUE(fs::is_empty(target()));
  // Also shows that "nowhere" was not created, since it would be an extra name in the scratch
  // folder.
  expect_nothing_outside("unreadable");
}

TEST(FailureText, EachKindTakesItsWordingAndNamesWhatItIsAbout) {
  // Every field gets a different word, so a message built from the wrong field cannot match by
  // chance.
  const FailureWording wording{.open_failed = "open",
                               .unreadable_archive = "unreadable",
                               .entry_unreadable = "entry",
                               .entry_kind = "ZIP",
                               .target_unavailable = "target",
                               .create_folder_failed = "folder",
                               .create_parent_failed = "parent",
                               .create_file_failed = "file",
                               .too_large = "too large",
                               .write_failed = "write"};
  struct Case {
    ArchiveErrorKind kind;
    fs::path path;
    std::string message;
  };
  const fs::path archive = "/a.jar";
  const fs::path made = "/out/x";
  // Failures about the archive or an entry carry the archive's path; those about writing carry the
  // path being made. The detail "d" follows most wordings after a colon, but tooLarge stands
  // alone, and the unsafe name has a fixed sentence that takes just the entry kind and name.
  const Case cases[] = {
      {ArchiveErrorKind::openFailed, archive, "open: d"},
      {ArchiveErrorKind::entryUnreadable, archive, "entry #3: d"},
      {ArchiveErrorKind::unsafeName, archive, "L'entree ZIP 'n' est invalide pour une extraction securisee."},
      {ArchiveErrorKind::createFileFailed, made, "file: d"},
      {ArchiveErrorKind::tooLarge, archive, "too large"},
      {ArchiveErrorKind::writeFailed, made, "write: d"},
  };
  for (const Case& c : cases) {
    // The error holds the same path, name, index and detail in every row, so differences in the
    // result come from the kind alone. Where the archive's path is expected, it must come from the
    // second argument of failure_text, as error.path is "/out/x" throughout.
    const ArchiveError error{c.kind, made, "n", 3, "d"};
    const FailureText text = failure_text(error, archive, wording);
    EXPECT_EQ(text.path, c.path) << kind_name(c.kind);
    EXPECT_EQ(text.message, c.message) << kind_name(c.kind);
  }
}

}  // namespace
}  // namespace quorvane::archive
