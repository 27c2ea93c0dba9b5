// Every command of the table, called through the dispatcher with hostile
// arguments: values of the wrong kind, huge texts, 10^5-element arrays, paths
// that climb, hold a NUL, go through a link or are not UTF-8. Each call gets
// one answer (a value or a clear error), nothing crashes, and nothing is
// written outside the data folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app/dispatch.hpp"
#include "documents/json/value.hpp"
#include "support/scratch.hpp"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const CallerIdentity kPage{"main", "quorvane://localhost"};

std::string json_text(std::string_view text) { return json::to_compact_json(json::Value(std::string(text))); }

// What a folder holds, path by path: kind, size and the target of a link.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto& entry = *it;
    std::string what;
    if (entry.is_symlink()) {
      what = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      what = "file " + testing::read_bytes(entry.path());
    } else {
      what = "folder";
    }
    entries[entry.path().lexically_relative(folder).string()] = what;
  }
  return entries;
}

// The hostile values of one argument, as JSON texts (or raw bytes where the
// page could not even send JSON).
struct Hostile {
  std::string label;
  std::string json;
};

std::vector<Hostile> hostile_values(const fs::path& scratch) {
  const std::string outside = (scratch / "outside").string();
  const std::string link = (scratch / "links" / "evil.jar").string();
  const std::string folder_link = (scratch / "links" / "folder").string();
  const std::string odd_name = (scratch / "files" / "\xff\xfe-mod.jar").string();
  std::string many_paths = "[";
  std::string many_numbers = "[";
  // Every path but the last names a real file: the whole list is checked
  // before anything is copied, and the missing last one refuses it all.
  for (int i = 0; i < 100000; ++i) {
    many_paths += (i ? "," : "") + json_text(outside + "/keep.jar");
    many_numbers += (i ? ",1" : "1");
  }
  many_paths += "," + json_text(outside + "/missing.jar") + "]";
  many_numbers += "]";
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string huge = json_text(std::string(1u << 20, 'a'));

  std::vector<Hostile> values = {
      {"null", "null"},
      {"number", "42"},
      {"negative", "-1"},
      {"huge number", "1e400"},
      {"boolean", "true"},
      {"empty text", "\"\""},
      {"empty object", "{}"},
      {"empty array", "[]"},
      {"huge text", huge},
      {"10^5 paths", many_paths},
      {"10^5 numbers", many_numbers},
      {"deep nesting", deep},
      {"climbing path", json_text("../../outside/keep.jar")},
      {"climbing absolute path", json_text(outside + "/../outside/keep.jar")},
      {"outside folder", json_text(outside)},
      {"NUL in a path", "\"" + outside + "/keep.jar\\u0000.jar\""},
      {"link to a file outside", json_text(link)},
      {"link to a folder outside", json_text(folder_link)},
      {"not UTF-8", "\"" + odd_name + "\""},
      {"lone surrogate", "\"" + (scratch / "files").string() + "/\\udcff.jar\""},
      {"control characters", json_text("a\r\nb\t\x01.jar")},
  };
  // The same hostile texts inside every member a record argument may have,
  // and inside a list as a list argument wants it.
  const std::string members[] = {"accessToken",   "authPlayerName",  "authUuid",     "capeUrl",  "clientId",
                                 "code",          "codeVerifier",    "name",         "redirectUri", "refreshToken",
                                 "skinId",        "skinPath",        "skinUrl",      "username", "uuid",
                                 "variant",       "userProperties",  "launcherName", "scope",    "maxMemoryMb"};
  for (const auto& [label, text] : std::vector<std::pair<std::string, std::string>>{
           {"climbing path", json_text("../../outside/keep.jar")},
           {"link to a file outside", json_text(link)},
           {"not UTF-8", "\"" + odd_name + "\""},
           {"huge text", huge}}) {
    std::string object = "{";
    for (const auto& member : members) object += (object.size() > 1 ? "," : "") + json_text(member) + ":" + text;
    values.push_back({"record of " + label, object + "}"});
    values.push_back({"list of " + label, "[" + text + "]"});
  }
  return values;
}

class HostileArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_ / "appdata");
    fs::create_directories(scratch_ / "temp");
    fs::create_directories(scratch_ / "run");
    fs::create_directories(scratch_ / "work");
    fs::create_directories(scratch_ / "outside" / "inner");
    fs::create_directories(scratch_ / "links");
    fs::create_directories(scratch_ / "files");
    testing::write_bytes(scratch_ / "outside" / "keep.jar", "PK not a mod");
    testing::write_bytes(scratch_ / "outside" / "inner" / "keep.png", "not a picture");
    fs::create_symlink(scratch_ / "outside" / "keep.jar", scratch_ / "links" / "evil.jar");
    fs::create_symlink(scratch_ / "outside", scratch_ / "links" / "folder");
    testing::write_bytes(scratch_ / "files" / "\xff\xfe-mod.jar", "PK odd name");

    env_.set("APPDATA", (scratch_ / "appdata").string());
    env_.set("TEMP", (scratch_ / "temp").string());
    env_.set("TMP", std::nullopt);
    env_.set("TMPDIR", (scratch_ / "temp").string());
    env_.set("XDG_RUNTIME_DIR", (scratch_ / "run").string());
    // Every remote service on a loopback port where nothing listens: the
    // calls that reach the network fail at once.
    for (const char* origin :
         {"QUORVANE_MICROSOFT_LOGIN_ORIGIN", "QUORVANE_XBOX_USER_AUTH_ORIGIN", "QUORVANE_XSTS_ORIGIN",
          "QUORVANE_MINECRAFT_SERVICES_ORIGIN", "QUORVANE_VERSION_MANIFEST_ORIGIN", "QUORVANE_LIBRARIES_ORIGIN",
          "QUORVANE_ASSETS_ORIGIN", "QUORVANE_FORGE_MAVEN_ORIGIN", "QUORVANE_ADOPTIUM_API_ORIGIN",
          "QUORVANE_CONTENT_ORIGIN"}) {
      env_.set(origin, "http://127.0.0.1:1");
    }
    env_.set("QUORVANE_SERVER_HOST", "127.0.0.1");
    env_.set("QUORVANE_STATUS_PORT", "1");
    // Relative paths resolve here: it must stay empty.
    old_cwd_ = fs::current_path();
    fs::current_path(scratch_ / "work");
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  testing::TempFolder scratch_{"qv-hostile"};
  testing::ScopedEnv env_;
  fs::path old_cwd_;
};

CommandReply call(Dispatcher& dispatcher, std::string_view command, CallBody body, const std::string& label) {
  std::promise<CommandReply> replied;
  auto reply = replied.get_future();
  dispatcher.invoke_body(kPage, command, std::move(body), [&replied](CommandReply r) { replied.set_value(std::move(r)); });
  if (reply.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << command << " with " << label << ": no answer";
    std::abort();  // the promise would be set after this frame is gone
  }
  return reply.get();
}

// A clear error: JSON the page can read, with a non-empty text (the text
// itself, or the record's message).
void expect_clear_error(const CommandEntry& entry, const CommandReply& reply, const std::string& label) {
  auto value = json::parse_json(reply.json);
  ASSERT_TRUE(value.has_value()) << entry.name << " with " << label << ": " << reply.json.substr(0, 200);
  if (reply.ok) return;
  if (auto text = value->as_string()) {
    EXPECT_FALSE(text->empty()) << entry.name << " with " << label;
    return;
  }
  const json::Value::Object* record = value->as_object();
  ASSERT_NE(record, nullptr) << entry.name << " with " << label << ": " << reply.json.substr(0, 200);
  auto message = record->find("message");
  ASSERT_NE(message, record->end()) << entry.name << " with " << label << ": " << reply.json.substr(0, 200);
  ASSERT_TRUE(message->second.as_string()) << entry.name << " with " << label;
  EXPECT_FALSE(message->second.as_string()->empty()) << entry.name << " with " << label;
}

TEST_F(HostileArguments, EveryCommandAnswersClearlyAndWritesOnlyInItsDataFolder) {
  const auto outside_before = snapshot(scratch_ / "outside");
  const auto links_before = snapshot(scratch_ / "links");
  const auto files_before = snapshot(scratch_ / "files");
  const auto values = hostile_values(scratch_.path());

  Dispatcher dispatcher(build_services());
  for (const CommandEntry& entry : command_table()) {
    // The whole body as something else than an argument object, then each
    // hostile value under the command's own key (commands without an
    // argument get them under a key of another command, which they ignore).
    std::vector<std::pair<std::string, CallBody>> bodies;
    bodies.emplace_back("raw bytes", RawBytes{"\xff\x00{not json"});
    bodies.emplace_back("body that is a list", call_body_from_text("[1,2,3]"));
    const std::string key = entry.argument_key.empty() ? "payload" : std::string(entry.argument_key);
    for (const auto& value : values) {
      if (entry.argument_key.empty() && value.label.find("10^5") == std::string::npos) continue;
      bodies.emplace_back(value.label, call_body_from_text("{" + json_text(key) + ":" + value.json + "}"));
    }
    for (auto& [label, body] : bodies) {
      const CommandReply reply = call(dispatcher, entry.name, std::move(body), label);
      expect_clear_error(entry, reply, label);
    }
  }

  EXPECT_EQ(snapshot(scratch_ / "outside"), outside_before);
  EXPECT_EQ(snapshot(scratch_ / "links"), links_before);
  EXPECT_EQ(snapshot(scratch_ / "files"), files_before);
  EXPECT_TRUE(fs::is_empty(scratch_ / "work"));
  // Beside the folders made here, nothing new in the scratch folder; in the
  // application-data folder, only the launcher's own data folder.
  std::vector<std::string> top;
  for (const auto& item : fs::directory_iterator(scratch_.path())) top.push_back(item.path().filename().string());
  std::ranges::sort(top);
  EXPECT_EQ(top, (std::vector<std::string>{"appdata", "files", "links", "outside", "run", "temp", "work"}));
  std::vector<fs::path> data_folders;
  for (const auto& item : fs::directory_iterator(scratch_ / "appdata")) data_folders.push_back(item.path());
  ASSERT_LE(data_folders.size(), 1u);
  // No link inside the data folder leads out of it.
  if (!data_folders.empty()) {
    const fs::path root = fs::canonical(data_folders.front());
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_symlink()) continue;
      const fs::path resolved = fs::weakly_canonical(item.path());
      EXPECT_FALSE(resolved.lexically_relative(root).string().starts_with(".."))
          << item.path() << " leads to " << resolved;
    }
  }
}

}  // namespace
}  // namespace quorvane::app
