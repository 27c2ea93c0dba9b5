// auth_session.json: its exact text and modes, what counts as no session, the
// expiry rule, the summary, the deletion, and the lock over changes.

#include "auth/stored_session.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/auth_commands.hpp"
#include "auth_test_support.hpp"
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

}  // namespace
}  // namespace quorvane::auth
