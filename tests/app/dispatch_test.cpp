// The dispatcher with the real table: names, argument errors, refused callers,
// threads and the one reply of every call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/dispatch.hpp"
#include "discord_rpc/presence.hpp"
#include "minecraft/launch/game_process.hpp"
#include "support/scratch.hpp"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;

// Sends calls through a Dispatcher built on build_services() and checks the reply, the thread it
// comes on and what was left on disk. A call is checked in steps: the caller, then the command
// name, then the argument, and only then does the handler run. Most tests use the blocking helpers
// below; those about threads or overlapping calls use invoke with their own callback. Tests whose
// handlers touch storage point APPDATA at a scratch folder before they build the services, which
// read it at that moment. kPage is the caller the dispatcher accepts.
const CallerIdentity kPage{"main", "quorvane://localhost"};

// Makes the callback interface blocking: the callback moves the reply into a promise and this
// thread waits on its future. After 10 seconds without a reply it records a test failure and
// returns an empty reply, so a lost reply does not hang the run.
CommandReply call_with_body(Dispatcher& dispatcher, std::string_view command, CallBody body,
                  const CallerIdentity& caller = kPage) {
  std::promise<CommandReply> replied;
  auto reply = replied.get_future();
  dispatcher.invoke_body(caller, command, std::move(body), [&replied](CommandReply r) { replied.set_value(std::move(r)); });
  if (reply.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << command << ": no reply";
    return {};
  }
  return reply.get();
}

// The text is parsed here first, so arguments that are not JSON reach the dispatcher as raw bytes.
CommandReply call(Dispatcher& dispatcher, std::string_view command, std::string_view args_json,
                  const CallerIdentity& caller = kPage) {
  return call_with_body(dispatcher, command, call_body_from_text(args_json), caller);
}

// Quotes a text with the same function that encodes text errors, so the expected replies carry the
// same escapes.
std::string json_string(std::string_view text) { return error_value_from_text(text).json; }

// Builds the complete reply text from the inner message, so the case tables below list only what
// differs from case to case.
std::string argument_error(std::string_view command, std::string_view key, std::string_view message) {
  return json_string(format_argument_error(command, key, message));
}

TEST(CommandTable, HoldsTheThirtyOneNamesWithTheirModesAndErrorForms) {
  using enum CommandMode;
  using enum ErrorForm;
  struct Row {
    const char* name;
    CommandMode mode;
    ErrorForm form;
    const char* key;
  };
  // Rows are compared by index, so they stand in the table's own order and a new command needs its
  // row at the same place. An empty key means the command takes no argument; several tests below
  // rely on that to skip commands that would really run.
  const Row rows[] = {
      {"get_auth_session", Immediate, Text, ""},
      {"clear_auth_session", Immediate, Text, ""},
      {"refresh_auth_session", Task, Text, ""},
      {"start_microsoft_oauth", Task, Text, "authUrl"},
      {"complete_auth_login", Task, Text, "payload"},
      {"import_legacy_auth_session", Task, Text, "payload"},
      {"list_minecraft_skins", Immediate, Text, ""},
      {"import_minecraft_skin_to_library", Immediate, Text, "payload"},
      {"rename_minecraft_skin", Immediate, Text, "payload"},
      {"delete_minecraft_skin", Immediate, Text, "payload"},
      {"apply_saved_minecraft_skin", Task, Text, "payload"},
      {"initialize_launcher_storage", Immediate, StorageError, ""},
      {"get_main_instance_config", Immediate, StorageError, ""},
      {"ensure_main_instance", Immediate, StorageError, ""},
      {"reset_main_instance", Task, MinecraftError, "options"},
      {"get_launcher_java_runtime_state", Immediate, MinecraftError, ""},
      {"install_launcher_java_runtime", Task, MinecraftError, ""},
      {"install_main_instance_vanilla_base", Task, MinecraftError, ""},
      {"install_main_instance_vanilla_dependencies", Task, MinecraftError, ""},
      {"install_main_instance_forge", Task, MinecraftError, "forgeVersion"},
      {"check_main_instance_modpack_state", Task, MinecraftError, ""},
      {"sync_main_instance_modpack", Task, MinecraftError, ""},
      {"import_main_instance_user_mods", Immediate, MinecraftError, "sourcePaths"},
      {"add_custom_resource_pack", Immediate, MinecraftError, "sourcePath"},
      {"validate_main_instance_launch_readiness", Immediate, MinecraftError, "request"},
      {"launch_main_instance", Task, MinecraftError, "request"},
      {"is_main_instance_running", Immediate, MinecraftError, ""},
      {"stop_main_instance", Immediate, MinecraftError, ""},
      {"set_discord_activity", Immediate, None, "activity"},
      {"complete_discord_preparation", Immediate, None, ""},
      {"set_discord_presence_enabled", Immediate, StorageError, "enabled"},
  };
  // Stops the test on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(command_table().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& entry = command_table()[i];
    EXPECT_EQ(entry.name, rows[i].name);
    EXPECT_EQ(entry.mode, rows[i].mode) << rows[i].name;
    EXPECT_EQ(entry.error_form, rows[i].form) << rows[i].name;
    EXPECT_EQ(entry.argument_key, rows[i].key) << rows[i].name;
    // Compares addresses: the lookup must return the table's own entry, so two entries with the
    // same name could not both pass.
    EXPECT_EQ(find_command(rows[i].name), &entry);
  }
}

TEST(Dispatch, NamesMatchWholeAndExactly) {
  Dispatcher dispatcher(build_services());
  // Covers wrong case, outer spaces, a prefix of a real name, a real name with one character more,
  // the empty name and names in other styles.
  for (const char* name : {"Get_auth_session", "get_auth_session ", " get_auth_session", "get_auth", "get_auth_session_",
                           "GET_AUTH_SESSION", "", "plugin:app|version", "getAuthSession"}) {
    // The name is put into the text unchanged, so the empty name gives "command  not found" with
    // two spaces.
    EXPECT_EQ(call(dispatcher, name, "{}"), (CommandReply{false, json_string(std::string("command ") + name + " not found")}))
        << "[" << name << "]";
  }
}

TEST(Dispatch, RefusedCallersGetTheAclTextAndNoHandlerRuns) {
  Dispatcher dispatcher(build_services());
  // Label and origin must both match. The rows break the label, both, or the origin; the fourth
  // origin merely begins with the accepted one, and the last label differs by case.
  const CallerIdentity others[] = {
      {"auth", "quorvane://localhost"},
      {"auth", "https://login.live.com"},
      {"main", "https://example.com"},
      {"main", "quorvane://localhost.example.com"},
      {"Main", "quorvane://localhost"},
  };
  for (const auto& caller : others) {
    // Even an argument that would fail to decode is not looked at.
    EXPECT_EQ(call(dispatcher, "install_main_instance_forge", "{}", caller),
              (CommandReply{false, json_string("Command install_main_instance_forge not allowed by ACL")}))
        << caller.window_label << " " << caller.origin;
    // An unknown name gets the same refusal as a real one, because the caller is checked before
    // the name is looked up.
    EXPECT_EQ(call(dispatcher, "no_such_command", "{}", caller),
              (CommandReply{false, json_string("Command no_such_command not allowed by ACL")}));
  }
}

// A fresh data folder for the storage commands, dropped afterwards.
class DataFolder {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }
  // Looks at the disk on each call, so it also tells whether a command has written anything so
  // far.
  bool empty() const { return std::filesystem::is_empty(folder_.path()); }

 private:
  // Must stay declared before appdata_, whose initializer uses its path; members are destroyed in
  // reverse, so the folder also outlives the variable's override.
  testing::TempFolder folder_{"quorvane-dispatch"};
  testing::ScopedEnv appdata_{"APPDATA", folder_.path().string()};
};

TEST(Dispatch, StorageCommandsAnswerTheirRecordsOrTheirErrorObjects) {
  // Declared before the dispatcher so that the services find APPDATA already set, and so that the
  // dispatcher is destroyed, its work finished, while the folder still exists.
  DataFolder data;
  Dispatcher dispatcher(build_services());
  const std::string root = (data.path() / "Launcher Quorvane").string();
  const std::string instance_file = root + "/instances/main/instance.json";

  // The error names the file that was looked for, built from the scratch root.
  EXPECT_EQ(call(dispatcher, "get_main_instance_config", "{}"),
            (CommandReply{false, R"({"code":"instanceNotFound","message":"L'instance principale n'a pas encore ete )"
                                 R"(initialisee.","path":")" + instance_file + R"("})"}));
  // Asking for a configuration that does not exist must not create the folders on the way.
  EXPECT_TRUE(data.empty());

  // A command without an argument ignores whatever keys the body holds.
  auto state = call(dispatcher, "initialize_launcher_storage", R"({"ignored":true})");
  ASSERT_TRUE(state.ok) << state.json;
  EXPECT_TRUE(state.json.starts_with(R"({"config":{"launcherName":"Launcher Quorvane",)")) << state.json;
  EXPECT_NE(state.json.find(R"(,"mainInstance":{"id":"main",)"), std::string::npos) << state.json;
  // A game path below the scratch root shows that the storage follows APPDATA.
  EXPECT_NE(state.json.find(R"("gamePath":")" + root + R"(/instances/main/game")"), std::string::npos);

  // The instance already exists at this point, so this call has to return it unchanged: the next
  // two checks expect the same text from get_main_instance_config and at the end of the first
  // state.
  auto instance = call(dispatcher, "ensure_main_instance", "{}");
  ASSERT_TRUE(instance.ok);
  EXPECT_EQ(call(dispatcher, "get_main_instance_config", "{}"), instance);
  EXPECT_TRUE(state.json.ends_with(R"("mainInstance":)" + instance.json + "}"));
}

TEST(Dispatch, PresenceCommandsReachTheManagerAndSaveTheSetting) {
  DataFolder data;
  // No Discord answers in the scratch folder: the worker only notes it is unavailable.
  testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", data.path().string());
  testing::ScopedEnv tmp_dir("TMPDIR", data.path().string());
  Dispatcher dispatcher(build_services());
  const auto config = data.path() / "Launcher Quorvane" / "config.json";

  EXPECT_EQ(call(dispatcher, "set_discord_activity", R"({"activity":"preparingLauncher"})"), null_reply());
  EXPECT_EQ(call(dispatcher, "complete_discord_preparation", "{}"), null_reply());
  EXPECT_EQ(call(dispatcher, "set_discord_presence_enabled", R"({"enabled":false})"), null_reply());
  // No initialize_launcher_storage call has been made yet, so the file has to come from the
  // commands above.
  ASSERT_TRUE(std::filesystem::exists(config));
  // Initializing afterwards must keep the saved false and not write a default over it.
  EXPECT_EQ(call(dispatcher, "initialize_launcher_storage", "{}").json.find(R"("discordRichPresenceEnabled":false)") !=
                std::string::npos,
            true);

  // A data root that cannot be created: the setting is not saved, the reply is the storage error object.
  // The data folder is read once, when the services are built: a second dispatcher is a launcher started with it.
  const auto blocked = data.path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  // APPDATA now names a regular file, so no folder can be created below it, whatever rights the
  // test runs with.
  testing::ScopedEnv blocked_appdata("APPDATA", blocked.string());
  Dispatcher blocked_dispatcher(build_services());
  auto refused = call(blocked_dispatcher, "set_discord_presence_enabled", R"({"enabled":true})");
  EXPECT_FALSE(refused.ok);
  // Only the code is compared; what follows it in the object is left open.
  EXPECT_TRUE(refused.json.starts_with(R"({"code":"directoryCreationFailed",)")) << refused.json;
  // Ends the presence work while the scratch folder and the overridden variables are still in
  // place.
  discord_rpc::discord_shutdown();
}

TEST(Dispatch, ARefusedCallerTouchesNothing) {
  DataFolder data;
  Dispatcher dispatcher(build_services());
  // This command would create the storage folders if its handler ran, so the empty folder at the
  // end shows that it did not. The two calls cover a wrong label and a wrong origin.
  EXPECT_EQ(call(dispatcher, "initialize_launcher_storage", "{}", {"auth", "quorvane://localhost"}),
            (CommandReply{false, json_string("Command initialize_launcher_storage not allowed by ACL")}));
  EXPECT_EQ(call(dispatcher, "ensure_main_instance", "{}", {"main", "https://login.live.com"}),
            (CommandReply{false, json_string("Command ensure_main_instance not allowed by ACL")}));
  EXPECT_TRUE(data.empty());
}

TEST(Dispatch, ArgumentErrorsNameTheKeyAndTheCommand) {
  // There is no scratch data folder here because each case fails while its argument is decoded. A
  // case that decoded successfully would run its handler against the data folder of the user
  // running the tests.
  Dispatcher dispatcher(build_services());
  const std::string five_names = "one of `openingLauncher`, `preparingLauncher`, `inLauncher`, `launchingGame`, `inGame`";
  struct Case {
    const char* command;
    const char* args;
    const char* key;
    // A std::string and not a plain pointer, because the activity cases append five_names at run
    // time.
    std::string message;
  };
  // For records in array form, the number in the message is the record's full element count, not
  // the fewest accepted: a request of one element is told 15, although two are enough. Too many
  // elements give a different text without a count. A missing member is named when the record is
  // an object, while a short array reports only its length.
  const Case cases[] = {
      // Missing key, or a body that is not an object.
      {"install_main_instance_forge", "{}", "forgeVersion",
       "command install_main_instance_forge missing required key forgeVersion"},
      {"install_main_instance_forge", "null", "forgeVersion",
       "command install_main_instance_forge missing required key forgeVersion"},
      {"install_main_instance_forge", R"(["47.4.0"])", "forgeVersion",
       "command install_main_instance_forge missing required key forgeVersion"},
      {"complete_auth_login", R"({"Payload":["c","k","r","v","s"]})", "payload",
       "command complete_auth_login missing required key payload"},
      {"set_discord_presence_enabled", "{}", "enabled", "command set_discord_presence_enabled missing required key enabled"},
      // Wrong JSON type, null included.
      {"install_main_instance_forge", R"({"forgeVersion":null})", "forgeVersion", "invalid type: null, expected a string"},
      {"start_microsoft_oauth", R"({"authUrl":1.5})", "authUrl", "invalid type: floating point `1.5`, expected a string"},
      {"set_discord_presence_enabled", R"({"enabled":1})", "enabled", "invalid type: integer `1`, expected a boolean"},
      {"set_discord_presence_enabled", R"({"enabled":"true"})", "enabled",
       R"(invalid type: string "true", expected a boolean)"},
      {"set_discord_presence_enabled", R"({"enabled":null})", "enabled", "invalid type: null, expected a boolean"},
      {"add_custom_resource_pack", R"({"sourcePath":["a.zip"]})", "sourcePath",
       "invalid type: sequence, expected path string"},
      {"import_main_instance_user_mods", R"({"sourcePaths":"a.jar"})", "sourcePaths",
       R"(invalid type: string "a.jar", expected a sequence)"},
      {"import_main_instance_user_mods", R"({"sourcePaths":["a.jar",1]})", "sourcePaths",
       "invalid type: integer `1`, expected path string"},
      {"complete_auth_login", R"({"payload":null})", "payload",
       "invalid type: null, expected struct MicrosoftCodeExchangePayload"},
      {"rename_minecraft_skin", R"({"payload":"x"})", "payload",
       R"(invalid type: string "x", expected struct MinecraftSkinRenamePayload)"},
      {"reset_main_instance", R"({"options":1})", "options",
       "invalid type: integer `1`, expected struct MainInstanceResetOptions"},
      {"reset_main_instance", R"({"options":{"keepWorlds":null}})", "options", "invalid type: null, expected a boolean"},
      // Record objects without a required key.
      {"complete_auth_login", R"({"payload":{"clientId":"c","redirectUri":"r","codeVerifier":"v","scope":"s"}})",
       "payload", "missing field `code`"},
      {"import_minecraft_skin_to_library", R"({"payload":{"skinPath":"/a.png"}})", "payload", "missing field `variant`"},
      {"launch_main_instance", R"({"request":{"authPlayerName":"Steve"}})", "request", "missing field `authUuid`"},
      // Records in array form, too short or too long.
      {"complete_auth_login", R"({"payload":["c","k","r","v"]})", "payload",
       "invalid length 4, expected struct MicrosoftCodeExchangePayload with 5 elements"},
      {"complete_auth_login", R"({"payload":["c","k","r","v","s","x"]})", "payload",
       "invalid length 6, expected fewer elements in array"},
      {"import_legacy_auth_session", R"({"payload":["u","id","a","m"]})", "payload",
       "invalid length 4, expected struct LegacyAuthSessionPayload with 9 elements"},
      {"apply_saved_minecraft_skin", R"({"payload":[]})", "payload",
       "invalid length 0, expected struct MinecraftSavedSkinApplyPayload with 1 element"},
      {"delete_minecraft_skin", R"({"payload":[]})", "payload",
       "invalid length 0, expected struct MinecraftSkinDeletePayload with 1 element"},
      {"import_minecraft_skin_to_library", R"({"payload":["/a.png",null]})", "payload",
       "invalid length 2, expected struct MinecraftSkinImportPayload with 3 elements"},
      {"validate_main_instance_launch_readiness", R"({"request":["Steve"]})", "request",
       "invalid length 1, expected struct LaunchPreparationRequest with 15 elements"},
      {"launch_main_instance", R"({"request":["Steve"]})", "request",
       "invalid length 1, expected struct LaunchPreparationRequest with 15 elements"},
      {"reset_main_instance", R"({"options":[true,true,true,true,true,true,true]})", "options",
       "invalid length 7, expected fewer elements in array"},
      // The presence state.
      {"set_discord_activity", R"({"activity":"InGame"})", "activity", "unknown variant `InGame`, expected " + five_names},
      {"set_discord_activity", R"({"activity":{"ingame":null}})", "activity",
       "unknown variant `ingame`, expected " + five_names},
      {"set_discord_activity", R"({"activity":{}})", "activity", "invalid value: map, expected map with a single key"},
      {"set_discord_activity", R"({"activity":{"inGame":null,"inLauncher":null}})", "activity",
       "invalid value: map, expected map with a single key"},
      {"set_discord_activity", R"({"activity":{"inGame":1}})", "activity", "invalid type: integer `1`, expected unit"},
      {"set_discord_activity", R"({"activity":true})", "activity", "invalid type: boolean `true`, expected string or map"},
  };
  // One dispatcher serves all cases, so a failed decode must not affect the calls after it.
  for (const auto& c : cases) {
    EXPECT_EQ(call(dispatcher, c.command, c.args), (CommandReply{false, argument_error(c.command, c.key, c.message)}))
        << c.command << " " << c.args;
  }
}

TEST(Dispatch, ARawBytesBodyFailsEveryCommandThatTakesAnArgument) {
  Dispatcher dispatcher(build_services());
  for (const auto& entry : command_table()) {
    // Commands without an argument never look at the body and would run their handlers.
    if (entry.argument_key.empty()) continue;
    // The bytes themselves do not appear in the text; it names only the command and the key.
    const std::string message = "command " + std::string(entry.name) + " expected a value for key " +
                                std::string(entry.argument_key) + " but the IPC call used a bytes payload";
    EXPECT_EQ(call_with_body(dispatcher, entry.name, CallBody(RawBytes{"\x01\x02"})),
              (CommandReply{false, argument_error(entry.name, entry.argument_key, message)}))
        << entry.name;
  }
  // The same body as JSON text that does not parse.
  EXPECT_EQ(call(dispatcher, "add_custom_resource_pack", "{\"sourcePath\":"),
            (CommandReply{false, argument_error("add_custom_resource_pack", "sourcePath",
                                                "command add_custom_resource_pack expected a value for key sourcePath "
                                                "but the IPC call used a bytes payload")}));
}

TEST(Dispatch, TaskRepliesArriveAfterTheDispatcherCallReturned) {
  Dispatcher dispatcher(build_services());
  const auto caller_thread = std::this_thread::get_id();
  // Set only after invoke has returned; the callback waits on it to find out whether it runs
  // inside that call.
  std::promise<void> returned;
  std::shared_future<void> has_returned = returned.get_future().share();
  std::promise<std::pair<bool, std::thread::id>> replied;
  auto reply = replied.get_future();
  // The missing forgeVersion makes this task fail without installing anything, which shows that
  // argument errors of a task also arrive from another thread.
  dispatcher.invoke(kPage, "install_main_instance_forge", "{}", [&](CommandReply r) {
    // Had the reply come inside the call, this wait would time out.
    const bool after_return = has_returned.wait_for(5s) == std::future_status::ready;
    EXPECT_FALSE(r.ok);
    replied.set_value({after_return, std::this_thread::get_id()});
  });
  returned.set_value();
  // The limit is longer than the 5 seconds inside the callback, so a reply made inside the call is
  // reported through after_return.
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  auto [after_return, reply_thread] = reply.get();
  EXPECT_TRUE(after_return);
  // A second thread is required as well: a reply queued for later on the caller's own thread would
  // not pass.
  EXPECT_NE(reply_thread, caller_thread);
}

TEST(Dispatch, ImmediateCommandsRunInOrderOnOneWorkerThread) {
  Dispatcher dispatcher(build_services());
  const auto caller_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<int> replies = 0;
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) {
    // "no" is a string where a boolean is expected, so each call ends at decoding and no setting
    // is saved. The callback records its index and its thread under the mutex, so the lists would
    // stay intact even if replies came from several threads.
    dispatcher.invoke(kPage, "set_discord_presence_enabled", R"({"enabled":"no"})", [&, i](CommandReply) {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
      ++replies;
    });
  }
  // Polls for at most 1000 times 10 ms, about 10 seconds, and then lets the size check below
  // report missing replies.
  for (int waited = 0; replies < kCalls && waited < 1000; ++waited) std::this_thread::sleep_for(10ms);
  std::lock_guard lock(mutex);
  // Must hold before the loop indexes order; with fewer replies the loop would read past the end.
  ASSERT_EQ(order.size(), std::size_t{kCalls});
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[i], i);
  // A single thread id over 40 replies shows that these calls share one worker, and the next line
  // that it is not the caller's thread.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), caller_thread);
}

// The stop of a game that ignores SIGTERM waits out its grace period before it
// kills the game and replies; the short commands behind it answer meanwhile.
TEST(Dispatch, ShortCommandsAnswerWhileAStopWaitsForTheGame) {
  DataFolder data;
  testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", data.path().string());
  testing::ScopedEnv tmp_dir("TMPDIR", data.path().string());
  Dispatcher dispatcher(build_services());
  // Stands in for Java: a shell script that ignores SIGTERM, creates a file named "ready" in its
  // working directory and then becomes a long sleep. An ignored signal stays ignored across exec,
  // so the sleep does not react to SIGTERM either.
  const auto java = data.path() / "stubborn-java";
  { std::ofstream(java) << "#!/bin/sh\ntrap '' TERM\necho > \"$PWD/ready\"\nexec sleep 300\n"; }
  // The file is started as a program, so it needs the execute permission that a newly written file
  // lacks.
  std::filesystem::permissions(java, std::filesystem::perms::owner_all);
  launch::LaunchSpec spec;
  spec.java_executable_path = java;
  spec.full_args = {"-version"};
  // The script writes "ready" to its current directory, so this has to be the folder the loop
  // below watches.
  spec.working_directory = data.path();
  spec.temp_directory = data.path();
  spec.version_id = "1.20.1";
  launch::GameProcessOptions options;
  options.user_temp_dir = data.path();
  options.early_exit_window = 100ms;
  auto started = launch::start_game_process(spec, options);
  ASSERT_TRUE(started) << started.error().message;
  // Waits until the trap is set, for about 10 seconds at most. A stop sent earlier could end the
  // script on the first SIGTERM, and there would be no grace period left to test.
  for (int waited = 0; !std::filesystem::exists(data.path() / "ready") && waited < 1000; ++waited) {
    std::this_thread::sleep_for(10ms);
  }

  std::promise<CommandReply> stopped;
  auto stop_reply = stopped.get_future();
  // Sent with invoke because the blocking helper would wait for the stop itself, and the calls
  // below could no longer overlap it.
  dispatcher.invoke(kPage, "stop_main_instance", "{}", [&](CommandReply r) { stopped.set_value(std::move(r)); });
  // The game has not ended yet: it still runs.
  EXPECT_EQ(call(dispatcher, "is_main_instance_running", "{}"), (CommandReply{true, "true"}));
  // The scratch folder holds no saved session, so a working get_auth_session answers null.
  EXPECT_EQ(call(dispatcher, "get_auth_session", "{}"), (CommandReply{true, "null"}));
  // A wait of zero only looks: the stop is still pending after both replies above. It is an
  // Immediate command like those two, so its wait must not hold up the thread that answers them.
  EXPECT_EQ(stop_reply.wait_for(0s), std::future_status::timeout);

  // Leaves room for the whole grace period before the game is killed.
  ASSERT_EQ(stop_reply.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(stop_reply.get(), null_reply());
  // Signal 0 sends nothing and only checks that the process exists. A killed child that nobody has
  // waited for would still be found, so -1 also means it was reaped.
  EXPECT_EQ(::kill(static_cast<pid_t>(started->pid), 0), -1);
  EXPECT_EQ(call(dispatcher, "is_main_instance_running", "{}"), (CommandReply{true, "false"}));
  discord_rpc::discord_shutdown();
}

TEST(Dispatch, EveryCallGetsExactlyOneReplyEvenWhenTheDispatcherGoesAway) {
  // Declared outside the block because callbacks still run, and count, while the dispatcher is
  // being destroyed.
  std::atomic<int> replies = 0;
  int calls = 0;
  {
    Dispatcher dispatcher(build_services());
    // Each round makes 16 calls, 15 commands with an argument and one unknown name, so 80 calls
    // are sent without waiting for a reply.
    for (int round = 0; round < 5; ++round) {
      for (const auto& entry : command_table()) {
        // A raw-bytes body fails every command with an argument at decoding, so nothing is touched.
        if (entry.argument_key.empty()) continue;
        dispatcher.invoke_body(kPage, entry.name, CallBody(RawBytes{}), [&](CommandReply) { ++replies; });
        ++calls;
      }
      // A name that is not in the table must be answered too, and counts like the others.
      dispatcher.invoke(kPage, "nope", "{}", [&](CommandReply) { ++replies; });
      ++calls;
    }
  }  // the destructor runs what is queued and joins the task threads
  // No waiting is needed because the destructor has finished. Comparing for equality catches a
  // lost reply as well as a doubled one.
  EXPECT_EQ(replies.load(), calls);
}

TEST(Dispatch, AThrowingCallbackOrHandlerEscapesNothing) {
  Dispatcher dispatcher(build_services());
  std::promise<void> done;
  // An exception that left a thread's function would end the whole process, so the dispatcher has
  // to stop it wherever the callback runs.
  dispatcher.invoke(kPage, "unknown", "{}", [](CommandReply) { throw std::runtime_error("host gone"); });
  // Throws an int, which a handler for std::exception alone would not catch. The promise is set
  // before the throw so that the test can tell the callback ran.
  dispatcher.invoke(kPage, "install_main_instance_forge", "{}", [&](CommandReply) {
    done.set_value();
    throw 42;
  });
  EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);

  // This entry is not in the table, so it is passed to run_command directly and no dispatcher or
  // caller check is involved. Its empty key means that no argument is decoded before the handler
  // throws.
  const CommandEntry throwing{"explode", CommandMode::Immediate, ErrorForm::Text, "",
                              [](const CommandCall&) -> HandlerOutcome { throw std::logic_error("boom"); }};
  // Built separately because run_command takes its services from the context, not from the
  // dispatcher above.
  const Services services = build_services();
  ConfigurationCommandQueue configuration_commands;
  const CommandContext context{services, configuration_commands};
  // The page gets a fixed French sentence with the command's name; the exception's own text,
  // "boom", does not reach it.
  EXPECT_EQ(run_command(throwing, context, CallBody(json::Value())),
            (CommandReply{false, json_string("La commande explode s'est arrêtée de façon inattendue.")}));
}

}  // namespace
}  // namespace quorvane::app
