// The page permission set: who may call what, and the opener's scopes.

#include <gtest/gtest.h>

#include <numeric>

#include "app/command_table.hpp"
#include "app/permission_set.hpp"

namespace quorvane::app {
namespace {

// Pins down which caller may run which request, and which URLs and paths the opener accepts. The
// identities pair a window label with an origin, so a case can get one right and the other wrong.
// The access and opener checks give an empty result for consent and a refusal text otherwise, so
// EXPECT_FALSE on a result means the request went through. For resolve_page_access it is the value
// that counts as consent, and it holds the matching grants.
const CallerIdentity kPage{"main", "quorvane://localhost"};
const CallerIdentity kAuthWindow{"auth", "https://login.live.com"};
const CallerIdentity kAuthWindowLocal{"auth", "quorvane://localhost"};
const CallerIdentity kForeignPage{"main", "https://example.com"};

// The counts are exact, so adding or removing a grant fails here until the numbers are changed
// too. There is one more grant than there are names because plugin:window|is_maximized is granted
// twice.
TEST(PermissionSet, HoldsTheAllowListAndNothingElse) {
  const auto& set = page_permission_set();
  EXPECT_EQ(set.allowed.size(), 105u);
  const auto grants = std::accumulate(set.allowed.begin(), set.allowed.end(), std::size_t{0},
                                      [](std::size_t n, const auto& entry) { return n + entry.second.size(); });
  EXPECT_EQ(grants, 106u);
  EXPECT_TRUE(set.denied.empty());
  ASSERT_EQ(set.command_scopes.size(), 1u);
  ASSERT_EQ(set.area_scopes.size(), 1u);
  for (const auto& [name, list] : set.allowed) {
    for (const auto& grant : list) {
      EXPECT_EQ(grant.context, CallContext::LocalPage) << name;
      EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << name;
      EXPECT_TRUE(grant.webview_patterns.empty()) << name;
      // The equality works in both directions: open_path must carry a scope id, and a scope id on
      // another name fails as well.
      EXPECT_EQ(grant.scope_id.has_value(), name == "plugin:opener|open_path") << name;
    }
  }
}

TEST(AccessCheck, CasesByNameAndCaller) {
  struct Case {
    CallerIdentity caller;
    const char* request;
    bool allowed;
  };
  // Near misses are listed on purpose: an empty origin, an operation name left empty after the
  // bar, and "plugin:Window|close", which shows that names are compared with their case.
  const Case cases[] = {
      // Own commands: the embedded page in window main only.
      {kPage, "clear_auth_session", true},
      {kPage, "no_such_command", true},  // not the check's business: the dispatcher answers not found
      {kAuthWindow, "clear_auth_session", false},
      {kAuthWindowLocal, "clear_auth_session", false},
      {kForeignPage, "launch_main_instance", false},
      {{"main", ""}, "get_auth_session", false},
      // Framework operations of the allow-list.
      {kPage, "plugin:window|start_dragging", true},
      {kPage, "plugin:window|is_maximized", true},
      {kPage, "plugin:dialog|open", true},
      {kPage, "plugin:dialog|message", true},
      {kPage, "plugin:opener|open_path", true},
      {kPage, "plugin:updater|download_and_install", true},
      {kPage, "plugin:app|version", true},
      {kPage, "plugin:event|listen", true},
      // Outside it.
      {kPage, "plugin:window|set_title", false},
      {kPage, "plugin:dialog|save", false},
      {kPage, "plugin:shell|execute", false},
      {kPage, "plugin:window|", false},
      {kPage, "plugin:Window|close", false},
      // Granted operations from anywhere but the page in main.
      {kAuthWindow, "plugin:window|close", false},
      {kAuthWindowLocal, "plugin:window|close", false},
      {kForeignPage, "plugin:dialog|open", false},
      // The channel fetch needs no grant.
      {kAuthWindow, "plugin:channel|fetch", true},
  };
  for (const auto& c : cases) {
    auto refused = check_access(c.caller, c.request);
    if (c.allowed) {
      EXPECT_FALSE(refused) << c.request << " from " << c.caller.window_label;
    } else {
      // The assertion stops the test before an empty result is dereferenced on the next line.
      ASSERT_TRUE(refused) << c.request << " from " << c.caller.window_label;
      EXPECT_EQ(*refused, std::string("Command ") + c.request + " not allowed by ACL");
    }
  }
}

// Each request is first shown to pass for the page in main, so the refusal that follows can only
// come from the caller, not from an unknown name.
TEST(AccessCheck, TheSignInWindowIsRefusedEverythingMainMayCall) {
  std::vector<std::string> requests;
  for (const auto& [name, grants] : page_permission_set().allowed) requests.push_back(name);
  for (const auto& entry : command_table()) requests.emplace_back(entry.name);
  for (const auto& caller : {kAuthWindow, kAuthWindowLocal}) {
    for (const auto& request : requests) {
      EXPECT_FALSE(check_access(kPage, request)) << request;
      EXPECT_EQ(check_access(caller, request), "Command " + request + " not allowed by ACL")
          << request << " from " << caller.origin;
    }
  }
}

TEST(AccessCheck, IsMaximizedIsAdmittedByItsTwoGrants) {
  auto grants = resolve_page_access(page_permission_set(), "plugin:window|is_maximized", kPage);
  ASSERT_TRUE(grants);
  EXPECT_EQ(grants->size(), 2u);
  auto open_path = resolve_page_access(page_permission_set(), "plugin:opener|open_path", kPage);
  ASSERT_TRUE(open_path);
  ASSERT_EQ(open_path->size(), 1u);
  EXPECT_EQ(open_path->front().scope_id, 1u);
}

TEST(OpenerScope, UrlsByScheme) {
  for (const char* url : {"https://quorvane.invalid/x?y=1", "http://127.0.0.1:8080/", "mailto:a@b.c", "tel:+33100"}) {
    EXPECT_FALSE(check_open_url(url)) << url;
  }
  // The scheme is matched as written: capitals or a leading space are enough for a refusal.
  for (const char* url : {"file:///etc/passwd", "ftp://host/x", "javascript:alert(1)", "HTTPS://x", " https://x"}) {
    auto refused = check_open_url(url);
    ASSERT_TRUE(refused) << url;
    EXPECT_EQ(*refused, std::string("Not allowed to open url ") + url);
  }
  // The same kind of URL passes without a program, so naming one is what gets it refused.
  EXPECT_EQ(check_open_url("https://x", "firefox"), "Not allowed to open url https://x");
}

TEST(OpenerScope, OnlyTheGameFolderOpens) {
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "quorvane-scope-test";
  const auto game = data / "Launcher Quorvane" / "instances" / "main" / "game";
  EXPECT_FALSE(check_open_path(game, data));
  EXPECT_FALSE(check_open_path(game.string() + "/", data));
  EXPECT_FALSE(check_open_path(game / ".." / "game", data));
  // The match is on the exact folder, so its parent and its child are both refused. The last path
  // climbs from main/game to instances and ends in instances/main2/game, a sibling. The refusal
  // quotes the path as it was passed, with its dots.
  for (const auto& other : {game.parent_path(), game / "saves", data, std::filesystem::path("/etc"),
                            game / ".." / ".." / "main2" / "game"}) {
    auto refused = check_open_path(other, data);
    ASSERT_TRUE(refused) << other;
    EXPECT_EQ(*refused, "Not allowed to open path " + other.string());
  }
  EXPECT_TRUE(check_open_path(game, data, "nautilus"));
}

// The pattern must cover the whole text, and a star may stand for nothing. In "axxbyyc" the stars
// take "xx" and "yy"; "axxbyy" fails because no final c is left.
TEST(Glob, StarIsAnyRun) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("https://*", "https://"));
  EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
  EXPECT_TRUE(glob_match("*", ""));
}

}  // namespace
}  // namespace quorvane::app
