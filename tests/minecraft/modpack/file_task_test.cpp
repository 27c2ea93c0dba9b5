// One modpack file: reused when right, otherwise downloaded and verified,
// with retries only for transient failures.

#include "minecraft/modpack/file_task.hpp"

#include <gtest/gtest.h>

#include "modpack_test_support.hpp"
#include "platform/durable_files.hpp"
#include "support/flush_seams.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using Code = MinecraftErrorCode;

// A game folder, a fake server and one official content. Jobs take their digest and size from
// `content`, so a test provokes a bad download by serving other bytes rather than by editing the
// job.
struct TaskWorld {
  ModpackWorld world;
  std::string content = "the official jar";

  // `path` must begin with "mods/", because substr(5) cuts those five characters: "mods/lib/a.jar"
  // becomes lib/a.jar below the mods folder. Digest and size are computed at this call, so a
  // change to `content` has to come before it.
  ModpackFileJob job(std::string path = "mods/a.jar") {
    ResolvedModpackFile file{path, world.mods() / path.substr(5), world.server().url(ModpackWorld::file_route(path)),
                             sha256_of(content), content.size()};
    return ModpackFileJob{std::move(file), world.services().http(), {}};
  }
  // `path` must equal the one given to job(), as both derive the route from it. One scripted
  // answer serves repeated requests: the link test downloads twice from a single answer.
  void serve(std::vector<FakeResponse> answers, const std::string& path = "mods/a.jar") {
    world.server().script("GET", ModpackWorld::file_route(path), std::move(answers));
  }
};

// Names containing ".part-" are downloads that have not yet taken their target's place. Only
// `folder` itself is searched, not its subfolders. A missing folder counts as having none, so
// callers need not know whether a failed task created it.
std::vector<std::string> part_files(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".part-") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(ModpackFileTask, ARightFileIsReusedWithoutARequestOrALine) {
  TaskWorld t;
  t.world.put_mod("a.jar", t.content);
  auto job = t.job();
  // Upper-case hex must still match; a comparison that minds letter case would call the file wrong
  // and download it.
  job.file.sha256 = ascii_upper(job.file.sha256);
  ::testing::internal::CaptureStderr();
  auto outcome = sync_modpack_file(job);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, ModpackFileOutcome::reused);
  EXPECT_EQ(t.world.file_requests(), 0u);
}

TEST(ModpackFileTask, AWrongOrLinkedFileIsReplacedByTheDownload) {
  TaskWorld t;
  t.serve({FakeResponse::ok(t.content)});
  // 27 characters against the expected 16, so the size alone gives this file away.
  t.world.put_mod("a.jar", "a stale jar of another size");
  auto outcome = sync_modpack_file(t.job());
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, ModpackFileOutcome::downloaded);
  EXPECT_EQ(read_bytes(t.world.mods() / "a.jar"), t.content);

  // A link at the target, even to the right bytes, is not the file: the
  // download replaces the link and leaves what it pointed to alone.
  t.world.put("elsewhere.jar", t.content);
  // The first half left the right file here; it has to go before a link can take its name.
  fs::remove(t.world.mods() / "a.jar");
  fs::create_symlink(t.world.root() / "elsewhere.jar", t.world.mods() / "a.jar");
  auto relinked = sync_modpack_file(t.job());
  ASSERT_TRUE(relinked);
  EXPECT_EQ(*relinked, ModpackFileOutcome::downloaded);
  // elsewhere.jar holds the same bytes as the download, so its content alone could not show a
  // write through the link. This check tells that the link itself was replaced.
  EXPECT_FALSE(fs::is_symlink(t.world.mods() / "a.jar"));
  EXPECT_EQ(read_bytes(t.world.root() / "elsewhere.jar"), t.content);
}

TEST(ModpackFileTask, ALinkedFolderOnTheWayIsRemovedSoNothingOutsideModsIsReadOrWritten) {
  TaskWorld t;
  t.serve({FakeResponse::ok(t.content)}, "mods/lib/a.jar");
  t.world.put("outside/a.jar", "someone else's file");
  fs::create_directories(t.world.mods());
  // Through this link mods/lib/a.jar leads to outside/a.jar, the file that a careless read or
  // write would reach.
  fs::create_directory_symlink(t.world.root() / "outside", t.world.mods() / "lib");
  ::testing::internal::CaptureStderr();
  auto outcome = sync_modpack_file(t.job("mods/lib/a.jar"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, ModpackFileOutcome::downloaded);
  // Only the start is compared because further lines follow. The line names the link mods/lib, not
  // the file below it.
  EXPECT_TRUE(log.starts_with(fmt::format("[modpack] Removing extra local mod {}\n", (t.world.mods() / "lib").string())));
  EXPECT_FALSE(fs::is_symlink(t.world.mods() / "lib"));
  EXPECT_EQ(read_bytes(t.world.mods() / "lib/a.jar"), t.content);
  EXPECT_EQ(read_bytes(t.world.root() / "outside/a.jar"), "someone else's file");
  // A count of one means that no part file was left beside the foreign file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.world.root() / "outside"), fs::directory_iterator()), 1);
}

TEST(ModpackFileTask, TransientFailuresAreRetriedTwiceWithTheirLines) {
  TaskWorld t;
  // 503 counts as transient, and this answer is given to each attempt, so the retries run out.
  t.serve({FakeResponse::with_status(503)});
  auto job = t.job();
  ::testing::internal::CaptureStderr();
  auto outcome = sync_modpack_file(job);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, Code::modpackFileDownloadFailed);
  EXPECT_EQ(outcome.error().message,
            fmt::format("Impossible de telecharger un fichier du modpack depuis '{}'.", job.file.url));
  EXPECT_EQ(outcome.error().path, job.file.targetPath);
  const std::string target = job.file.targetPath.string();
  // The download line appears once, not per attempt. A retry line carries the number of the
  // attempt about to start, so the first retry is 2/3, and the wait doubles from 250 to 500 ms.
  // The whole log is compared, so an extra line fails too.
  EXPECT_EQ(log, fmt::format("[modpack] Downloading {} from {}\n"
                             "[download] Retry 2/3 for {} after 250ms\n"
                             "[download] Retry 3/3 for {} after 500ms\n",
                             target, job.file.url, target, target));
  EXPECT_EQ(t.world.server().requests().size(), 3u);
  EXPECT_TRUE(part_files(t.world.mods()).empty());
}

TEST(ModpackFileTask, FinalFailuresEndAtOnceWithTheirCode) {
  struct Case {
    const char* name;
    FakeResponse answer;
    Code code;
  };
  const std::string wrong = "the official jaR";  // same size, other digest
  // The 404 fails by its status. The other two are successful answers whose body is wrong: "the
  // official jaR" has the right 16 bytes but another digest, and "short" has 5 bytes. Hence the
  // validation code instead of the download one.
  const std::vector<Case> cases = {
      {"404", FakeResponse::with_status(404), Code::modpackFileDownloadFailed},
      {"digest", FakeResponse::ok(wrong), Code::modpackFileValidationFailed},
      {"size", FakeResponse::ok("short"), Code::modpackFileValidationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the request count and the mods folder free of the previous
    // case.
    TaskWorld t;
    t.serve({c.answer});
    auto job = t.job();
    auto outcome = sync_modpack_file(job);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    // A single request shows that none of these failures is retried.
    EXPECT_EQ(t.world.server().requests().size(), 1u);
    EXPECT_FALSE(fs::exists(job.file.targetPath));
    EXPECT_TRUE(part_files(t.world.mods()).empty());
    // The validation message names the local target; the download message, with its URL, is
    // compared in the retry test.
    if (c.code == Code::modpackFileValidationFailed) {
      EXPECT_EQ(outcome.error().message,
                fmt::format("Le fichier local du modpack '{}' est invalide ou ne correspond pas au manifest.",
                            job.file.targetPath.string()));
    }
  }
}

TEST(ModpackFileTask, AChunkedBodyWithoutEndStopsPastTheManifestSize) {
  TaskWorld t;
  // A body far longer than the entry's size, without a length, that would
  // stall for a minute after its first part.
  FakeResponse endless = FakeResponse::chunked(std::string(4 << 20, 'x'));
  // The body is 4 MiB and stalls after 1 MiB, far beyond the 16 bytes expected. With no length
  // announced, the task can notice the excess only by counting what arrives.
  endless.stallAfterBytes = 1 << 20;
  endless.stallFor = std::chrono::seconds(60);
  t.serve({endless});
  const auto started = std::chrono::steady_clock::now();
  auto outcome = sync_modpack_file(t.job());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, Code::modpackFileValidationFailed);
  // Thirty seconds is half the stall, so passing means the task gave up on the body instead of
  // waiting for the rest.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(part_files(t.world.mods()).empty());
}

TEST(ModpackFileTask, AFolderAtTheTargetFailsWhenTheDownloadReplacesIt) {
  TaskWorld t;
  t.serve({FakeResponse::ok(t.content)});
  // A file cannot be renamed over a folder. The download itself is right, so the failure comes at
  // the last step and carries the write code.
  fs::create_directories(t.world.mods() / "a.jar");
  auto outcome = sync_modpack_file(t.job());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, Code::modpackFileWriteFailed);
  EXPECT_EQ(outcome.error().message, fmt::format("Impossible de mettre a jour un fichier du modpack dans '{}'.",
                                                 (t.world.mods() / "a.jar").string()));
}

// Each download follows the synchronisation's rule, asked of its own handle:
// a file in `mods`, held from the start on a file system known to report
// every failure to the synchronisation's flush, is left to that flush; one
// taken for FUSE, or on another file system than the one held, is flushed
// through its own handle, so a write-back failure of it that another flush
// saw first fails the task and leaves nothing in place.
TEST(ModpackFileTask, EachDownloadIsFlushedAsTheSynchronisationsRuleAsksOfItsOwnHandle) {
  auto other = quorvane::testing::folder_on_another_file_system("qv-modpack");
  if (!other) GTEST_SKIP() << "/dev/shm is no file system of its own here";
  // `type` is the file system type reported for mods, `on_other` moves the target off that file
  // system, and `flushed_here` says whether the task must flush its own handle and so meet the
  // failure.
  struct Case {
    const char* what;
    long type;
    bool on_other;
    bool flushed_here;
  };
  // The second case changes only the type and the third only the place, so each shows that its
  // condition alone is enough to require the task's own flush.
  const Case cases[] = {
      {"ext4", quorvane::testing::kExt4Type, false, false},
      {"FUSE", quorvane::testing::kFuseType, false, true},
      {"another file system", quorvane::testing::kExt4Type, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskWorld t;
    fs::create_directories(t.world.mods());
    // Set before hold(), so that the scope sees this type from the start.
    quorvane::testing::GivenFileSystemType given(t.world.mods(), c.type);
    auto held = platform::FlushScope::hold(std::vector{t.world.mods()});
    ASSERT_TRUE(held);
    ModpackFileJob job = t.job();
    if (c.on_other) job.file.targetPath = *other / "a.jar";
    job.fileSync = held->file_sync_rule();
    FakeResponse answer = FakeResponse::ok(t.content);
    // Runs while the answer is being sent. It waits for the part file first, because the failure
    // has to strike while the download's own handle is open. `job` is captured by reference, so
    // the hook uses the target as changed above.
    answer.midway = [&] {
      EXPECT_TRUE(quorvane::testing::wait_for_part_file(job.file.targetPath));
      EXPECT_TRUE(platform::inject_seen_write_back_failure(job.file.targetPath.parent_path(),
                                                           std::make_error_code(std::errc::io_error)));
    };
    t.serve({answer});
    ::testing::internal::CaptureStderr();
    auto outcome = sync_modpack_file(job);
    (void)::testing::internal::GetCapturedStderr();
    if (c.flushed_here) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().code, Code::modpackFileWriteFailed);
      EXPECT_EQ(outcome.error().path, job.file.targetPath);
      // The flush comes before the file takes its final name, so a failed flush leaves no target.
      EXPECT_FALSE(fs::exists(job.file.targetPath));
    } else {
      ASSERT_TRUE(outcome) << outcome.error().message;
      // The task succeeded because it left the flush to the synchronisation, and the injected
      // failure must come out here instead of being lost.
      EXPECT_FALSE(held->flush());
    }
  }
}

}  // namespace
}  // namespace quorvane::minecraft
