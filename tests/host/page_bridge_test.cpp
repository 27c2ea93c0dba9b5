// The host side of the page bridge over a fake desktop: who a request comes
// from, refusals, the framework operations and the hand-over of own commands.

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/page_bridge.hpp"

#include <future>

#include "fakes/fake_http_server.hpp"
#include "documents/json/value.hpp"
#include "storage/test_support.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using platform::LogicalSize;
using storage::testing::ScopedEnv;
using storage::testing::TempFolder;

// Stands in for the desktop: window calls are logged in `calls`, and only the label "main" counts
// as an existing window. Dialogs do not answer by themselves: their callback is kept in
// `pending_open` or `pending_message` until the test calls it, so a test can look at the bridge
// both before and after the player's choice.
struct FakeShell final : platform::NativeShell {
  std::vector<std::string> calls;
  // Shared by set_min_size and set_max_size, so it has to be read before the other one is called.
  // Empty stands for no limit.
  std::optional<LogicalSize> last_limit;
  LogicalSize last_size;
  bool maximized = false;
  std::vector<std::pair<std::string, std::string>> scripts;
  platform::OpenDialogOptions open_options;
  platform::MessageDialogOptions message_options;
  // Only the callback of the latest dialog of each kind is kept: answer one dialog before asking
  // for the next.
  platform::OpenDialogDone pending_open;
  platform::MessageDialogDone pending_message;
  std::vector<std::string> opened;

  // Logs the call before it looks at the label, so a call for an unknown window is counted too:
  // set_size for "auth" leaves "set_size auth" in `calls` and returns "window not found: auth".
  platform::OperationResult record(std::string call, std::string_view label) {
    calls.push_back(std::move(call) + " " + std::string(label));
    if (label != "main") return std::unexpected("window not found: " + std::string(label));
    return {};
  }
  platform::OperationResult set_min_size(std::string_view l, std::optional<LogicalSize> s) override {
    last_limit = s;
    return record("set_min_size", l);
  }
  platform::OperationResult set_max_size(std::string_view l, std::optional<LogicalSize> s) override {
    last_limit = s;
    return record("set_max_size", l);
  }
  // The flag goes into the logged name, as there is no field that keeps it.
  platform::OperationResult set_resizable(std::string_view l, bool r) override {
    return record(r ? "set_resizable(true)" : "set_resizable(false)", l);
  }
  platform::OperationResult set_size(std::string_view l, LogicalSize s) override {
    last_size = s;
    return record("set_size", l);
  }
  std::expected<bool, std::string> is_maximized(std::string_view l) override {
    // The error is wrapped again because record returns another result type than this method.
    if (auto r = record("is_maximized", l); !r) return std::unexpected(r.error());
    return maximized;
  }
  platform::OperationResult minimize(std::string_view l) override { return record("minimize", l); }
  platform::OperationResult toggle_maximize(std::string_view l) override { return record("toggle_maximize", l); }
  platform::OperationResult close(std::string_view l) override { return record("close", l); }
  platform::OperationResult start_dragging(std::string_view l) override { return record("start_dragging", l); }
  // Returns nothing, so the result of record is dropped and the callback is kept whatever the
  // label. An error reaches the bridge through `done` instead.
  void show_open_dialog(std::string_view l, platform::OpenDialogOptions o, platform::OpenDialogDone done) override {
    record("open_dialog", l);
    open_options = std::move(o);
    pending_open = std::move(done);
  }
  void show_message_dialog(std::string_view l, platform::MessageDialogOptions o,
                           platform::MessageDialogDone done) override {
    record("message_dialog", l);
    message_options = std::move(o);
    pending_message = std::move(done);
  }
  // Paths and addresses share one list and stay out of `calls`. What the bridge refuses must not
  // appear here.
  platform::OperationResult open_path(std::string_view p) override {
    opened.emplace_back(p);
    return {};
  }
  platform::OperationResult open_url(std::string_view u) override {
    opened.emplace_back(u);
    return {};
  }
  // The script is kept as text beside its window's label and is not run.
  void evaluate_script(std::string_view l, std::string s) override { scripts.emplace_back(l, std::move(s)); }
};

// Owns copies of the command and its arguments, since the dispatcher is handed views that need not
// outlive the call.
struct SentCommand {
  CallerIdentity caller;
  std::string command;
  std::string args;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // Sends one request and returns every answer it received (there must be one).
  std::vector<CommandReply> send(std::string_view command, std::string_view args = "{}",
                                 const CallerIdentity& caller = main_page()) {
    // The callback shares ownership of this list, so an answer that comes after send has returned,
    // as with a dialog, still has a place to land.
    auto answers = std::make_shared<std::vector<CommandReply>>();
    bridge.handle(caller, command, args, [answers](CommandReply r) { answers->push_back(std::move(r)); });
    // Replaced by each request: once the next one is sent, the answers of the previous one can no
    // longer be reached from here.
    last_answers = answers;
    // A copy taken now: it stays empty for a dialog even after the player has answered. Read
    // `last_answers` for that.
    return *answers;
  }

  // For requests answered before handle returns. Without an answer the expectation fails and an
  // empty reply is returned, so the test goes on without reading the front of an empty list.
  CommandReply answer(std::string_view command, std::string_view args = "{}") {
    auto answers = send(command, args);
    EXPECT_EQ(answers.size(), 1u) << command;
    return answers.empty() ? CommandReply{} : answers.front();
  }

  static CallerIdentity main_page() { return caller_identity("main", "quorvane://localhost/index.html"); }

  // The shell and `sent` come before the bridge because the bridge is built on them and uses them;
  // members are destroyed in reverse order, so both outlive it.
  FakeShell shell;
  std::vector<SentCommand> sent;
  PageBridge bridge{shell,
                    [this](const CallerIdentity& caller, std::string_view command, std::string_view args,
                           ReplyCallback reply) {
                      sent.push_back({caller, std::string(command), std::string(args)});
                      // Answers inside the call, with a text that no framework operation gives, so
                      // a test can tell which way a request went.
                      reply({true, "\"dispatched\""});
                    },
                    FrameworkServices{"1.2.0"}};
  std::shared_ptr<std::vector<CommandReply>> last_answers;
};

TEST(CallerIdentity, IsTheSendersWindowAndTheOriginOfItsDocument) {
  struct Case {
    std::string_view uri;
    std::string_view origin;
  };
  // The origin is scheme, host and port in lower case. In the user@ row the host ends at the first
  // slash after it, so the launcher's own address further on is only path. Without a host the
  // origin is empty, which cannot match the page's.
  const Case cases[] = {
      {"quorvane://localhost/index.html", "quorvane://localhost"},
      {"quorvane://localhost", "quorvane://localhost"},
      {"QUORVANE://LocalHost/assets/x.js?a#b", "quorvane://localhost"},
      {"https://login.live.com/oauth20_authorize.srf?x=1", "https://login.live.com"},
      {"http://127.0.0.1:8080/path", "http://127.0.0.1:8080"},
      {"https://user@evil.example/quorvane://localhost", "https://evil.example"},
      {"about:blank", ""},
      {"", ""},
      {"quorvane:///index.html", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
  const CallerIdentity caller = caller_identity("auth", "https://login.live.com/x");
  EXPECT_EQ(caller.window_label, "auth");
  EXPECT_EQ(caller.origin, "https://login.live.com");
}

TEST_F(PageBridgeTest, HandsOwnCommandsToTheDispatcherWithTheStampedCaller) {
  // The key order and the 1.50 would be likely to change if the arguments were parsed and written
  // again, so they show that the text is passed on as it came.
  const auto reply = answer("get_auth_session", "{\"b\":1,\"a\":[1.50,\"é\"]}");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "\"dispatched\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].caller.window_label, "main");
  EXPECT_EQ(sent[0].caller.origin, std::string(kPageOrigin));
  EXPECT_EQ(sent[0].command, "get_auth_session");
  EXPECT_EQ(sent[0].args, "{\"b\":1,\"a\":[1.50,\"é\"]}");  // unchanged text
}

TEST_F(PageBridgeTest, RefusesOtherWindowsOtherPagesAndOperationsOutsideTheSet) {
  struct Case {
    CallerIdentity caller;
    std::string_view command;
  };
  // The first five rows are refused for who asks: another window or another origin. The last three
  // come from the launcher's own page and are refused for what they ask.
  const Case cases[] = {
      {caller_identity("auth", "https://login.live.com/oauth20_authorize.srf"), "clear_auth_session"},
      {caller_identity("auth", "https://login.live.com/"), "plugin:window|close"},
      {caller_identity("main", "https://evil.example/"), "get_auth_session"},
      {caller_identity("main", "https://evil.example/"), "plugin:app|version"},
      {caller_identity("main", "about:blank"), "initialize_launcher_storage"},
      {main_page(), "plugin:window|set_title"},
      {main_page(), "plugin:dialog|save"},
      {main_page(), "plugin:shell|execute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto answers = send(c.command, "{\"label\":\"main\",\"value\":\"x\"}", c.caller);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    // The same wording serves a wrong caller and an operation outside the set. The reply is JSON,
    // hence the quotes inside the text.
    EXPECT_EQ(answers[0].json, "\"Command " + std::string(c.command) + " not allowed by ACL\"");
  }
  // A refusal has to come before any effect: neither the dispatcher nor the shell has seen one of
  // these requests.
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(PageBridgeTest, RunsTheWindowOperationsOfTheLayoutStep) {
  // A null value lifts a limit and is valid here, while set_size refuses null further down.
  EXPECT_EQ(answer("plugin:window|set_min_size", R"({"label":"main","value":null})").json, "null");
  EXPECT_EQ(shell.last_limit, std::nullopt);
  EXPECT_EQ(answer("plugin:window|set_max_size", R"({"label":"main","value":{"width":1240,"height":820}})").json,
            "null");
  EXPECT_EQ(shell.last_limit, (LogicalSize{1240, 820}));
  EXPECT_EQ(answer("plugin:window|set_resizable", R"({"label":"main","value":false})").json, "null");
  // 820.0 is accepted and gives the same size as 820.
  EXPECT_EQ(answer("plugin:window|set_size", R"({"label":"main","value":{"width":1240,"height":820.0}})").json,
            "null");
  EXPECT_EQ(shell.last_size, (LogicalSize{1240, 820}));
  EXPECT_EQ(answer("plugin:window|is_maximized", R"({"label":"main"})").json, "false");
  shell.maximized = true;
  EXPECT_EQ(answer("plugin:window|is_maximized", R"({"label":"main"})").json, "true");
  for (auto op : {"minimize", "toggle_maximize", "close", "start_dragging"}) {
    const auto reply = answer("plugin:window|" + std::string(op), R"({"label":"main"})");
    EXPECT_TRUE(reply.ok) << op;
    EXPECT_EQ(shell.calls.back(), std::string(op) + " main");
  }
  // Six calls above the loop (two limits, resizable, size and is_maximized twice) and four inside
  // it.
  EXPECT_EQ(shell.calls.size(), 10u);

  struct Bad {
    std::string_view command;
    std::string_view args;
    std::string_view error;
  };
  // The first six rows fail while their arguments are decoded. The last one decodes well and fails
  // in the shell, whose message comes back unchanged. A missing `value` and a null one give
  // different errors.
  const Bad bad[] = {
      {"plugin:window|close", "{}", "invalid args `label` for command `close`: command close missing required key label"},
      {"plugin:window|set_size", R"({"label":"main"})",
       "invalid args `value` for command `set_size`: command set_size missing required key value"},
      {"plugin:window|set_size", R"({"label":"main","value":null})",
       "invalid args `value` for command `set_size`: invalid type: null, expected struct LogicalSize"},
      {"plugin:window|set_size", R"({"label":"main","value":{"width":-5,"height":3}})",
       "invalid args `value` for command `set_size`: invalid type: integer `-5`, expected a non-negative number"},
      {"plugin:window|set_min_size", R"({"label":"main","value":{"height":3}})",
       "invalid args `value` for command `set_min_size`: missing field `width`"},
      {"plugin:window|set_resizable", R"({"label":"main","value":"false"})",
       "invalid args `value` for command `set_resizable`: invalid type: string \"false\", expected a boolean"},
      {"plugin:window|minimize", R"({"label":"auth"})", "window not found: auth"},
  };
  for (const auto& b : bad) {
    const auto reply = answer(b.command, b.args);
    EXPECT_FALSE(reply.ok) << b.command;
    // The expected text goes through the JSON writer because some messages hold quotes, such as
    // string "false", which are escaped in the reply.
    EXPECT_EQ(reply.json, json::to_compact_json(json::Value(std::string(b.error)))) << b.command;
  }
}

TEST_F(PageBridgeTest, SendsResizedEventsToSubscribersUntilTheyLeave) {
  // The handler number is the page's own; the answer is the subscription's id. Ids are counted
  // across events: 1 here, 2 for the other event.
  const auto first = answer("plugin:event|listen", R"({"event":"window-resized","target":"main","handler":7})");
  const auto second = answer("plugin:event|listen", R"({"event":"other-event","target":"main","handler":8})");
  EXPECT_EQ(first.json, "1");
  EXPECT_EQ(second.json, "2");

  bridge.window_resized("main", {1240, 820});
  bridge.window_resized("auth", {500, 600});
  // Two resizes and two subscriptions give one script: "auth" has no subscriber, and handler 8
  // listens to another event.
  ASSERT_EQ(shell.scripts.size(), 1u);
  EXPECT_EQ(shell.scripts[0].first, "main");
  // The handler, 7, is the argument of emit, while the subscription's id, 1, travels inside the
  // event.
  EXPECT_EQ(shell.scripts[0].second,
            "window.__QUORVANE__ && window.__QUORVANE__.emit(7, "
            R"({"event":"window-resized","id":1,"payload":{"width":1240,"height":820}});)");

  // Leaving goes by the subscription's id, 1, not by the handler number, 7.
  EXPECT_EQ(answer("plugin:event|unlisten", R"({"event":"window-resized","eventId":1})").json, "null");
  bridge.window_resized("main", {1400, 950});
  EXPECT_EQ(shell.scripts.size(), 1u);
  // A subscription without a handler is refused.
  EXPECT_FALSE(answer("plugin:event|listen", R"({"event":"window-resized","target":"main"})").ok);
}

TEST_F(PageBridgeTest, AnswersTheFileDialogWhenThePlayerHasChosen) {
  auto answers = send("plugin:dialog|open",
                      R"({"options":{"multiple":false,"filters":[{"name":"Mods Minecraft","extensions":["jar"]}]}})");
  EXPECT_TRUE(answers.empty());  // not before the player has answered
  EXPECT_FALSE(shell.open_options.multiple);
  EXPECT_EQ(shell.open_options.filters, (std::vector<platform::FileFilter>{{"Mods Minecraft", {"jar"}}}));
  // The shape of the answer follows `multiple`: one string when it is false, an array when it is
  // true. An empty choice becomes null.
  shell.pending_open(std::vector<std::string>{"/home/joueur/Téléchargements/mod.jar"});
  ASSERT_EQ(last_answers->size(), 1u);
  EXPECT_EQ(last_answers->at(0).json, "\"/home/joueur/Téléchargements/mod.jar\"");

  // From here on `last_answers` belongs to this new request, so at(0) is its own first answer.
  send("plugin:dialog|open", R"({"options":{"multiple":false}})");
  shell.pending_open(std::vector<std::string>{});
  EXPECT_EQ(last_answers->at(0).json, "null");  // cancelled

  send("plugin:dialog|open", R"({"options":{"multiple":true,"title":"Choisir"}})");
  EXPECT_EQ(shell.open_options.title, "Choisir");
  shell.pending_open(std::vector<std::string>{"/a.zip", "/b.zip"});
  EXPECT_EQ(last_answers->at(0).json, R"(["/a.zip","/b.zip"])");

  // The options may be left out altogether. The shell's error then comes back as a failed reply,
  // quoted as JSON.
  send("plugin:dialog|open", "{}");
  shell.pending_open(std::unexpected(std::string("no display")));
  EXPECT_EQ(last_answers->at(0), (CommandReply{false, "\"no display\""}));

  // Arguments that do not decode are answered at once, without waiting for a dialog, which is why
  // answer can be used here.
  const auto bad = answer("plugin:dialog|open", R"({"options":{"filters":[{"name":"x"}]}})");
  EXPECT_EQ(bad.json, "\"invalid args `options` for command `open`: missing field `extensions`\"");
}

TEST_F(PageBridgeTest, AnswersTheMessageDialogWithThePressedLabel) {
  send("plugin:dialog|message", R"({"message":"Supprimer \"Alex\" de ta bibliothèque ?","title":"Supprimer le skin",)"
                                R"("kind":"warning","buttons":{"ok":"Supprimer","cancel":"Annuler"}})");
  // The options reach the shell decoded: the escaped quotes around the name are plain quotes
  // again.
  EXPECT_EQ(shell.message_options.message, "Supprimer \"Alex\" de ta bibliothèque ?");
  EXPECT_EQ(shell.message_options.title, "Supprimer le skin");
  EXPECT_EQ(shell.message_options.kind, platform::MessageKind::Warning);
  EXPECT_EQ(shell.message_options.ok_label, "Supprimer");
  EXPECT_EQ(shell.message_options.cancel_label, "Annuler");
  // The page receives the label of the pressed button, not a yes or no.
  shell.pending_message(std::string("Supprimer"));
  EXPECT_EQ(last_answers->at(0).json, "\"Supprimer\"");

  // With only a message the defaults apply: one button "OK", no cancel button, and the info kind.
  send("plugin:dialog|message", R"({"message":"Bonjour"})");
  EXPECT_EQ(shell.message_options.ok_label, "OK");
  EXPECT_EQ(shell.message_options.cancel_label, std::nullopt);
  EXPECT_EQ(shell.message_options.kind, platform::MessageKind::Info);

  EXPECT_EQ(answer("plugin:dialog|message", R"({"message":"x","kind":"fatal"})").json,
            "\"invalid args `kind` for command `message`: unknown variant `fatal`, expected one of `info`, "
            "`warning`, `error`\"");
}

TEST_F(PageBridgeTest, OpensOnlyTheGameFolderAndAllowedAddresses) {
  TempFolder data;
  // The folder that may be opened is derived from APPDATA, so it is pointed at a temporary folder
  // for this test.
  ScopedEnv appdata("APPDATA", data.path().string());
  const std::string game = (data.path() / "Launcher Quorvane" / "instances" / "main" / "game").string();
  const std::string instance = (data.path() / "Launcher Quorvane" / "instances" / "main").string();

  // The path is put into the JSON as it is, so it must hold no quote or backslash.
  EXPECT_EQ(answer("plugin:opener|open_path", R"({"path":")" + game + R"("})").json, "null");
  // The parent of the game folder is refused: being on the way to it is not enough.
  EXPECT_EQ(answer("plugin:opener|open_path", R"({"path":")" + instance + R"("})").json,
            "\"Not allowed to open path " + instance + "\"");
  // The permitted folder itself is refused as soon as the request names a program to open it with.
  EXPECT_EQ(answer("plugin:opener|open_path", R"({"path":")" + game + R"(","with":"xterm"})").json,
            "\"Not allowed to open path " + game + "\"");
  EXPECT_EQ(answer("plugin:opener|open_url", R"({"url":"https://quorvane.invalid/regles"})").json, "null");
  EXPECT_EQ(answer("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})").json,
            "\"Not allowed to open url file:///etc/passwd\"");
  // Only the two accepted requests reached the shell, in order and with their text unchanged.
  EXPECT_EQ(shell.opened, (std::vector<std::string>{game, "https://quorvane.invalid/regles"}));
}

TEST_F(PageBridgeTest, AnswersTheVersionAndRejectsWhatItDoesNotServe) {
  EXPECT_EQ(answer("plugin:app|version"), (CommandReply{true, "\"1.2.0\""}));
  // Empty arguments are taken like an empty object.
  EXPECT_EQ(answer("plugin:app|version", ""), (CommandReply{true, "\"1.2.0\""}));
  // Another message than the ACL refusal: this operation passes the check of who may ask what, but
  // nothing serves it.
  EXPECT_EQ(answer("plugin:window|title", R"({"label":"main"})"),
            (CommandReply{false, "\"plugin:window|title is not supported by this launcher\""}));
  // Without an updater its operations fail, from their task thread.
  std::promise<CommandReply> no_updater;
  // The answer comes from another thread, so answer would look too early. The promise makes the
  // test wait, and it stays alive until the reply is in.
  bridge.handle(main_page(), "plugin:updater|check", "{}", [&](CommandReply r) { no_updater.set_value(std::move(r)); });
  EXPECT_EQ(no_updater.get_future().get(),
            (CommandReply{false, "\"Le système de mise à jour est indisponible.\""}));
  // Arguments that are not JSON give a failed reply, and the request is not handed to the
  // dispatcher instead.
  EXPECT_FALSE(answer("plugin:window|close", "{not json").ok);
  EXPECT_TRUE(sent.empty());
}

// A background operation (the updater's download is one) decodes its keys like
// any other, then runs off the window's thread and answers from there.
std::thread::id background_thread;

// The parameter type names the key and its type, so the bridge decodes `rid` before the call and a
// wrong value never gets here. The thread's id is written without a lock: the test reads it only
// after the bridge has joined its threads.
FrameworkAnswer in_background(FrameworkCall&, Arg<"rid", std::uint32_t> rid) {
  background_thread = std::this_thread::get_id();
  return CommandReply{true, std::to_string(rid.value)};
}

// Same decoding and answer, but bound without a mode. It does not check or record the thread it
// runs on.
FrameworkAnswer on_main_thread(FrameworkCall&, Arg<"rid", std::uint32_t> rid) {
  return CommandReply{true, std::to_string(rid.value)};
}

// Given to the bridge in place of its default operations. It has static storage, so the span over
// it stays valid as long as the bridge lives.
constexpr std::array kBackgroundTable{
    bind_operation<&in_background>("plugin:updater|download_and_install", FrameworkMode::Background),
    bind_operation<&on_main_thread>("plugin:updater|check"),
};

TEST(PageBridgeBackground, RunsOffTheCallingThreadAndAnswersOnce) {
  FakeShell shell;
  // These outlive the bridge, which is built in the inner block, because its threads write to them
  // until they are joined.
  std::vector<std::pair<std::string, CommandReply>> answers;
  std::mutex mutex;
  std::condition_variable answered;
  {
    PageBridge bridge{shell, [](const CallerIdentity&, std::string_view, std::string_view, ReplyCallback) {}, FrameworkServices{"1.2.0"},
                      std::span<const FrameworkEntry>(kBackgroundTable)};
    const auto caller = caller_identity("main", "quorvane://localhost/index.html");
    for (auto [name, args] : {std::pair{"plugin:updater|download_and_install", R"({"rid":7})"},
                              std::pair{"plugin:updater|download_and_install", R"({"rid":"x"})"},
                              std::pair{"plugin:updater|check", R"({"rid":3})"}}) {
      // The answers are told apart by their arguments, since two requests share a command. `name`
      // is captured by copy because the callback may run after this turn of the loop has ended.
      bridge.handle(caller, name, args, [&, name = std::string(args)](CommandReply r) {
        // Callbacks may come from a background thread while this one is still sending, hence the
        // lock around the list.
        std::lock_guard lock(mutex);
        answers.emplace_back(name, std::move(r));
        answered.notify_all();
      });
    }
    // Declared after the bridge and so released before it is destroyed: a thread still in its
    // callback can take the mutex, and the join does not block.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 3; }));
  }  // the bridge joins its background threads
  // Counted again after the join, when no background answer can still arrive: a second answer to
  // one request would make it four.
  EXPECT_EQ(answers.size(), 3u);
  std::map<std::string, CommandReply> by_args(answers.begin(), answers.end());
  EXPECT_EQ(by_args[R"({"rid":7})"], (CommandReply{true, "7"}));
  // The command in the message is the part after the bar. The quotes around x are escaped, as the
  // whole message is a JSON string.
  EXPECT_EQ(by_args[R"({"rid":"x"})"].json,
            "\"invalid args `rid` for command `download_and_install`: invalid type: string \\\"x\\\", expected u32\"");
  EXPECT_EQ(by_args[R"({"rid":3})"], (CommandReply{true, "3"}));
  // A default id stands for no thread, so this shows that the background operation did run; the
  // next line shows that it ran elsewhere.
  EXPECT_NE(background_thread, std::thread::id());
  EXPECT_NE(background_thread, std::this_thread::get_id());
}

// The updater's operations run on a task thread and answer like the updater:
// none for no release, the release's description otherwise; its events reach
// the page through the window's thread.
TEST(PageBridgeUpdater, ChecksOnATaskThreadAndAnswersTheRelease) {
  fakes::FakeHttpServer server;
  FakeShell shell;
  updater::UpdaterParameters config;
  config.manifest_url = server.url("/quorvane/launcher/latest.json");
  config.current_version = "1.2.0";
  config.target = "/bin/true";
  // Gets one entry for each task handed to the window's thread, so an empty list means that no
  // event was sent to the page.
  std::vector<std::string> posted;
  std::mutex mutex;
  PageBridge bridge{shell, [](const CallerIdentity&, std::string_view, std::string_view, ReplyCallback) {},
                    FrameworkServices{"1.2.0", std::make_shared<updater::Updater>(config),
                                      [&](std::function<void()> task) {
                                        // The task runs in place with the lock held, so it must
                                        // not post another one: the mutex cannot be taken twice by
                                        // the same thread.
                                        std::lock_guard lock(mutex);
                                        posted.emplace_back("task");
                                        task();
                                      }}};
  const auto caller = caller_identity("main", "quorvane://localhost/index.html");
  // Blocks until the reply is there, so it suits only operations that do not need this thread to
  // go on. A second reply to the same request would throw in set_value.
  auto ask = [&](std::string_view command, std::string_view args) {
    std::promise<CommandReply> answer;
    bridge.handle(caller, command, args, [&](CommandReply r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
  };

  // Status 204 means that there is no release: the check succeeds and answers null. The 500 below
  // is a failure instead, so the page can tell the two apart.
  server.script("GET", "/quorvane/launcher/latest.json", {fakes::FakeResponse::with_status(204)});
  EXPECT_EQ(ask("plugin:updater|check", R"({"timeout":5000})"), (CommandReply{true, "null"}));
  server.script("GET", "/quorvane/launcher/latest.json", {fakes::FakeResponse::with_status(500)});
  const auto failed = ask("plugin:updater|check", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.json.find("network request failed"), std::string::npos) << failed.json;
  // No check has given out the number 9, so the download is refused before it starts, and its
  // failed reply names the unknown number.
  EXPECT_EQ(ask("plugin:updater|download_and_install", R"({"onEvent":3,"rid":9,"timeout":1000})"),
            (CommandReply{false, "\"Mise à jour inconnue : 9.\""}));
  // Neither check nor the refused download has an event to send.
  EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace quorvane::app
