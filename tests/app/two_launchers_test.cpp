// Two launchers on one data folder, seen from the page: this test process is
// one of them, its real command table and dispatcher (reached by the page's own
// code over loopback as the window's bridge reaches them, or called directly);
// the other launcher is this test program started again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge_script.hpp"
#include "app/command_errors.hpp"
#include "app/dispatch.hpp"
#include "auth/auth_commands.hpp"
#include "auth/auth_test_support.hpp"
#include "auth/session_holders.hpp"
#include "discord_rpc/presence.hpp"
#include "fakes/fake_discord.hpp"
#include "minecraft/runtime/runtime_test_support.hpp"
#include "platform/child_process.hpp"
#include "platform/program_lookup.hpp"
#include "storage/config_files.hpp"
#include "storage/configuration_holder.hpp"
#include "storage/storage_error.hpp"
#include "support/other_launcher.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;
using namespace auth::testing;
using fakes::RecordedRequest;
using quorvane::testing::OtherLauncher;

const CallerIdentity kPage{std::string(kMainWindowLabel), std::string(kPageOrigin)};
constexpr std::uint64_t kNow = 1'700'000'000'000;

// Sends one command through the dispatcher, as the page does.
std::future<CommandReply> send(Dispatcher& dispatcher, std::string_view command, std::string_view args) {
  auto replied = std::make_shared<std::promise<CommandReply>>();
  auto reply = replied->get_future();
  dispatcher.invoke(kPage, command, args, [replied](CommandReply r) { replied->set_value(std::move(r)); });
  return reply;
}

// Its reply, waiting `limit` at most.
std::optional<CommandReply> reply_within(Dispatcher& dispatcher, std::string_view command, std::string_view args,
                                         std::chrono::milliseconds limit) {
  auto reply = send(dispatcher, command, args);
  if (reply.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return reply.get();
}

// The dispatcher of this launcher behind POST /invoke, which takes what the
// window's bridge posts ({cmd, args as JSON text}) and answers what the bridge
// hands back ({ok, value} or {ok, error}).
class CoreEndpoint {
 public:
  explicit CoreEndpoint(Services services) : dispatcher_(std::move(services)) {
    server_.handle("POST", "/invoke", [this](const RecordedRequest& request) { return answer(request.body); });
  }
  std::string url() const { return server_.url("/invoke"); }

 private:
  fakes::FakeResponse answer(const std::string& body) {
    auto message = json::parse_json(body);
    const auto* fields = message ? message->as_object() : nullptr;
    const auto field = [&](const char* key) -> std::string {
      if (fields == nullptr || !fields->contains(key) || !fields->at(key).as_string()) return {};
      return *fields->at(key).as_string();
    };
    const auto reply = reply_within(dispatcher_, field("cmd"), field("args"), 60s);
    if (!reply) return fakes::FakeResponse::with_status(504, "no reply");
    return fakes::FakeResponse::json(reply->ok ? R"({"ok":true,"value":)" + reply->json + "}"
                                               : R"({"ok":false,"error":)" + reply->json + "}");
  }

  Dispatcher dispatcher_;
  fakes::FakeHttpServer server_;  // stopped first: no call arrives once the dispatcher is gone
};

// The other launcher renews its session once.
const quorvane::testing::OtherLauncherStep kRenew{
    "renew", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      return auth::refresh_auth_session(other_launcher_services(arguments)).has_value();
    }};

// The settings the window hands to the page, as the launcher builds them.
std::string page_settings_for(const Services& services) {
  return page_settings_json({services.settings.microsoft_client_id,
                             services.settings.microsoft_login_origin,
                             {auth::kSessionBusyTexts.begin(), auth::kSessionBusyTexts.end()}});
}

// The player signs in here while the other launcher renews the same session
// and waits on Xbox Live: the sign-in meets the other one's renewal and fails
// at once; the page keeps the session the other launcher is renewing, and
// that renewal ends well.
TEST(TwoLaunchers, ASignInMeetingAnotherLaunchersRenewalLeavesItsSessionAlone) {
  const auto node = platform::find_program_on_path("node");
  ASSERT_TRUE(node) << "node (installed with the page's tools) is needed to run the page's sign-in";
  AuthFakes fakes;
  *fakes.now_millis = kNow;
  fakes.store(stored_session(kNow + 3'600'000));
  fakes.script_token_endpoint({fakes::FakeResponse::json(microsoft_token_answer())});
  fakes.script_chain();
  HeldAnswer xbox(fakes.xbox, "POST", "/user/authenticate", xbox_answer(kXboxUserToken));

  OtherLauncher renewing("renew", fakes.other_launcher_arguments(), 1);
  ASSERT_TRUE(renewing.started()) << renewing.errors();
  wait_for_request(fakes.xbox, "/user/authenticate");
  ASSERT_FALSE(fakes.xbox.requests().empty()) << "the other launcher's renewal never reached Xbox Live";

  Services here = fakes.services();
  here.session_renewal_wait = 300ms;
  CoreEndpoint core(here);
  platform::ChildProcessRequest page;
  page.executable = *node;
  page.arguments = {QUORVANE_SOURCE_DIR "/tests/app/page_sign_in.mjs", QUORVANE_SOURCE_DIR "/ui/src", core.url(),
                    page_settings_for(here)};
  platform::CaptureOptions limits;
  limits.time_limit = 60s;
  const auto signed_in = platform::run_and_capture(page, limits);
  xbox.release();
  ASSERT_TRUE(signed_in) << signed_in.error().message;
  ASSERT_TRUE(signed_in->status.success()) << signed_in->standard_error.bytes;

  EXPECT_EQ(renewing.wait(), 0) << "the other launcher's renewal failed: " << renewing.errors();
  const auto stored = auth::read_stored_auth_session(fakes.paths());
  ASSERT_TRUE(stored) << "the session was cleared";
  EXPECT_EQ(stored->minecraft_access_token, kMinecraftAccessToken) << "not the other launcher's renewed session";

  // The page: signed out as before pressing, the reason under the button, no
  // command that clears anything, the older record kept.
  const auto ended = json::parse_json(signed_in->standard_output.bytes);
  ASSERT_TRUE(ended) << signed_in->standard_output.bytes;
  const auto& page_state = *ended->as_object();
  const auto& flow = *page_state.at("flow").as_object();
  EXPECT_EQ(*flow.at("status").as_string(), "unauthenticated");
  EXPECT_EQ(*flow.at("error").as_string(), auth::kSessionRenewalBusyText);
  EXPECT_EQ(json::to_compact_json(page_state.at("commands")), R"(["start_microsoft_oauth","complete_auth_login"])");
  EXPECT_EQ(page_state.at("recordKept"), json::Value(true));
}

// The other launcher stopped while it changes the session file: the sign-out
// here gives up after the short wait with the French text and the file stays;
// meanwhile the running-game poll and the session's read answer at once.
TEST(TwoLaunchers, AStoppedLauncherHoldingTheSessionFileHoldsUpNoShortCommand) {
  AuthFakes fakes;
  fakes.store(stored_session(kNow));
  const std::string before = fakes.stored_bytes();
  OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
  ASSERT_TRUE(frozen.wait_for_line(kHeldLine)) << frozen.errors();

  Dispatcher dispatcher(fakes.services());
  auto cleared = send(dispatcher, "clear_auth_session", "{}");
  // Both queued behind the clear on the worker of the short commands.
  EXPECT_EQ(reply_within(dispatcher, "is_main_instance_running", "{}", 2s), (CommandReply{true, "false"}));
  const auto session = reply_within(dispatcher, "get_auth_session", "{}", 2s);
  EXPECT_TRUE(session && session->json.find(R"("username":"OldName")") != std::string::npos)
      << (session ? session->json : "no answer");
  EXPECT_EQ(cleared.wait_for(0s), std::future_status::timeout) << "the poll did not answer while the clear waited";

  if (cleared.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "the clear waits with no end";
    frozen.kill();
  }
  EXPECT_EQ(cleared.get(), (CommandReply{false, json::to_compact_json(json::Value(std::string(auth::kSessionFileBusyText)))}));
  EXPECT_EQ(fakes.stored_bytes(), before);

  // Once the other launcher is gone, the sign-out goes through.
  frozen.kill();
  EXPECT_EQ(frozen.wait(), -1);
  EXPECT_EQ(reply_within(dispatcher, "clear_auth_session", "{}", 20s), null_reply());
  EXPECT_FALSE(std::filesystem::exists(fakes.paths().authSessionFile));
  discord_rpc::discord_shutdown();
}

// The other launcher stopped while it holds config.json and instance.json:
// the start-up's two storage commands, the presence setting and the four
// game-side short commands (which open both files before their own work)
// give up after the launcher's own wait with the French text, in the order
// sent, and both files stay byte for byte; meanwhile the running-game poll
// and the sign-out, sent after them all, answer at once.
TEST(TwoLaunchers, AStoppedLauncherHoldingTheConfigurationFilesHoldsUpNoShortCommand) {
  quorvane::testing::TempFolder data("quorvane-config-held");
  Dispatcher dispatcher(quorvane::testing::services_in(data.path()));
  ASSERT_TRUE(reply_within(dispatcher, "initialize_launcher_storage", "{}", 30s).value_or(CommandReply{}).ok);
  const auto paths = storage::launcher_paths_under(data.path());
  const std::string config_before = quorvane::testing::read_bytes(paths.configFile);
  const std::string instance_before = quorvane::testing::read_bytes(paths.mainInstanceConfigFile);
  OtherLauncher frozen("hold-configuration-files", {data.path().string()});
  ASSERT_TRUE(frozen.wait_for_line(storage::testing::kConfigurationHeldLine)) << frozen.errors();

  const CommandReply storage_busy = error_value_from_storage_error(storage::configuration_files_busy_error(paths.configFile));
  const CommandReply game_side_busy = error_value_from_minecraft_error(
      minecraft::minecraft_error_from_storage(storage::configuration_files_busy_error(paths.configFile)));
  struct HeldUp {
    std::string_view command;
    std::string_view args;
    const CommandReply& busy;
  };
  const HeldUp commands[] = {
      {"initialize_launcher_storage", "{}", storage_busy},
      {"ensure_main_instance", "{}", storage_busy},
      {"set_discord_presence_enabled", R"({"enabled":false})", storage_busy},
      {"get_launcher_java_runtime_state", "{}", game_side_busy},
      {"import_main_instance_user_mods", R"({"sourcePaths":[]})", game_side_busy},
      {"add_custom_resource_pack", R"({"sourcePath":"/pack.zip"})", game_side_busy},
      {"validate_main_instance_launch_readiness",
       R"({"request":{"authPlayerName":"Steve","authUuid":"u","authAccessToken":"t"}})", game_side_busy},
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<CommandReply>> replies;
  for (const auto& held : commands) replies.push_back(send(dispatcher, held.command, held.args));
  auto signed_out = send(dispatcher, "clear_auth_session", "{}");
  auto running = send(dispatcher, "is_main_instance_running", "{}");
  // None of the held commands can answer before its wait for the lock ends:
  // two short commands held up behind one of those waits would come after it.
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "the poll never answered";
  EXPECT_EQ(running.get(), (CommandReply{true, "false"}));
  ASSERT_EQ(signed_out.wait_for(60s), std::future_status::ready) << "the sign-out never answered";
  EXPECT_EQ(signed_out.get(), null_reply());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].wait_for(0s), std::future_status::timeout)
        << commands[i].command << " answered before the poll and the sign-out";
  }

  // They wait in turn, in the order sent. Far above the launcher's waits, so
  // a loaded machine does not trip it; a wait with no end would go past it.
  const auto deadline = start + std::size(commands) * storage::kConfigurationFilesWaitLimit + 25s;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(commands[i].command);
    if (replies[i].wait_until(deadline) != std::future_status::ready) {
      ADD_FAILURE() << "the command waits with no end";
      frozen.kill();
      replies[i].wait();
    }
    EXPECT_EQ(replies[i].get(), commands[i].busy);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, storage::kConfigurationFilesWaitLimit);
  EXPECT_EQ(quorvane::testing::read_bytes(paths.configFile), config_before);
  EXPECT_EQ(quorvane::testing::read_bytes(paths.mainInstanceConfigFile), instance_before);
  frozen.kill();
  EXPECT_EQ(frozen.wait(), -1);
  discord_rpc::discord_shutdown();
}

// The player flips the presence setting several times while another launcher
// holds the configuration files for a moment; the page sends each flip
// without waiting for the one before. The first ones come while the lock is
// held. Once the other launcher lets go, more come while the lock is free
// but the queue is still busy: a Java check sent among the first ones runs
// its Java there, after its storage step, with one flip behind it. Those go
// behind that flip all the same, and the last flip is the setting, in
// config.json and in the presence shown.
TEST(TwoLaunchers, PresenceFlipsSentWhileTheConfigurationIsHeldEndWithTheLastOne) {
  quorvane::testing::TempFolder data("quorvane-presence-flips");
  quorvane::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", data.path().string());
  fakes::FakeDiscord discord(data / "discord-ipc-0");
  Services services = quorvane::testing::services_in(data.path());
  services.settings = settings::load_settings();
  services.configuration_files_wait = 60s;
  Dispatcher dispatcher(services);
  ASSERT_TRUE(reply_within(dispatcher, "initialize_launcher_storage", "{}", 30s).value_or(CommandReply{}).ok);
  // Nothing shown yet: the presence reaches Discord at its first activity,
  // which the worker would otherwise wait a while to connect again for.
  discord_rpc::discord_start(true);
  const auto paths = storage::launcher_paths_under(data.path());
  // A Java that answers once the test lets it (and after 30 s whatever happens).
  const std::filesystem::path java_started = data / "java-started";
  const std::filesystem::path java_let_go = data / "java-let-go";
  runtime::testing::write_fake_java(
      paths.runtime / "java" / "current" / "bin" / "java",
      "touch '" + java_started.string() + "'\ni=0\nwhile [ ! -e '" + java_let_go.string() +
          "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
          runtime::testing::java_version_script("17.0.13"));

  const auto flip = [&](int n) {
    return send(dispatcher, "set_discord_presence_enabled", n % 2 == 0 ? R"({"enabled":false})" : R"({"enabled":true})");
  };
  std::vector<std::future<CommandReply>> replies;
  OtherLauncher holding("hold-configuration-files", {data.path().string()});
  ASSERT_TRUE(holding.wait_for_line(storage::testing::kConfigurationHeldLine)) << holding.errors();
  for (int n = 0; n < 4; ++n) {
    replies.push_back(flip(n));
    std::this_thread::sleep_for(10ms);
  }
  auto java_state = send(dispatcher, "get_launcher_java_runtime_state", "{}");
  replies.push_back(flip(4));
  holding.kill();
  EXPECT_EQ(holding.wait(), -1);

  // The queue runs the first flips, then the Java check up to its Java.
  const bool java_ran = wait_until([&] { return std::filesystem::exists(java_started); }, 60s);
  const bool lock_free = java_ran && storage::configuration_files_free_now(paths);
  if (lock_free) {
    for (int n = 5; n < 8; ++n) {
      replies.push_back(flip(n));
      std::this_thread::sleep_for(10ms);
    }
  }
  quorvane::testing::write_bytes(java_let_go, "");
  ASSERT_TRUE(java_ran) << "the Java check never ran its Java";
  ASSERT_TRUE(lock_free) << "the lock is still held while the Java check runs: not the case to try";
  ASSERT_EQ(java_state.wait_for(120s), std::future_status::ready);
  EXPECT_TRUE(java_state.get().ok);
  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(reply.get(), null_reply());
  }

  EXPECT_TRUE(storage::read_global_config(paths.configFile).value().discordRichPresenceEnabled);
  // Shown only while the presence is on.
  discord_rpc::request_activity(discord_rpc::DiscordActivityState::LaunchingGame,
                                discord_rpc::PresenceUpdateRule::ForwardOnly);
  EXPECT_TRUE(discord.wait_until([&] { return !discord.activities().empty(); }, 30s));
  EXPECT_EQ(discord.activities().size(), 1u);
  discord_rpc::discord_shutdown();
}

}  // namespace
}  // namespace quorvane::app
