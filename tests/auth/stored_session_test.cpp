// auth_session.json: its exact text and modes, what counts as no session, the
// expiry rule, the summary, the deletion, and the lock over changes.

#include "auth/stored_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "auth/auth_commands.hpp"
#include "auth_test_support.hpp"
#include "platform/files.hpp"
#include "services/unstored_sessions.hpp"
#include "support/other_launcher.hpp"

namespace quorvane::auth {
namespace {

using namespace testing;

constexpr std::uint64_t kNow = 1'700'000'000'000;

class StoredSessionTest : public NoTokenLeakTest {
 protected:
  AuthFakes fakes;
  Services services = fakes.services();
  storage::LauncherPaths paths = fakes.paths();
};

TEST_F(StoredSessionTest, WritesIndentedSnakeCaseOwnerOnlyAndReadsItBack) {
  StoredAuthSession full = stored_session(kNow);
  full.cape_url = "https://textures.minecraft.net/texture/cape";
  StoredAuthSession minimal = stored_session(std::nullopt);
  minimal.refresh_token.reset();
  minimal.token_type.reset();
  minimal.skin_url.reset();

  {
    const auto held = StoredSessionLock::acquire(paths).value();
    ASSERT_TRUE(write_stored_auth_session(minimal, paths, held));
  }
  EXPECT_EQ(fakes.stored_bytes(), "{\n  \"username\": \"OldName\",\n  \"uuid\": \"" + std::string(kProfileId) +
                                      "\",\n  \"access_token\": \"" + std::string(kStoredAccessToken) +
                                      "\",\n  \"minecraft_access_token\": \"" + std::string(kStoredMinecraftToken) +
                                      "\"\n}");
  EXPECT_EQ(mode_of(paths.authSessionFile), 0600u);
  EXPECT_EQ(mode_of(paths.root), 0700u);
  EXPECT_EQ(read_stored_auth_session(paths), minimal);

  {
    const auto held = StoredSessionLock::acquire(paths).value();
    ASSERT_TRUE(write_stored_auth_session(full, paths, held));
  }
  EXPECT_EQ(read_stored_auth_session(paths), full);
  EXPECT_NE(fakes.stored_bytes().find("\"expires_at\": 1700000000000,\n  \"token_type\""), std::string::npos);
  // Nothing but the session (and the lock file of its changes) is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(paths.root)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".auth_session.lock", "auth_session.json"}));
}

TEST_F(StoredSessionTest, AnOlderOpenFileIsReadAndTheNextWriteClosesItAndTheDataRoot) {
  fakes.store(stored_session(kNow));
  fs::permissions(paths.root, fs::perms(0755));
  fs::permissions(paths.authSessionFile, fs::perms(0644));
  ASSERT_TRUE(read_stored_auth_session(paths));

  const auto held = StoredSessionLock::acquire(paths).value();
  ASSERT_TRUE(write_stored_auth_session(stored_session(kNow + 1), paths, held));
  EXPECT_EQ(mode_of(paths.authSessionFile), 0600u);
  EXPECT_EQ(mode_of(paths.root), 0700u);
}

TEST_F(StoredSessionTest, AnythingButAValidRecordCountsAsNoSession) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not json", "{username"},
      {"missing minecraft token", R"({"username":"a","uuid":"b","access_token":"c"})"},
      {"not utf-8", "{\"username\":\"\xff\",\"uuid\":\"b\",\"access_token\":\"c\",\"minecraft_access_token\":\"d\"}"},
      {"wrong type", R"({"username":"a","uuid":"b","access_token":"c","minecraft_access_token":"d","expires_at":"x"})"},
  };
  EXPECT_FALSE(read_stored_auth_session(paths)) << "missing file";
  fs::create_directories(paths.root);
  for (const auto& [name, bytes] : cases) {
    write_bytes(paths.authSessionFile, bytes);
    EXPECT_FALSE(read_stored_auth_session(paths)) << name;
    auto summary = shown(get_auth_session(services));
    ASSERT_TRUE(summary) << name;
    EXPECT_FALSE(*summary) << name;
  }
  // Unknown keys are skipped.
  write_bytes(paths.authSessionFile, R"({"username":"a","uuid":"b","access_token":"c","minecraft_access_token":"d","x":1})");
  EXPECT_TRUE(read_stored_auth_session(paths));
}

TEST_F(StoredSessionTest, TheExpiryRuleKeepsASixtySecondMarginAndNeverWraps) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::optional<std::uint64_t> expires_at;
    std::uint64_t now;
    bool expired;
  };
  const Case cases[] = {
      {std::nullopt, kNow, false},
      {kNow + 60000, kNow, true},
      {kNow + 60001, kNow, false},
      {kNow - 1, kNow, true},
      {0, 0, true},
      {kMax, kNow, false},
      {kMax, kMax - 10, true},  // the limit stops at the largest value
  };
  for (const Case& c : cases) {
    StoredAuthSession s = stored_session(c.expires_at);
    EXPECT_EQ(is_session_expired(s, c.now), c.expired) << c.expires_at.value_or(0) << " at " << c.now;
  }
  using std::chrono::system_clock;
  EXPECT_EQ(unix_time_millis(system_clock::time_point(std::chrono::nanoseconds(1'234'999'999))), 1234u);
  EXPECT_EQ(unix_time_millis(system_clock::time_point(std::chrono::seconds(-5))), 0u);
}

TEST_F(StoredSessionTest, TheSummaryCarriesNoTokenAndLeavesOutWhatIsAbsent) {
  StoredAuthSession expired = stored_session(5);
  EXPECT_EQ(json::write_json_compact(build_auth_session_summary(expired)).value(),
            R"({"username":"OldName","uuid":")" + std::string(kProfileId) +
                R"(","skinUrl":"https://textures.minecraft.net/texture/old","expiresAt":5,"isActive":true})");
  StoredAuthSession bare = stored_session(std::nullopt);
  bare.skin_url.reset();
  EXPECT_EQ(json::write_json_compact(build_auth_session_summary(bare)).value(),
            R"({"username":"OldName","uuid":")" + std::string(kProfileId) + R"(","isActive":true})");

  // get_auth_session applies no expiry rule.
  fakes.store(expired);
  auto summary = shown(get_auth_session(services));
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ((*summary)->expiresAt, 5u);
  EXPECT_TRUE((*summary)->isActive);
}

TEST_F(StoredSessionTest, ClearingIgnoresOnlyAMissingFile) {
  EXPECT_TRUE(shown(clear_auth_session(services))) << "nothing stored";
  fakes.store(stored_session(kNow));
  EXPECT_TRUE(shown(clear_auth_session(services)));
  EXPECT_FALSE(fs::exists(paths.authSessionFile));

  // A deletion that fails is a failed logout, not a success.
  fs::create_directories(paths.authSessionFile / "inside");
  auto failed = shown(clear_auth_session(services));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("Impossible de supprimer la session auth '" + paths.authSessionFile.string() + "': ", 0),
            0u)
      << failed.error();
  EXPECT_TRUE(fs::exists(paths.authSessionFile));
}

TEST_F(StoredSessionTest, WithoutADataFolderTheCommandsStopBeforeTheFile) {
  services.application_data_dir = std::nullopt;
  const std::string missing = storage::app_data_missing_error().message;
  EXPECT_EQ(shown(get_auth_session(services)).error(), missing);
  EXPECT_EQ(shown(clear_auth_session(services)).error(), missing);
  EXPECT_EQ(load_session_for_launch(services).error(), missing);
}

TEST_F(StoredSessionTest, TheLaunchTakesTheStoredMinecraftTokenWhateverItsExpiry) {
  EXPECT_EQ(load_session_for_launch(services).error(), "Aucune session auth enregistrée pour le lancement.");
  fakes.store(stored_session(1));
  EXPECT_EQ(load_session_for_launch(services).value(), kStoredMinecraftToken);
}

TEST_F(StoredSessionTest, AnUpdateRereadsTheFileUnderTheLockAndChangesOnlyItsOwnFields) {
  EXPECT_EQ(update_stored_auth_session(services, paths, [](StoredAuthSession&) {}).error(),
            "Aucune session auth enregistrée.");

  fakes.store(stored_session(kNow));
  // Another operation holds the lock and replaces the refresh token meanwhile.
  std::promise<void> holding;
  std::promise<void> release;
  std::thread renewal([&] {
    const auto held = StoredSessionLock::acquire(paths).value();
    holding.set_value();
    release.get_future().wait();
    StoredAuthSession rotated = stored_session(kNow + 5);
    rotated.refresh_token = std::string(kMicrosoftRefreshToken);
    ASSERT_TRUE(write_stored_auth_session(rotated, paths, held));
  });
  holding.get_future().wait();
  auto update = std::async(std::launch::async, [&] {
    return update_stored_auth_session(services, paths, [](StoredAuthSession& s) { s.skin_url = "https://textures/new"; });
  });
  EXPECT_EQ(update.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "waits for the lock";
  release.set_value();
  renewal.join();
  ASSERT_TRUE(update.get());

  const auto after = read_stored_auth_session(paths);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(after->expires_at, kNow + 5);
  EXPECT_EQ(after->skin_url, "https://textures/new");
}

// A launcher changes the session between network calls, never back to back:
// each change here leaves the other launcher a moment to take the lock, which
// a waiter tries again every few milliseconds.
void pause_between_changes() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The other launcher records skin changes, over and over, in the session of
// the data folder it is given.
const quorvane::testing::OtherLauncherStep kChangeSkin{
    "change-skin", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      static int skin = 0;
      const std::string url = "https://textures.minecraft.net/texture/skin-" + std::to_string(++skin);
      static const Services services = quorvane::testing::services_in(arguments.at(0));
      const auto paths = storage::launcher_paths_under(arguments.at(0));
      const bool changed =
          update_stored_auth_session(services, paths, [&](StoredAuthSession& s) { s.skin_url = url; }).has_value();
      pause_between_changes();
      return changed;
    }};

// Two launchers on one data folder: this one rotates the refresh token, as a
// renewal records each grant, while the other records skin changes. Each
// rotation must find the token that the one before it stored.
TEST_F(StoredSessionTest, ASkinChangeInAnotherLauncherUndoesNoRotationOfTheRefreshToken) {
  fakes.store(stored_session(kNow));
  quorvane::testing::OtherLauncher skin_changes("change-skin", {fakes.data.path().string()});
  ASSERT_TRUE(skin_changes.started()) << skin_changes.errors();

  constexpr int kRotations = 400;
  std::string stored_last(kStoredRefreshToken);
  int lost = 0;
  for (int rotation = 1; rotation <= kRotations; ++rotation) {
    const std::string next = "M.C507_BAY.fake-rotated-refresh-" + std::to_string(rotation);
    auto rotated = update_stored_auth_session(services, paths, [&](StoredAuthSession& s) {
      if (s.refresh_token != stored_last) ++lost;
      s.refresh_token = next;
    });
    ASSERT_TRUE(rotated) << rotated.error();
    stored_last = next;
    pause_between_changes();
  }
  EXPECT_EQ(skin_changes.finish(), 0) << "skin changes that failed: " << skin_changes.errors();
  EXPECT_EQ(lost, 0) << "rotations lost in " << kRotations << " with two processes";
}

// Another launcher stopped while it changes the session file: its lock on the
// file, through a handle of its own, which this process waits for as for
// another process's. Let go by assigning an empty lock.
platform::FileLock hold_session_file(const storage::LauncherPaths& paths) {
  fs::create_directories(paths.root);
  return platform::FileLock::acquire(paths.root / ".auth_session.lock").value();
}

constexpr std::uint64_t kRenewedExpiry = kNow + 3'600'000;

// A refresh grant's tokens that the held file could not take: kept in the
// launcher after a short wait.
void keep_renewed_tokens(Services& services, const storage::LauncherPaths& paths) {
  services.session_renewal_wait = std::chrono::milliseconds(1);
  const auto renewing = SessionRenewalLock::acquire(services, paths);
  ASSERT_TRUE(renewing) << renewing.error();
  const auto kept = record_refresh_grant(
      services, paths,
      [](StoredAuthSession& s) {
        s.access_token = std::string(kMicrosoftAccessToken);
        s.refresh_token = std::string(kMicrosoftRefreshToken);
        s.expires_at = kRenewedExpiry;
      },
      *renewing);
  ASSERT_TRUE(kept) << kept.error();
}

std::optional<std::uint64_t> expiry_shown(const Services& services) {
  const auto summary = get_auth_session(services);
  if (!summary || !*summary) return std::nullopt;
  return (**summary).expiresAt;
}

// Threads of one launcher that change a kept session at once, first while the
// file is held, then once it is free: each change is made on the one before
// it. None is lost, none fails for a thread of this same launcher, and the
// kept tokens reach the file.
TEST_F(StoredSessionTest, ChangesOfAKeptSessionFromManyThreadsAtOnceAreAllKept) {
  StoredAuthSession start = stored_session(kNow);
  start.username = start.minecraft_access_token = "0";
  start.skin_url = start.cape_url = start.token_type = "0";
  fakes.store(start);
  auto other = hold_session_file(paths);
  keep_renewed_tokens(services, paths);

  using Counter = std::string& (*)(StoredAuthSession&);
  const Counter counters[] = {
      [](StoredAuthSession& s) -> std::string& { return s.username; },
      [](StoredAuthSession& s) -> std::string& { return *s.skin_url; },
      [](StoredAuthSession& s) -> std::string& { return *s.cape_url; },
      [](StoredAuthSession& s) -> std::string& { return *s.token_type; },
      // A remote result, which waits for the file before it is kept.
      [](StoredAuthSession& s) -> std::string& { return s.minecraft_access_token; },
  };
  constexpr int kHeldRounds = 60;
  constexpr int kFreeRounds = 30;
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  // A change that fails may have waited the file's whole limit: the others
  // stop at once rather than each wait it in turn for every round left.
  std::atomic<bool> failed = false;
  const auto count_at_once = [&](int rounds) {
    std::vector<std::thread> threads;
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    for (std::size_t i = 0; i < std::size(counters); ++i) {
      threads.emplace_back([&, i] {
        started.wait();
        const auto increment = [&](StoredAuthSession& s) {
          std::string& counter = counters[i](s);
          counter = std::to_string(std::stoi(counter) + 1);
        };
        for (int round = 0; round < rounds && !failed; ++round) {
          const auto changed = i + 1 == std::size(counters)
                                   ? record_remote_session_change(services, paths, increment)
                                   : update_stored_auth_session(services, paths, increment);
          if (!changed) {
            failed = true;
            const std::lock_guard lock(failures_mutex);
            failures.push_back(changed.error());
          }
        }
      });
    }
    go.set_value();
    for (std::thread& thread : threads) thread.join();
  };

  count_at_once(kHeldRounds);
  EXPECT_EQ(read_stored_auth_session(paths), start) << "stored while the file was held";
  other = platform::FileLock();
  if (!failed) count_at_once(kFreeRounds);

  ASSERT_EQ(failures, std::vector<std::string>{});
  const auto stored = read_stored_auth_session(paths);
  ASSERT_TRUE(stored);
  StoredAuthSession copy = *stored;
  for (const Counter counter : counters) EXPECT_EQ(counter(copy), std::to_string(kHeldRounds + kFreeRounds));
  EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(stored->expires_at, kRenewedExpiry);
}

// A read of the session met by a change that stores the kept session and then
// lets it go: the file it reads may be the one from before, whose refresh
// token is spent. A pipe in place of the file holds the read until the change
// is done, then hands it that older file.
TEST_F(StoredSessionTest, AReadMetByTheStoreOfAKeptSessionNeverAnswersTheSpentRefreshToken) {
  fakes.store(stored_session(kNow));
  const std::string before = fakes.stored_bytes();
  auto other = hold_session_file(paths);
  keep_renewed_tokens(services, paths);
  // The change below is the one to store the kept session, not the
  // launcher's storer: this thread takes the file's lock as soon as the other
  // launcher lets go, and keeps it (the change takes it again).
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other = platform::FileLock();
  });
  const auto held = StoredSessionLock::acquire(paths, std::chrono::seconds(20));
  letting_go.join();
  ASSERT_TRUE(held) << held.error();
  fs::remove(paths.authSessionFile);
  ASSERT_EQ(::mkfifo(paths.authSessionFile.c_str(), 0600), 0);

  auto read = std::async(std::launch::async, [&] { return read_current_auth_session(services, paths); });
  // The read must end whatever fails below (the future waits for it): the
  // pipe is opened for writing and closed, which hands it an empty file.
  int pipe = -1;
  bool handed = false;
  struct EndTheRead {
    const fs::path& fifo;
    int& pipe;
    const bool& handed;
    ~EndTheRead() {
      if (handed) return;
      for (int tries = 0; pipe < 0 && tries < 200; ++tries) {
        pipe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (pipe >= 0) ::close(pipe);
    }
  } end_the_read{paths.authSessionFile, pipe, handed};
  // Opened for writing once the read has opened it.
  for (int tries = 0; pipe < 0 && tries < 2000; ++tries) {
    pipe = ::open(paths.authSessionFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(pipe, 0) << "the read never opened the session file";
  // The older file back in place, and a change that stores the kept session.
  write_bytes(paths.root / "older", before);
  fs::rename(paths.root / "older", paths.authSessionFile);
  ASSERT_TRUE(update_stored_auth_session(services, paths, [](StoredAuthSession&) {}));
  ASSERT_EQ(read_stored_auth_session(paths)->refresh_token, kMicrosoftRefreshToken);

  ASSERT_EQ(::write(pipe, before.data(), before.size()), static_cast<ssize_t>(before.size()));
  ::close(pipe);
  handed = true;
  ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto session = read.get();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->refresh_token, kMicrosoftRefreshToken);
  EXPECT_EQ(session->expires_at, kRenewedExpiry);
}

// What becomes of kept tokens when the file changes under them: a file that
// is there but cannot be read tells nothing, and the kept session is answered
// (and stored once the file can take it); a deleted file is a sign-out, which
// drops it.
TEST_F(StoredSessionTest, KeptTokensOutliveAFileThatCannotBeReadButNotOneThatWasDeleted) {
  struct Case {
    const char* name;
    void (*change)(const storage::LauncherPaths&);
    bool kept;
    bool stored_once_free;
  };
  const Case cases[] = {
      {"not a valid record", [](const auto& p) { write_bytes(p.authSessionFile, "{\"username\":"); }, true, true},
      {"a folder, which no write replaces",
       [](const auto& p) {
         fs::remove(p.authSessionFile);
         fs::create_directories(p.authSessionFile / "inside");
       },
       true, false},
      {"deleted", [](const auto& p) { fs::remove(p.authSessionFile); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFakes fakes;
    Services services = fakes.services();
    const auto paths = fakes.paths();
    fakes.store(stored_session(kNow));
    auto other = hold_session_file(paths);
    keep_renewed_tokens(services, paths);
    c.change(paths);

    const std::optional<std::uint64_t> kept = c.kept ? std::optional(kRenewedExpiry) : std::nullopt;
    EXPECT_EQ(expiry_shown(services), kept);
    other = platform::FileLock();
    // What the launcher's storer does by itself, done here at once.
    store_kept_auth_session(services, std::chrono::seconds(5));
    EXPECT_EQ(expiry_shown(services), kept);
    EXPECT_EQ(load_session_for_launch(services).has_value(), c.kept);
    const auto stored = read_stored_auth_session(paths);
    EXPECT_EQ(stored.has_value(), c.stored_once_free);
    if (stored) {
      EXPECT_EQ(stored->refresh_token, kMicrosoftRefreshToken);
    }
  }
}

// Another launcher applied a skin and stored a new name under the same tokens
// while this one kept its renewed tokens and a skin of its own: each kept
// field is laid on the file only where the file still holds what it replaced,
// so the other launcher's later skin stays, with the kept tokens; and a name
// this launcher keeps after that, over the other's, is laid in its turn.
TEST_F(StoredSessionTest, AKeptSessionIsLaidOnWhatAnotherLauncherStoredSinceFieldByField) {
  fakes.store(stored_session(kNow));
  auto other = hold_session_file(paths);
  keep_renewed_tokens(services, paths);
  ASSERT_TRUE(record_remote_session_change(services, paths, [](StoredAuthSession& s) {
    s.skin_url = "https://textures.minecraft.net/texture/kept";
    s.cape_url = "https://textures.minecraft.net/texture/kept-cape";
  }));
  StoredAuthSession elsewhere = stored_session(kNow);
  elsewhere.username = "RenamedElsewhere";
  elsewhere.skin_url = "https://textures.minecraft.net/texture/elsewhere";
  fakes.store(elsewhere);
  ASSERT_TRUE(record_remote_session_change(services, paths, [](StoredAuthSession& s) { s.username = "RenamedHere"; }));

  StoredAuthSession expected = elsewhere;
  expected.username = "RenamedHere";
  expected.access_token = kMicrosoftAccessToken;
  expected.refresh_token = kMicrosoftRefreshToken;
  expected.expires_at = kRenewedExpiry;
  expected.cape_url = "https://textures.minecraft.net/texture/kept-cape";
  const auto summary = shown(get_auth_session(services));
  ASSERT_TRUE(summary && *summary);
  EXPECT_EQ(**summary, build_auth_session_summary(expected));

  other = platform::FileLock();
  EXPECT_TRUE(wait_until([&] { return read_stored_auth_session(paths) == expected; }))
      << fakes.stored_bytes();
}

// Kept tokens with no change after them: the launcher's storer writes them as
// soon as the file is free, with no command to ask it, and until then keeps
// the other launchers out of the renewal lock; so does the launcher's end,
// which waits a moment for the file and no longer.
TEST_F(StoredSessionTest, AKeptSessionIsStoredByTheLauncherItselfOnceTheFileIsFreeAndAtItsEnd) {
  fakes.store(stored_session(kNow));
  const std::string before = fakes.stored_bytes();
  auto other = hold_session_file(paths);
  keep_renewed_tokens(services, paths);
  EXPECT_EQ(expiry_shown(services), kRenewedExpiry);
  // The lock stays this launcher's after its renewal ended: a lock of another
  // launcher (another open file here) is refused.
  const auto renewal_lock = paths.root / ".auth_renewal.lock";
  EXPECT_FALSE(platform::FileLock::try_acquire(renewal_lock));
  std::this_thread::sleep_for(3 * UnstoredSessions::kStoreInterval);
  EXPECT_EQ(fakes.stored_bytes(), before);
  EXPECT_FALSE(platform::FileLock::try_acquire(renewal_lock));

  other = platform::FileLock();
  EXPECT_TRUE(wait_until([&] { return read_stored_auth_session(paths)->refresh_token == kMicrosoftRefreshToken; }));
  EXPECT_TRUE(wait_until([&] { return platform::FileLock::try_acquire(renewal_lock).has_value(); }))
      << "the renewal lock was not let go once the file took the kept session";

  // Kept again; the end of the launcher, with the other one letting go a
  // moment after it began to wait.
  fakes.store(stored_session(kNow));
  other = hold_session_file(paths);
  keep_renewed_tokens(services, paths);
  const auto start = std::chrono::steady_clock::now();
  store_kept_auth_session(services, std::chrono::milliseconds(100));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the end's wait had no end";
  EXPECT_EQ(fakes.stored_bytes(), before);
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other = platform::FileLock();
  });
  store_kept_auth_session(services, std::chrono::seconds(20));
  letting_go.join();
  EXPECT_EQ(read_stored_auth_session(paths)->refresh_token, kMicrosoftRefreshToken);
}

// What is still kept when the launcher's services end goes with them (as
// when the launcher is killed): the other launchers are let in again.
TEST_F(StoredSessionTest, TheOtherLaunchersAreLetInWhenTheServicesThatKeepASessionEnd) {
  fakes.store(stored_session(kNow));
  auto other = hold_session_file(paths);
  const auto renewal_lock = paths.root / ".auth_renewal.lock";
  {
    Services keeping = fakes.services();
    keep_renewed_tokens(keeping, paths);
    EXPECT_FALSE(platform::FileLock::try_acquire(renewal_lock));
  }
  EXPECT_TRUE(platform::FileLock::try_acquire(renewal_lock));
}

}  // namespace
}  // namespace quorvane::auth
