/*
 * Decides whether a caller may run a command and whether the opener may open a given address or
 * folder. A fixed set of grants and scopes is built once; check_access looks a framework operation
 * up in it through resolve_page_access, while own commands are judged by origin and window label
 * alone. check_open_url and check_open_path then test the argument of an opener call against the
 * scopes of the same set. What is not listed is refused. The check functions return a refusal
 * text, so an empty optional from them means "allowed".
 */
#include "app/permission_set.hpp"

#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <system_error>

#include "platform/data_folders.hpp"

namespace quorvane::app {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
// Ties three places together: the grant of open_path, the entry in command_scopes, and the lookup
// in check_open_path, which throws if that entry is missing.
constexpr std::uint64_t kGameFolderScope = 1;
constexpr std::string_view kGameFolderScopePath = "$DATA/Launcher Quorvane/instances/main/game";

// The webview patterns stay empty, so grant_admits decides by the window label alone, and any view
// inside window "main" is covered.
OperationGrant main_window_grant(std::optional<std::uint64_t> scope_id = std::nullopt) {
  return OperationGrant{CallContext::LocalPage, {}, {std::string(kMainWindowLabel)}, {}, scope_id};
}

// Grants are appended, not replaced: listing an operation twice leaves two equal grants, and
// resolve_page_access returns both. Names are joined as in "plugin:event|listen" and must match
// the request exactly, since the lookup knows no wildcards.
void grant(PagePermissionSet& set, std::string_view area, std::initializer_list<std::string_view> operations,
           std::optional<std::uint64_t> scope_id = std::nullopt) {
  for (auto operation : operations) {
    set.allowed[fmt::format("plugin:{}|{}", area, operation)].push_back(main_window_grant(scope_id));
  }
}

PagePermissionSet build_page_permission_set() {
  PagePermissionSet set;
  // The core areas' default sets.
  grant(set, "app", {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
                     "framework_version"});
  grant(set, "event", {"listen", "unlisten", "emit", "emit_to"});
  grant(set, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(set, "menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                      "set_checked", "set_enabled", "set_icon", "set_text", "text"});
  grant(set, "path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                      "resolve_directory"});
  grant(set, "resources", {"close"});
  grant(set, "tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  grant(set, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  grant(set, "window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                        "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title"});
  // The window operations granted one by one; is_maximized is granted a second time.
  grant(set, "window", {"close", "minimize", "toggle_maximize", "start_dragging", "set_size", "set_min_size",
                        "set_max_size", "set_resizable", "is_maximized"});
  // Dialogs: open and message, never save.
  grant(set, "dialog", {"message", "open"});
  // Opener: its default set brings the URL scope; open_path is limited to the game folder.
  grant(set, "opener", {"open_url", "reveal_item_in_dir"});
  grant(set, "opener", {"open_path"}, kGameFolderScope);
  grant(set, "updater", {"check", "download", "install", "download_and_install"});

  set.command_scopes[kGameFolderScope].allow.emplace_back("path", std::string(kGameFolderScopePath));
  auto& opener = set.area_scopes["opener"];
  for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allow.emplace_back("url", std::string(pattern));
  }
  return set;
}

bool is_local_page(const CallerIdentity& caller) { return caller.origin == kPageOrigin; }

// The context must fit first; after that one matching webview or window pattern is enough. A grant
// with both lists empty admits nobody.
bool grant_admits(const OperationGrant& grant, const CallerIdentity& caller) {
  const bool context_ok = grant.context == CallContext::LocalPage
                              ? is_local_page(caller)
                              : glob_match(grant.remote_url_pattern, caller.origin);
  if (!context_ok) return false;
  for (const auto& pattern : grant.webview_patterns) {
    if (glob_match(pattern, caller.webview_label)) return true;
  }
  for (const auto& pattern : grant.window_patterns) {
    if (glob_match(pattern, caller.window_label)) return true;
  }
  return false;
}

std::string refusal(std::string_view request) { return fmt::format("Command {} not allowed by ACL", request); }

// Canonical where it exists, lexically normal beyond, without a trailing separator.
std::filesystem::path comparable_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  auto normal = (ec ? path : canonical).lexically_normal();
  // "/a/game/" has an empty file name and would compare unequal to "/a/game", so the trailing
  // separator is dropped by going to the parent. A root such as "/" stays as it is.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

}  // namespace

const PagePermissionSet& page_permission_set() {
  // Initialisation of a local static is thread-safe, so the first calls may come from several
  // threads at once. The returned reference stays valid until the program exits.
  static const PagePermissionSet set = build_page_permission_set();
  return set;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtracking point for the last '*'.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Lets the "*" match nothing at first and notes where to return to. For "*ab" on "aab", the
      // first "a" fits but the second is no "b"; the branch below then lets the star take one
      // character and retries from t = 1, which succeeds.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // resume grows with every retry, so the loop ends even when nothing fits.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so anything left in the pattern other than a trailing "*" means no
  // match.
  return p == pattern.size();
}

std::optional<std::vector<OperationGrant>> resolve_page_access(const PagePermissionSet& set, std::string_view request,
                                                               const CallerIdentity& caller) {
  // Comes before both maps and looks at neither origin nor window. The result is an empty list
  // inside a filled optional, so callers have to test the optional and not the list.
  if (request == kChannelFetchRequest) return std::vector<OperationGrant>{};
  // A denial wins over a grant of the same name, whoever the caller is.
  if (set.denied.contains(request)) return std::nullopt;
  auto entry = set.allowed.find(request);
  if (entry == set.allowed.end()) return std::nullopt;
  std::vector<OperationGrant> kept;
  for (const auto& candidate : entry->second) {
    if (grant_admits(candidate, caller)) kept.push_back(candidate);
  }
  // An operation whose grants all fail for this caller is reported just like an unknown one,
  // keeping the empty list reserved for the channel fetch.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<std::string> check_access(const CallerIdentity& caller, std::string_view command) {
  if (!command.starts_with(kPluginPrefix)) {
    // Own commands: the embedded page in window main, nothing else.
    if (is_local_page(caller) && caller.window_label == kMainWindowLabel) return std::nullopt;
    return refusal(command);
  }
  // The meaning flips here: a filled result from resolve_page_access means admitted, which this
  // function reports as an empty optional.
  if (resolve_page_access(page_permission_set(), command, caller)) return std::nullopt;
  return refusal(command);
}

std::optional<std::string> check_open_url(std::string_view url, std::optional<std::string_view> program) {
  // A named program skips the scope altogether and falls through to the refusal.
  if (!program) {
    for (const auto& [key, pattern] : page_permission_set().area_scopes.at("opener").allow) {
      if (key == "url" && glob_match(pattern, url)) return std::nullopt;
    }
  }
  return fmt::format("Not allowed to open url {}", url);
}

// Accepts exactly the folder of the scope: a file or folder below it is refused as well. The path
// may be spelled differently, for example with "..", as both sides are resolved before comparing.
std::optional<std::string> check_open_path(const std::filesystem::path& path,
                                           std::optional<std::filesystem::path> data_dir,
                                           std::optional<std::string_view> program) {
  auto refused = [&] { return fmt::format("Not allowed to open path {}", path.string()); };
  if (program || path.empty()) return refused();
  if (!data_dir) data_dir = platform::application_data_dir();
  // Without a data folder "$DATA" has no value, so nothing can be allowed.
  if (!data_dir) return refused();
  const auto& scope = page_permission_set().command_scopes.at(kGameFolderScope);
  for (const auto& [key, value] : scope.allow) {
    if (key != "path") continue;
    std::string_view rest = value;
    if (!rest.starts_with("$DATA")) continue;
    rest.remove_prefix(5);
    // The "/" has to go: joining with an absolute right-hand path would discard data_dir. With
    // "/home/u/share" as data_dir, the result is "/home/u/share/Launcher
    // Quorvane/instances/main/game".
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    auto allowed = *data_dir / std::filesystem::path(rest);
    if (comparable_path(path) == comparable_path(allowed)) return std::nullopt;
  }
  return refused();
}

}  // namespace quorvane::app
