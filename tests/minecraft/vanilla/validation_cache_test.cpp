/*
 * Exercises the cache that lets a vanilla file be accepted by its recorded digest, size and
 * modification time. Entries are held in memory under a key derived from the path and the
 * platform, and reach the disk when the cache is saved. The tests load a cache from a scratch
 * folder, record, match or forget entries, then save it and load it again. Loading gives a usable,
 * empty cache when the file is absent or invalid, while a failed save is returned as an error.
 */
#include "minecraft/vanilla/validation_cache.hpp"

#include <gtest/gtest.h>

#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft {
namespace {

namespace fs = std::filesystem;
using platform::kLinuxPlatform;
using platform::kWindowsPlatform;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

const std::string kSha = "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838";

// Gives each test its own data folder. paths is built from temp, so temp must be declared first.
struct CacheFolder {
  TempFolder temp;
  storage::LauncherPaths paths = storage::launcher_paths_under(temp.path());
  fs::path file() const { return vanilla_validation_cache_path(paths); }
  // The temp folder is created here and not on construction, so a test that never writes also
  // covers a missing parent folder.
  void write(std::string_view text) const {
    fs::create_directories(paths.temp);
    write_bytes(file(), text);
  }
};

// Keys are compared as text, so on Windows two spellings of one path must fold to the same key,
// while on Linux case tells files apart.
TEST(ValidationCache, KeysKeepThePathOnLinuxAndFoldAsciiOnWindows) {
  EXPECT_EQ(validation_cache_key("/D/Launcher Quorvane/A.jar", kLinuxPlatform), "/D/Launcher Quorvane/A.jar");
  EXPECT_EQ(validation_cache_key("/D/Launcher Quorvane/A.jar", kWindowsPlatform), "/d/launcher quorvane/a.jar");
  // Only ASCII letters fold: É and é stay apart.
  EXPECT_NE(validation_cache_key("/x/\xc3\x89.jar", kWindowsPlatform),
            validation_cache_key("/x/\xc3\xa9.jar", kWindowsPlatform));
  // Bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(validation_cache_key(fs::path("/x/\xff.jar"), kLinuxPlatform), "/x/\xef\xbf\xbd.jar");
}

TEST(ValidationCache, UnreadableOrInvalidFilesGiveAnEmptyCache) {
  // In turn: cut-off JSON, an object without entries, an entry lacking modifiedAtMillis, a wrong
  // top-level type, and a byte that is not UTF-8.
  for (std::string_view content : {"{", "{}", R"({"entries":{"/a":{"sha1":"x","size":1}}})", "[]", "\xff"}) {
    CacheFolder folder;
    folder.write(content);
    auto cache = load_vanilla_validation_cache(folder.paths, kLinuxPlatform);
    EXPECT_TRUE(cache->snapshot().entries.empty()) << content;
  }
  CacheFolder none;
  EXPECT_TRUE(load_vanilla_validation_cache(none.paths, kLinuxPlatform)->snapshot().entries.empty());
}

// The refusals below change one thing at a time: 11 for 10 bytes, 1001 for 1000 milliseconds, a
// digest one character short, or another path.
TEST(ValidationCache, MatchesOnlyTheSameDigestSizeAndTime) {
  CacheFolder folder;
  auto cache = load_vanilla_validation_cache(folder.paths, kWindowsPlatform);
  record_validation_entry(*cache, "/D/a.jar", kSha, 10, 1000);
  EXPECT_TRUE(validation_entry_matches(*cache, "/D/a.jar", kSha, 10, 1000));
  // The path differs in case but folds to the same key. The digest is rebuilt as a separate string
  // with equal text, so the match is by content.
  EXPECT_TRUE(validation_entry_matches(*cache, "/d/A.JAR", std::string(40, 'x').replace(0, 40, kSha), 10, 1000));
  std::string upper = kSha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(validation_entry_matches(*cache, "/D/a.jar", upper, 10, 1000));
  EXPECT_FALSE(validation_entry_matches(*cache, "/D/a.jar", kSha, 11, 1000));
  EXPECT_FALSE(validation_entry_matches(*cache, "/D/a.jar", kSha, 10, 1001));
  EXPECT_FALSE(validation_entry_matches(*cache, "/D/a.jar", kSha.substr(1), 10, 1000));
  EXPECT_FALSE(validation_entry_matches(*cache, "/D/b.jar", kSha, 10, 1000));

  // Forgetting takes a finished key, not a path, so the path goes through cache->key first;
  // /D/A.jar then finds the entry recorded as /D/a.jar.
  forget_validation_entry(*cache, cache->key("/D/A.jar"));
  EXPECT_FALSE(validation_entry_matches(*cache, "/D/a.jar", kSha, 10, 1000));
  forget_validation_entry(*cache, cache->key("/D/A.jar"));  // no entry: no error
}

TEST(ValidationCache, SavesTwoSpaceJsonWithoutFinalNewlineAndReadsItBack) {
  CacheFolder folder;
  // Starting from an invalid file shows that saving replaces the old content instead of failing on
  // it or adding to it.
  folder.write("not json");
  auto cache = load_vanilla_validation_cache(folder.paths, kLinuxPlatform);
  // The time is above the 32-bit range, so the round trip would expose a narrower integer.
  record_validation_entry(*cache, "/D/a.jar", kSha, 10, 1700000000123);
  ASSERT_TRUE(save_vanilla_validation_cache(*cache, folder.paths));
  EXPECT_EQ(read_bytes(folder.file()), "{\n"
                                       "  \"entries\": {\n"
                                       "    \"/D/a.jar\": {\n"
                                       "      \"sha1\": \"" + kSha + "\",\n"
                                       "      \"size\": 10,\n"
                                       "      \"modifiedAtMillis\": 1700000000123\n"
                                       "    }\n"
                                       "  }\n"
                                       "}");
  auto again = load_vanilla_validation_cache(folder.paths, kLinuxPlatform);
  EXPECT_EQ(again->snapshot(), cache->snapshot());
}

TEST(ValidationCache, AFailedSaveNamesTheCacheFile) {
  CacheFolder folder;
  // create_directories also makes the parent, so the save fails on the target itself: a file
  // cannot take the place of a folder.
  fs::create_directories(folder.file());  // a folder where the file goes
  auto cache = load_vanilla_validation_cache(folder.paths, kLinuxPlatform);
  auto saved = save_vanilla_validation_cache(*cache, folder.paths);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, MinecraftErrorCode::vanillaFileWriteFailed);
  EXPECT_EQ(saved.error().path, folder.file());
  EXPECT_EQ(saved.error().message,
            "Impossible d'ecrire un fichier vanilla local dans '" + folder.file().string() + "'.");
}

}  // namespace
}  // namespace quorvane::minecraft
