// The synchronisation of `mods`: a fresh pack through the bounded pool, a
// ready pack with extras and a personal mod, a failure in the middle, links,
// and the refusal while the game runs.

#include "minecraft/modpack/sync.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "minecraft/instance/process_slot.hpp"
#include "minecraft/modpack/state_command.hpp"
#include "minecraft/modpack/user_content_manifest.hpp"
#include "platform/durable_files.hpp"
#include "modpack_test_support.hpp"
#include "support/failing_disk.hpp"
#include "support/flush_seams.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using documents::ModpackStatus;
using Names = std::vector<std::string>;
using Code = MinecraftErrorCode;

storage::InstanceConfig main_instance() {
  storage::InstanceConfig instance;
  instance.loader = "forge";
  instance.minecraftVersion = "1.20.1";
  instance.forgeVersion = "47.4.10";
  return instance;
}

// The twenty kept files of the fresh pack: a nested jar, an upper-case digest,
// and a configuration entry that is not ours to place.
std::vector<PackFile> fresh_pack() {
  std::vector<PackFile> files = numbered_pack(18);
  files[3].upperCaseDigest = true;
  files.push_back({"mods/sub/x.jar", "nested"});
  files.push_back({"mods/a.jar", "lower a"});
  files.insert(files.begin() + 5, PackFile{"config/quorvane.toml", "option=1"});
  return files;
}

Names lines_with(const std::string& log, const std::string& prefix) {
  Names found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

std::vector<std::string> part_files_below(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".part-") != std::string::npos) names.push_back(entry.path());
  }
  return names;
}

TEST(ModpackSync, ThePoolFollowsTheProcessorsBetweenFourAndEightAndNeverExceedsTheFiles) {
  EXPECT_EQ(modpack_concurrency(16u, 1), 1u);
  EXPECT_EQ(modpack_concurrency(2u, 100), 4u);
  EXPECT_EQ(modpack_concurrency(6u, 100), 6u);
  EXPECT_EQ(modpack_concurrency(16u, 100), 8u);
  EXPECT_EQ(modpack_concurrency(std::nullopt, 100), 4u);
  EXPECT_EQ(modpack_concurrency(8u, 0), 0u);
}

TEST(ModpackSync, TheProcessorCountIsTheProcessorsThisProcessMayUse) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_EQ(reported_processor_count(), static_cast<unsigned>(CPU_COUNT(&allowed)));

  // A thread narrowed to one processor (as `taskset -c N` narrows a process)
  // counts one, however many the machine has.
  std::optional<unsigned> narrowed;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (sched_setaffinity(0, sizeof(one), &one) == 0) narrowed = reported_processor_count();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

TEST(ModpackSync, AFreshPackIsCheckedThenDownloadedWithinThePoolLimit) {
  ModpackWorld world;
  const std::vector<PackFile> files = fresh_pack();
  world.publish(files);
  InFlightCounter counter;
  for (const PackFile& file : files) {
    world.server().handle("GET", ModpackWorld::file_route(file.path), counter.serving(file.content, 40ms));
  }

  auto state = check_main_instance_modpack_state(world.services());
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(state->status, ModpackStatus::Missing);
  EXPECT_EQ(state->missingFiles.size(), 20u);
  EXPECT_EQ(state->totalFiles, 20u);
  EXPECT_EQ(world.file_requests(), 0u);
  EXPECT_TRUE(world.mods_listing().empty());

  ::testing::internal::CaptureStderr();
  // Two processors: the pool holds four downloads at once.
  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance(), 2u);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced) << synced.error().message << " " << synced.error().details.value_or("");
  EXPECT_EQ(synced->downloadedFiles, 20u);
  EXPECT_EQ(synced->reusedFiles, 0u);
  EXPECT_EQ(synced->deletedFiles, 0u);
  EXPECT_EQ(synced->totalFiles, 20u);
  EXPECT_EQ(synced->state.status, ModpackStatus::Ready);
  EXPECT_EQ(synced->packName, "Quorvane RP");
  EXPECT_EQ(synced->modsDir, world.mods());
  EXPECT_LE(counter.most(), 4);
  EXPECT_GE(counter.most(), 2);
  EXPECT_EQ(world.file_requests(), 20u);
  EXPECT_TRUE(world.server().requests_to("/pack/config/quorvane.toml").empty());
  EXPECT_EQ(read_bytes(world.mods() / "sub/x.jar"), "nested");
  EXPECT_EQ(lines_with(log, "[modpack] Materializing "), Names{"20 file(s) with concurrency 4"});
  EXPECT_EQ(lines_with(log, "[modpack] Synchronizing modpack ").size(), 1u);

  auto after = check_main_instance_modpack_state(world.services());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, ModpackStatus::Ready);
}

TEST(ModpackSync, AReadyPackIsReusedWhileExtrasGoInByteOrderAndThePersonalModComesBack) {
  ModpackWorld world;
  const std::vector<PackFile> files = fresh_pack();
  world.publish(files);
  ASSERT_TRUE(synchronize_modpack_files(world.services(), world.paths(), main_instance()));
  const std::size_t first_requests = world.file_requests();

  world.put_mod("notes.txt", "notes");
  world.put_mod("old/nested/old.jar", "old");
  world.put_mod("A.jar", "case variant of a.jar");
  const std::string stale_part = ".mod00.jar.part-77-1600000000000000000";
  // A download of this very process still writes into it.
  const std::string young_part = ".mod01.jar.part-" + std::to_string(::getpid()) + "-1700000000000000000";
  world.put_mod(stale_part, "stale");
  fs::last_write_time(world.mods() / stale_part, fs::file_time_type::clock::now() - std::chrono::hours(48));
  world.put_mod(young_part, "running");
  world.put_user_mod("mine.jar", "my own mod");

  ::testing::internal::CaptureStderr();
  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced) << synced.error().message << " " << synced.error().details.value_or("");
  EXPECT_EQ(world.file_requests(), first_requests);
  EXPECT_EQ(synced->reusedFiles, 20u);
  EXPECT_EQ(synced->downloadedFiles, 0u);
  EXPECT_EQ(synced->deletedFiles, 4u);
  const fs::path mods = world.mods();
  EXPECT_EQ(lines_with(log, "[modpack] Removing extra local mod "),
            (Names{(mods / stale_part).string(), (mods / "A.jar").string(), (mods / "notes.txt").string(),
                   (mods / "old/nested/old.jar").string()}));
  EXPECT_FALSE(fs::exists(mods / "old"));  // pruned up to `mods`
  EXPECT_TRUE(fs::exists(mods / young_part));
  EXPECT_EQ(read_bytes(mods / "mine.jar"), "my own mod");
  EXPECT_EQ(synced->state.status, ModpackStatus::Ready);

  const auto manifest = read_user_content_manifest(world.paths().gameDir);
  EXPECT_EQ(manifest.injectedFiles, Names{"mine.jar"});
  ASSERT_EQ(manifest.trackedFiles.size(), 1u);
  EXPECT_EQ(manifest.trackedFiles[0].relativePath, "mods/mine.jar");
}

TEST(ModpackSync, AFailureStartsNothingNewLetsRunningDownloadsFinishAndKeepsTheRest) {
  ModpackWorld world;
  const std::vector<PackFile> files = numbered_pack(20);
  world.publish(files);
  const std::string failing = ModpackWorld::file_route(files[3].path);
  world.server().script("GET", failing, {FakeResponse::with_status(404)});
  // The slow files come well after the failure's answer, however long a
  // loaded machine takes to send the failing request.
  for (int slow : {0, 1, 2}) {
    world.server().handle("GET", ModpackWorld::file_route(files[slow].path),
                          [&world, &failing, content = files[slow].content](const fakes::RecordedRequest&) {
                            const auto deadline = std::chrono::steady_clock::now() + 30s;
                            for (;;) {
                              const auto answered = world.server().requests_to(failing);
                              if (!answered.empty() && answered[0].answeredAt) break;
                              if (std::chrono::steady_clock::now() >= deadline) break;
                              std::this_thread::sleep_for(10ms);
                            }
                            std::this_thread::sleep_for(1500ms);
                            return FakeResponse::ok(content);
                          });
  }
  world.put_mod("extra.txt", "kept on failure");
  world.put_user_mod("mine.jar", "mine");
  world.put_mod("mine.jar", "mine");  // injected by an earlier run

  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance(), 2u);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().code, Code::modpackFileDownloadFailed);
  EXPECT_EQ(synced.error().path, world.mods() / "mod03.jar");
  for (std::size_t i = 4; i < files.size(); ++i) {
    EXPECT_TRUE(world.server().requests_to(ModpackWorld::file_route(files[i].path)).empty()) << i;
  }
  for (int slow : {0, 1, 2}) EXPECT_EQ(read_bytes(world.mods() / fs::path(files[slow].path).filename()), files[slow].content);
  EXPECT_EQ(world.mods_listing(), (Names{"extra.txt", "mod00.jar", "mod01.jar", "mod02.jar"}));
  EXPECT_TRUE(part_files_below(world.mods()).empty());
  EXPECT_TRUE(read_user_content_manifest(world.paths().gameDir).injectedFiles.empty());
  EXPECT_TRUE(fs::exists(world.paths().userModsDir / "mine.jar"));
}

// A write-back failure of the downloads that another flush of the file system
// saw first (a second launcher, a backup tool) still fails the
// synchronisation: `mods` is held from before its first write. It ends
// there, before the extras go and the personal mods come in.
TEST(ModpackSync, AWriteBackFailureAnotherFlushSawFirstFailsTheSynchronisation) {
  ModpackWorld world;
  const std::vector<PackFile> files = numbered_pack(3);
  world.publish(files);
  world.server().handle("GET", ModpackWorld::file_route(files[1].path), [&](const fakes::RecordedRequest&) {
    EXPECT_TRUE(platform::inject_seen_write_back_failure(world.mods(), std::make_error_code(std::errc::io_error)));
    return FakeResponse::ok(files[1].content);
  });
  world.put_mod("extra.txt", "extra");
  world.put_user_mod("mine.jar", "mine");

  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().code, Code::modpackFileWriteFailed);
  EXPECT_EQ(synced.error().message, "Impossible d'ecrire un fichier du modpack dans '" + world.mods().string() + "'.");
  EXPECT_EQ(synced.error().path, world.mods());
  EXPECT_EQ(synced.error().details, "Input/output error (os error 5)");
  EXPECT_EQ(world.mods_listing(), (Names{"extra.txt", "mod00.jar", "mod01.jar", "mod02.jar"}));
  EXPECT_TRUE(read_user_content_manifest(world.paths().gameDir).injectedFiles.empty());
}

// On an overlay, whose flush is not told of a write-back failure of the
// disk below that another flush of the overlay saw first, each download is
// flushed through the handle that wrote it. A disk that failed to take
// big.jar fails the synchronisation, though another process flushed the
// overlay after big.jar was written and the disk then regained room before
// the synchronisation's own flush.
void sync_on_a_failing_overlay(ModpackWorld& world) {
  const std::vector<PackFile> files{{"mods/big.jar", std::string(1 << 20, 'b')}, {"mods/small.jar", "small"}};
  world.publish(files);
  // From the first byte of big.jar on: what the synchronisation wrote before
  // (the personal mods' record) was flushed and reached the disk.
  world.server().handle("GET", ModpackWorld::file_route(files[0].path), [&](const fakes::RecordedRequest&) {
    quorvane::testing::fill_failing_disk();
    return FakeResponse::ok(files[0].content);
  });
  std::optional<bool> other_flush_failed;
  world.server().handle("GET", ModpackWorld::file_route(files[1].path), [&](const fakes::RecordedRequest&) {
    // Once big.jar is in place, unflushed; it never is where its own flush failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!fs::exists(world.mods() / "big.jar") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fs::exists(world.mods() / "big.jar")) {
      other_flush_failed = quorvane::testing::another_process_flush_fails(world.mods());
    }
    quorvane::testing::let_failing_disk_regain_room();
    return FakeResponse::ok(files[1].content);
  });
  world.put_user_mod("mine.jar", "mine");

  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  quorvane::testing::let_failing_disk_regain_room();
  ASSERT_FALSE(synced) << "ready; the other flush: "
                       << (other_flush_failed ? (*other_flush_failed ? "failed" : "succeeded") : "not run");
  EXPECT_EQ(synced.error().code, Code::modpackFileWriteFailed);
  EXPECT_EQ(synced.error().path, world.mods() / "big.jar");
  EXPECT_FALSE(fs::exists(world.mods() / "big.jar"));
  EXPECT_TRUE(read_user_content_manifest(world.paths().gameDir).injectedFiles.empty());
}

TEST(ModpackSync, OnAnOverlayAWriteBackFailureAnotherFlushSawFirstFailsTheSynchronisation) {
  if (quorvane::testing::failing_disk_folder()) {
    ModpackWorld world;  // below TMPDIR: on the overlay
    return sync_on_a_failing_overlay(world);
  }
  const auto run = quorvane::testing::run_again_on_failing_disk(quorvane::testing::FailingDiskLayout::overlay);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

// The same with the data folder on a plain ext4 and only `mods` an overlay
// over the failing disk.
TEST(ModpackSync, WithModsAnOverlayOverAFailingDiskAWriteBackFailureAnotherFlushSawFirstFailsTheSynchronisation) {
  if (quorvane::testing::failing_disk_folder()) {
    ModpackWorld world;  // below TMPDIR: on the plain disk
    fs::create_directories(world.mods());
    const quorvane::testing::FailingOverlay overlay(world.mods());
    ASSERT_TRUE(overlay.mounted()) << overlay.output();
    return sync_on_a_failing_overlay(world);
  }
  const auto run =
      quorvane::testing::run_again_on_failing_disk(quorvane::testing::FailingDiskLayout::overlaysBelowPlainDisk);
  if (!run.made) GTEST_SKIP() << run.output;
  EXPECT_TRUE(run.passed) << run.output;
}

TEST(ModpackSync, LinksInModsAreRemovedThemselvesAndWhatTheyLeadToStays) {
  ModpackWorld world;
  world.publish({{"mods/a.jar", "a"}});
  world.put("outside/keep.jar", "kept");
  fs::create_directories(world.mods() / "deep");
  fs::create_directory_symlink(world.root() / "outside", world.mods() / "shared");
  fs::create_directory_symlink("..", world.mods() / "deep/loop");

  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  ASSERT_TRUE(synced) << synced.error().message;
  EXPECT_EQ(synced->deletedFiles, 2u);
  EXPECT_EQ(world.mods_listing(), Names{"a.jar"});
  EXPECT_EQ(read_bytes(world.root() / "outside/keep.jar"), "kept");
}

// Runs `script` through sh in a private mount namespace of a child, so that
// what it mounts goes with it; the real commands run there through
// quorvane-invoke on the world's data folder and content server, with $MODS
// the world's `mods`, $INVOKE the tool and $OUT the world's root. False where
// no such namespace can be made (or the tool is missing): the caller skips.
bool run_with_own_mounts(ModpackWorld& world, const std::string& script) {
  const fs::path invoke = fs::path(QUORVANE_BUILD_DIR) / "quorvane-invoke";
  if (!fs::exists(invoke) || std::system("unshare -rm true >/dev/null 2>&1") != 0) return false;
  quorvane::testing::ScopedEnv env;
  env.set("APPDATA", world.root().string());
  env.set("QUORVANE_CONTENT_ORIGIN", world.server().origin());
  env.set("MODS", world.mods().string());
  env.set("INVOKE", invoke.string());
  env.set("OUT", world.root().string());
  env.set("SCRIPT", script);
  EXPECT_EQ(std::system("unshare -rm sh -c \"$SCRIPT\""), 0);
  return true;
}

TEST(ModpackSync, AnotherFileSystemMountedInModsIsLeftAlone) {
  ModpackWorld world;
  world.publish({{"mods/a.jar", "a"}});
  fs::create_directories(world.mods() / "mnt");
  if (!run_with_own_mounts(world, "mount -t tmpfs none \"$MODS/mnt\" && echo kept > \"$MODS/mnt/other.jar\" && "
                                  "{ \"$INVOKE\" sync_main_instance_modpack > \"$OUT/reply.json\" 2>/dev/null; "
                                  "cat \"$MODS/mnt/other.jar\" > \"$OUT/seen.txt\"; }")) {
    GTEST_SKIP() << "no private mount namespace or no quorvane-invoke here";
  }
  const std::string reply = read_bytes(world.root() / "reply.json");
  EXPECT_NE(reply.find("\"deletedFiles\":0,"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"status\":\"ready\""), std::string::npos) << reply;
  EXPECT_EQ(read_bytes(world.root() / "seen.txt"), "kept\n");
  EXPECT_EQ(world.mods_listing(), Names{"a.jar"});  // the mount's folder, empty once it is gone
}

// A manifest file below a folder of `mods` that is another mount, there with
// the right bytes: the walk does not enter that folder, so the state check
// would never find what the synchronisation writes there. The state check and
// each synchronisation in a row give the same refusal naming the folder,
// before anything is written: nothing is downloaded, the extra and the
// personal mod's copy stay, and what the mount holds is left as it was.
TEST(ModpackSync, AManifestFileBelowAnotherMountInModsIsRefusedAlikeByTheStateAndEverySynchronisation) {
  for (const std::string file : {"mods/sub/x.jar", "mods/sub/deep/x.jar"}) {
    SCOPED_TRACE(file);
    ModpackWorld world;
    world.publish({{"mods/a.jar", "a"}, {file, "x"}});
    world.put_mod("old.jar", "old");
    world.put_user_mod("mine.jar", "mine");
    world.put_mod("mine.jar", "mine");
    fs::create_directories(world.mods() / "sub");
    const std::string script =
        "placed=\"$MODS/" + file.substr(5) +
        "\"; mount -t tmpfs none \"$MODS/sub\" && mkdir -p \"${placed%/*}\" && printf x > \"$placed\" && "
        "for step in state sync1 sync2; do "
        "  command=sync_main_instance_modpack; [ $step = state ] && command=check_main_instance_modpack_state; "
        "  \"$INVOKE\" $command > \"$OUT/$step.json\" 2>/dev/null; echo $? > \"$OUT/$step.status\"; "
        "done; (cd \"$MODS/sub\" && find . -type f > \"$OUT/mount.txt\"); cat \"$placed\" > \"$OUT/placed.txt\"";
    if (!run_with_own_mounts(world, script)) GTEST_SKIP() << "no private mount namespace or no quorvane-invoke here";

    const fs::path folder = world.mods() / "sub";
    const std::string refusal = fmt::format(
        "{{\"code\":\"instanceStateInvalid\",\"details\":\"Le modpack doit y placer '{}'. Demontez ce dossier, puis "
        "relancez l'operation.\",\"message\":\"Le dossier '{}' est un autre systeme de fichiers monte dans mods: le "
        "launcher refuse d'y placer les fichiers du modpack.\",\"path\":\"{}\"}}\n",
        file, folder.string(), folder.string());
    for (const char* step : {"state", "sync1", "sync2"}) {
      SCOPED_TRACE(step);
      EXPECT_EQ(read_bytes(world.root() / (std::string(step) + ".json")), refusal);
      EXPECT_EQ(read_bytes(world.root() / (std::string(step) + ".status")), "1\n");
    }
    EXPECT_EQ(world.file_requests(), 0u);
    EXPECT_EQ(world.mods_listing(), (Names{"mine.jar", "old.jar"}));
    EXPECT_EQ(read_bytes(world.root() / "mount.txt"), "./" + file.substr(9) + "\n");
    EXPECT_EQ(read_bytes(world.root() / "placed.txt"), "x");
  }
}

// A link on the way to a manifest file is an extra like any other, also one
// that leads to another file system: it is removed, not taken for a mount.
TEST(ModpackSync, ALinkOnTheWayToAnotherFileSystemIsRemovedNotRefused) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-modpack");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  ModpackWorld world;
  world.publish({{"mods/lib/a.jar", "a"}});
  write_bytes(*other / "keep.jar", "kept");
  fs::create_directories(world.mods());
  fs::create_directory_symlink(other->path(), world.mods() / "lib");

  auto state = check_main_instance_modpack_state(world.services());
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(state->extraFiles, Names{"mods/lib"});
  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  ASSERT_TRUE(synced) << synced.error().message;
  EXPECT_EQ(synced->state.status, ModpackStatus::Ready);
  EXPECT_EQ(world.mods_listing(), Names{"lib/a.jar"});
  EXPECT_EQ(read_bytes(*other / "keep.jar"), "kept");
}

TEST(ModpackSync, AnEmptyPackEmptiesModsButForThePersonalMods) {
  ModpackWorld world;
  world.publish({});
  world.put_mod("x/y/z.jar", "z");
  world.put_mod("x/keep/other.jar", "o");
  world.put_user_mod("Mine.JAR", "mine");
  ::testing::internal::CaptureStderr();
  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->totalFiles, 0u);
  EXPECT_TRUE(lines_with(log, "[modpack] Materializing ").empty());
  EXPECT_EQ(world.mods_listing(), Names{"Mine.JAR"});
}

TEST(ModpackSync, AnOfficialNamedPersonalModFailsTheInjectionAfterTheModpackIsComplete) {
  ModpackWorld world;
  world.publish({{"mods/a.jar", "a"}});
  world.put_user_mod("a.jar", "mine");
  auto synced = synchronize_modpack_files(world.services(), world.paths(), main_instance());
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().code, Code::userModsSyncFailed);
  EXPECT_EQ(synced.error().message, "Un mod personnel porte le meme nom qu'un mod officiel du modpack.");
  EXPECT_EQ(read_bytes(world.mods() / "a.jar"), "a");
}

TEST(ModpackSync, PruningStopsAtAFolderThatStillHoldsSomethingAndNeverRemovesMods) {
  ModpackWorld world;
  world.put_mod("x/y/z.jar", "z");
  world.put_mod("x/other.jar", "o");
  fs::remove(world.mods() / "x/y/z.jar");
  ASSERT_TRUE(prune_empty_mod_directories(world.mods() / "x/y", world.mods()));
  EXPECT_FALSE(fs::exists(world.mods() / "x/y"));
  EXPECT_TRUE(fs::exists(world.mods() / "x/other.jar"));
  fs::remove(world.mods() / "x/other.jar");
  ASSERT_TRUE(prune_empty_mod_directories(world.mods() / "x", world.mods()));
  EXPECT_FALSE(fs::exists(world.mods() / "x"));
  EXPECT_TRUE(fs::exists(world.mods()));
  EXPECT_TRUE(prune_empty_mod_directories(world.root(), world.mods()));  // outside: untouched
  EXPECT_TRUE(fs::exists(world.root()));
}

TEST(ModpackSync, TheCommandIsRefusedWhileTheGameRuns) {
  ModpackWorld world;
  world.publish({{"mods/a.jar", "a"}});
  auto child = platform::spawn_with_line_callbacks({"/bin/sleep", {"30"}}, nullptr, nullptr);
  ASSERT_TRUE(child) << child.error().message;
  lock_game_process_state().state().record.emplace(GameProcessRecord{std::move(*child), {}});

  auto refused = sync_main_instance_modpack(world.services());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, Code::mainInstanceAlreadyRunning);
  EXPECT_TRUE(world.server().requests().empty());

  {
    auto slot = lock_game_process_state();
    ASSERT_TRUE(slot.state().record->child.kill());
    ASSERT_TRUE(slot.state().record->child.wait());
  }
  auto synced = sync_main_instance_modpack(world.services());
  ASSERT_TRUE(synced) << synced.error().message;
  EXPECT_EQ(synced->downloadedFiles, 1u);
}

}  // namespace
}  // namespace quorvane::minecraft
