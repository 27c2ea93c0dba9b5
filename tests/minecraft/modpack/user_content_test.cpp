// ".quorvane-user-mods.json": how it reads, merges, sorts and is written,
// and that concurrent changes never drop one another.

#include "minecraft/modpack/user_content_manifest.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "modpack_test_support.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using documents::UserContentKind;
using documents::UserContentManifestEntry;
using documents::UserModsInjectionManifest;
using Names = std::vector<std::string>;

// Ties a temporary game folder to the path of its manifest, so a test can plant raw bytes with
// store(), including text no writer would produce, and compare the exact bytes on disk with
// text().
struct ManifestFolder {
  TempFolder game{"qucm"};
  fs::path file() const { return user_content_manifest_path(game.path()); }
  void store(std::string_view text) const { write_bytes(file(), text); }
  std::string text() const { return read_bytes(file()); }
};

// Captures stderr only around the read, so the log holds that call's messages and nothing from the
// setup. The out parameter is overwritten each time, which lets one string serve several reads.
UserModsInjectionManifest read_logged(const ManifestFolder& folder, std::string& log) {
  ::testing::internal::CaptureStderr();
  auto manifest = read_user_content_manifest(folder.game.path());
  log = ::testing::internal::GetCapturedStderr();
  return manifest;
}

TEST(UserContentManifest, IsWrittenIndentedSortedAndWithoutAFinalLineBreak) {
  ManifestFolder folder;
  // Recorded first but expected last in trackedFiles: the order on disk comes from sorting, not
  // from insertion.
  ASSERT_TRUE(record_imported_user_content(folder.game.path(), UserContentKind::ResourcePack, {"a.zip"}));
  // Each bare name given here also yields a tracked entry of kind mod under "mods/". Names sort by
  // byte, so "C.jar" (0x43) comes before "a.jar" (0x61).
  ASSERT_TRUE(write_injected_user_mods(folder.game.path(), {"b.jar", "C.jar", "a.jar"}));
  EXPECT_EQ(folder.text(),
            "{\n"
            "  \"injectedFiles\": [\n"
            "    \"C.jar\",\n"
            "    \"a.jar\",\n"
            "    \"b.jar\"\n"
            "  ],\n"
            "  \"trackedFiles\": [\n"
            "    {\n"
            "      \"type\": \"mod\",\n"
            "      \"relativePath\": \"mods/C.jar\"\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"mod\",\n"
            "      \"relativePath\": \"mods/a.jar\"\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"mod\",\n"
            "      \"relativePath\": \"mods/b.jar\"\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"resourcePack\",\n"
            "      \"relativePath\": \"resourcepacks/a.zip\"\n"
            "    }\n"
            "  ]\n"
            "}");

  // An empty list takes away the injected names together with the mod entries they brought in,
  // while the imported resource pack stays tracked. The empty array is written as [] on one line.
  ASSERT_TRUE(write_injected_user_mods(folder.game.path(), {}));
  EXPECT_EQ(folder.text(),
            "{\n"
            "  \"injectedFiles\": [],\n"
            "  \"trackedFiles\": [\n"
            "    {\n"
            "      \"type\": \"resourcePack\",\n"
            "      \"relativePath\": \"resourcepacks/a.zip\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(UserContentManifest, AnAbsentEmptyOrInvalidFileReadsAsEmpty) {
  ManifestFolder folder;
  std::string log;
  EXPECT_EQ(read_logged(folder, log), UserModsInjectionManifest{});
  EXPECT_EQ(log, "");
  // Recording no names succeeds and must not create the file.
  ASSERT_TRUE(record_imported_user_content(folder.game.path(), UserContentKind::Mod, {}));
  EXPECT_FALSE(fs::exists(folder.file()));

  // Both lists may be left out; a bare object is a valid empty manifest, so nothing is logged.
  folder.store("{}");
  EXPECT_EQ(read_logged(folder, log), UserModsInjectionManifest{});
  EXPECT_EQ(log, "");

  // Kind names are case-sensitive: "Mod" is not "mod", and one bad entry discards the whole
  // manifest. Only the start of the message is compared, since the rest depends on the parse
  // error.
  for (const char* text : {"", R"({"trackedFiles":[{"type":"Mod","relativePath":"mods/a.jar"}]})"}) {
    folder.store(text);
    EXPECT_EQ(read_logged(folder, log), UserModsInjectionManifest{});
    EXPECT_TRUE(log.starts_with(fmt::format("[user-mods] Ignoring invalid local user content manifest '{}': ",
                                            folder.file().string())))
        << log;
  }

  // The byte 0xff can't occur in UTF-8, so this counts as a failed read and not as an invalid
  // manifest, with its own message. An ordinary literal is needed because a raw one would keep the
  // escape as text.
  folder.store("{\"injectedFiles\":[\"\xff.jar\"]}");
  EXPECT_EQ(read_logged(folder, log), UserModsInjectionManifest{});
  EXPECT_EQ(log, fmt::format("[user-mods] Unable to read local user content manifest '{}': stream did not contain "
                             "valid UTF-8\n",
                             folder.file().string()));

  // A kind may also be written as an object whose key names it and whose value is null; it reads
  // the same as the plain string "mod".
  folder.store(R"({"trackedFiles":[{"type":{"mod":null},"relativePath":"mods/a.jar"}]})");
  const auto manifest = read_logged(folder, log);
  ASSERT_EQ(manifest.trackedFiles.size(), 1u);
  EXPECT_EQ(manifest.trackedFiles[0].type, UserContentKind::Mod);
}

TEST(UserContentManifest, AnEntryIsAddedOncePerKindIgnoringCase) {
  UserModsInjectionManifest manifest;
  add_tracked_user_content(manifest, UserContentKind::Mod, "mods/x.jar");
  // Matches the first entry once case and separators are levelled, so it adds nothing.
  add_tracked_user_content(manifest, UserContentKind::Mod, "mods\\X.JAR");
  // The same path under another kind is a separate entry, and it keeps the spelling it was given.
  add_tracked_user_content(manifest, UserContentKind::ResourcePack, "MODS/x.jar");
  ASSERT_EQ(manifest.trackedFiles.size(), 2u);
  EXPECT_EQ(manifest.trackedFiles[1], (UserContentManifestEntry{UserContentKind::ResourcePack, "MODS/x.jar"}));

  UserModsInjectionManifest unsorted;
  // Pushed directly, past the duplicate check of add_tracked_user_content, so two paths differing
  // only in case coexist and sorting must keep both.
  for (const char* path : {"mods/b.jar", "mods/B.jar", "mods/a.jar"}) {
    unsorted.trackedFiles.push_back({UserContentKind::Mod, path});
  }
  // Placed at index 2, the pack splits the mods: b, B, pack, a. Sorting has to yield B (0x42), a
  // (0x61), b (0x62), then the pack.
  unsorted.trackedFiles.insert(unsorted.trackedFiles.begin() + 2, {UserContentKind::ResourcePack, "resourcepacks/a.zip"});
  sort_user_content_manifest(unsorted);
  Names order;
  for (const auto& entry : unsorted.trackedFiles) order.push_back(entry.relativePath);
  EXPECT_EQ(order, (Names{"mods/B.jar", "mods/a.jar", "mods/b.jar", "resourcepacks/a.zip"}));
}

TEST(UserContentManifest, ConcurrentChangesKeepEveryEntry) {
  ManifestFolder folder;
  std::vector<std::thread> writers;
  // Eight threads record ten distinct names each, so 80 entries must remain. Recording reads,
  // extends and rewrites the file; two overlapping rounds without mutual exclusion would lose one
  // side's entry. The index is captured by value because the loop goes on changing it.
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      for (int k = 0; k < 10; ++k) {
        const std::string name = fmt::format("pack-{}-{}.zip", i, k);
        ASSERT_TRUE(record_imported_user_content(folder.game.path(), UserContentKind::ResourcePack, {name}));
      }
    });
  }
  // The threads use the folder by reference, so they must end before the count is read and before
  // the folder goes out of scope.
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(read_user_content_manifest(folder.game.path()).trackedFiles.size(), 80u);
}

}  // namespace
}  // namespace quorvane::minecraft
