// The state of `mods` against the manifest: the case rule of each host
// profile, sizes before digests, extras, part files of running downloads,
// personal mods' copies, and links that are never followed.

#include "minecraft/modpack/local_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "minecraft/modpack/state_command.hpp"
#include "modpack_test_support.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using documents::ModpackStatus;
using Names = std::vector<std::string>;

// The versions are those manifest_document() writes. A manifest whose versions differ from the
// instance's is refused, which would leave nothing to scan against.
storage::InstanceConfig main_instance() {
  storage::InstanceConfig instance;
  instance.loader = "forge";
  instance.minecraftVersion = "1.20.1";
  instance.forgeVersion = "47.4.10";
  return instance;
}

// Resolves the document in memory, without a request to the server; "manifest-url" is only a
// label, which comes back in state.manifestUrl.
ResolvedModpackManifest resolved(const ModpackWorld& world, const std::vector<PackFile>& files,
                                 const platform::HostPlatform& host = platform::kLinuxPlatform) {
  auto manifest = resolve_modpack_manifest(manifest_document(files, world.base_url()), "manifest-url", world.mods(),
                                           main_instance(), host);
  EXPECT_TRUE(manifest);
  return *manifest;
}

// One host goes both to the resolution, which makes the official keys, and to the scan, so that
// the two sides of the comparison share a case rule. A failed scan is recorded and a default state
// returned, so the test runs on.
documents::ModpackState scan(const ModpackWorld& world, const std::vector<PackFile>& files,
                             const platform::HostPlatform& host = platform::kLinuxPlatform) {
  auto state = scan_mods_directory(world.paths(), resolved(world, files, host), host);
  EXPECT_TRUE(state) << state.error().message;
  return state.value_or(documents::ModpackState{});
}

// Changes the modification time alone. Call it after put_mod(), whose write would set the time to
// now again.
void age(const fs::path& file, std::chrono::hours hours) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - hours);
}

TEST(ModpackState, NoModsFolderMeansEveryFileIsMissing) {
  ModpackWorld world;
  // The manifest lists b before A, so the order expected below comes from sorting and not from the
  // document.
  const auto state = scan(world, {{"mods/b.jar", "b"}, {"mods/A.jar", "a"}});
  EXPECT_EQ(state.status, ModpackStatus::Missing);
  EXPECT_EQ(state.missingFiles, (Names{"mods/A.jar", "mods/b.jar"}));
  EXPECT_EQ(state.totalFiles, 2u);
  EXPECT_EQ(state.modsDir, world.mods());
  EXPECT_EQ(state.manifestUrl, "manifest-url");

  // The folder now exists but is empty, and the pack has no files: nothing to place and nothing to
  // remove counts as ready.
  fs::create_directories(world.mods());
  const auto empty = scan(world, {});
  EXPECT_EQ(empty.status, ModpackStatus::Ready);
  EXPECT_EQ(empty.totalFiles, 0u);
}

TEST(ModpackState, SizeThenDigestDecideWhetherAFileIsUpToDate) {
  ModpackWorld world;
  // Each file takes another way through the comparison. same.jar has the right bytes but an
  // upper-case digest in the manifest, so digests must compare without regard to case. short.jar
  // has 3 bytes where 5 are listed, so its size gives it away. other.jar holds "0ther", 5 bytes
  // like "other", and only the digest tells them apart.
  world.put_mod("same.jar", "same");
  world.put_mod("short.jar", "sho");
  world.put_mod("other.jar", "0ther");
  const auto state = scan(world, {{"mods/same.jar", "same", true}, {"mods/short.jar", "short"}, {"mods/other.jar", "other"}});
  EXPECT_EQ(state.outdatedFiles, (Names{"mods/other.jar", "mods/short.jar"}));
  EXPECT_TRUE(state.missingFiles.empty());
  EXPECT_EQ(state.status, ModpackStatus::Outdated);

  world.put_mod("short.jar", "short");
  world.put_mod("other.jar", "other");
  EXPECT_EQ(scan(world, {{"mods/same.jar", "same", true}, {"mods/short.jar", "short"}, {"mods/other.jar", "other"}}).status,
            ModpackStatus::Ready);
}

TEST(ModpackState, ACaseVariantIsAnExtraOnLinuxAndTheSameFileUnderTheWindowsProfile) {
  ModpackWorld world;
  world.put_mod("Foo.jar", "different");
  const std::vector<PackFile> files = {{"mods/foo.jar", "foo"}};

  const auto linux_state = scan(world, files);
  EXPECT_EQ(linux_state.missingFiles, Names{"mods/foo.jar"});
  EXPECT_EQ(linux_state.extraFiles, Names{"mods/Foo.jar"});
  EXPECT_EQ(linux_state.status, ModpackStatus::Outdated);

  // The folder on disk is unchanged; only the key rule differs. Foo.jar and foo.jar now share one
  // key, so the local file is taken for the official one, and its 9 bytes against the listed 3
  // make it outdated.
  const auto windows_state = scan(world, files, platform::kWindowsPlatform);
  EXPECT_TRUE(windows_state.missingFiles.empty());
  EXPECT_TRUE(windows_state.extraFiles.empty());
  EXPECT_EQ(windows_state.outdatedFiles, Names{"mods/foo.jar"});  // as the manifest writes it
}

TEST(ModpackState, ExtrasOutrankMissingFiles) {
  ModpackWorld world;
  world.put_mod("readme.txt", "hello");
  world.put_mod("sub/old.jar", "old");
  // A missing file alone gives Missing, as in the first test; one extra beside it turns the status
  // into Outdated. Files that are no jars and files in subfolders count as extras too.
  const auto state = scan(world, {{"mods/a.jar", "a"}});
  EXPECT_EQ(state.extraFiles, (Names{"mods/readme.txt", "mods/sub/old.jar"}));
  EXPECT_EQ(state.missingFiles, Names{"mods/a.jar"});
  EXPECT_EQ(state.status, ModpackStatus::Outdated);
}

TEST(ModpackState, APartFileOfARunningDownloadIsNoExtraButAStaleOrAbandonedOneIs) {
  ModpackWorld world;
  const std::string running = std::to_string(::getpid());
  // This name has the form of a part file, carries the pid of a live process and was just written,
  // so it is left out of the extras. Each of the next three breaks one of these conditions: .b is
  // too old, .c has no pid and number after "part-", and .d names a pid above the highest Linux
  // hands out, so no process can own it.
  world.put_mod(".a.jar.part-" + running + "-1700000000000000000", "half");
  world.put_mod(".b.jar.part-" + running + "-1700000000000000001", "half");
  world.put_mod(".c.jar.part-x", "not a download's");
  world.put_mod(".d.jar.part-2147483646-1700000000000000002", "left by a killed launcher");
  age(world.mods() / (".b.jar.part-" + running + "-1700000000000000001"), std::chrono::hours(25));
  const auto state = scan(world, {});
  EXPECT_EQ(state.extraFiles, (Names{"mods/.b.jar.part-" + running + "-1700000000000000001", "mods/.c.jar.part-x",
                                     "mods/.d.jar.part-2147483646-1700000000000000002"}));
}

TEST(ModpackState, APersonalModsCopyIsNoExtraWhileItsOriginalIsThere) {
  ModpackWorld world;
  world.put_user_mod("mine.jar", "mine");
  world.put_mod("mine.jar", "mine");
  EXPECT_EQ(scan(world, {}).status, ModpackStatus::Ready);

  // The copy in `mods` has not changed; losing its original of the same name is enough to make it
  // an extra.
  fs::remove(world.paths().userModsDir / "mine.jar");
  EXPECT_EQ(scan(world, {}).extraFiles, Names{"mods/mine.jar"});
}

TEST(ModpackState, LinksAreLocalFilesOfTheirOwnAndNeverFollowed) {
  ModpackWorld world;
  world.put("outside/keep.jar", "kept");
  world.put("outside/a.jar", "a");
  fs::create_directories(world.mods());
  fs::create_directory_symlink(world.root() / "outside", world.mods() / "shared");
  fs::create_directory_symlink(".", world.mods() / "loop");       // a cycle
  fs::create_symlink(world.root() / "outside/a.jar", world.mods() / "a.jar");  // the right bytes, elsewhere

  // Had the walk entered `shared`, keep.jar would be listed below it, and `loop` would lead back
  // into `mods` without end. Instead each link is one entry. The link a.jar stands at an official
  // path, so it is outdated and not an extra, although the bytes it leads to match the manifest.
  const auto state = scan(world, {{"mods/a.jar", "a"}});
  EXPECT_EQ(state.extraFiles, (Names{"mods/loop", "mods/shared"}));
  EXPECT_EQ(state.outdatedFiles, Names{"mods/a.jar"});
  EXPECT_EQ(read_bytes(world.root() / "outside/keep.jar"), "kept");
}

TEST(ModpackState, AModsFolderThatIsAFileCannotBeScanned) {
  ModpackWorld world;
  // Written with put() because put_mod() would create `mods` as a folder. The path must be the one
  // world.mods() gives, which the check of error().path confirms.
  world.put("Launcher Quorvane/instances/main/game/mods", "a file");
  auto state = scan_mods_directory(world.paths(), resolved(world, {}), platform::kLinuxPlatform);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code, MinecraftErrorCode::modpackDirectoryScanFailed);
  EXPECT_EQ(state.error().path, world.mods());
  EXPECT_EQ(state.error().message,
            fmt::format("Impossible d'inspecter le dossier local du modpack dans '{}'.", world.mods().string()));
}

TEST(ModpackState, TheStateCommandChangesNothingAndRepeatsItself) {
  ModpackWorld world;
  world.publish({{"mods/a.jar", "a"}, {"mods/b.jar", "b"}});
  // With z.txt as an extra and two files missing, the status must be Outdated.
  world.put_mod("z.txt", "z");
  auto first = check_main_instance_modpack_state(world.services());
  ASSERT_TRUE(first) << first.error().message;
  auto second = check_main_instance_modpack_state(world.services());
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->status, ModpackStatus::Outdated);
  EXPECT_EQ(first->packName, "Quorvane RP");
  EXPECT_EQ(first->manifestUrl, world.server().url("/quorvane/manifests/stable.json"));
  // The check works from the sizes and digests in the manifest, so no jar is requested.
  EXPECT_EQ(world.file_requests(), 0u);
  EXPECT_EQ(world.mods_listing(), Names{"z.txt"});
}

}  // namespace
}  // namespace quorvane::minecraft
