#pragma once
// What the embedded page may ask of the native side: its own commands, and the
// framework operations ("plugin:AREA|OP") of the allow-list, only from window
// "main" and only from the embedded page; plus the opener's scopes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPageOrigin = "quorvane://localhost";  // origin of the embedded page
// The bridge's internal request by which the page pulls a channel's pending
// data (update download progress); it is served without a grant.
inline constexpr std::string_view kChannelFetchRequest = "plugin:channel|fetch";

// Who sent a request: the label of the sending window and the origin of the
// page shown in it.
struct CallerIdentity {
  std::string window_label;
  std::string origin;
  std::string webview_label;  // empty: the window's own view
};

enum class CallContext { LocalPage, RemoteUrl };

struct OperationGrant {
  CallContext context = CallContext::LocalPage;
  std::string remote_url_pattern;  // for RemoteUrl only
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::uint64_t> scope_id;
  friend bool operator==(const OperationGrant&, const OperationGrant&) = default;
};

struct PermissionScope {
  // Each value is one (key, text) pair, such as {"url", "https://*"}.
  std::vector<std::pair<std::string, std::string>> allow;
  std::vector<std::pair<std::string, std::string>> deny;
};

struct PagePermissionSet {
  std::map<std::string, std::vector<OperationGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<OperationGrant>, std::less<>> denied;
  std::map<std::uint64_t, PermissionScope> command_scopes;
  std::map<std::string, PermissionScope, std::less<>> area_scopes;
};

// The one set of the program, built on first use and never changed.
const PagePermissionSet& page_permission_set();

// The grants that admit a framework operation for this caller; none when it is
// refused. The channel fetch is admitted with no grant.
std::optional<std::vector<OperationGrant>> resolve_page_access(const PagePermissionSet& set, std::string_view request,
                                                               const CallerIdentity& caller);

// The access check for own commands and framework operations alike: none when
// allowed, else "Command {} not allowed by ACL" with the name as sent.
std::optional<std::string> check_access(const CallerIdentity& caller, std::string_view command);

// The opener's scopes: none when allowed, else "Not allowed to open url {}" /
// "Not allowed to open path {}". A named program is never allowed.
std::optional<std::string> check_open_url(std::string_view url, std::optional<std::string_view> program = std::nullopt);
// Only the main instance's game folder may be opened. data_dir stands for the
// user's application-data folder; none resolves it from the environment.
std::optional<std::string> check_open_path(const std::filesystem::path& path,
                                           std::optional<std::filesystem::path> data_dir = std::nullopt,
                                           std::optional<std::string_view> program = std::nullopt);

// Whole-text glob match: '*' stands for any run of characters, '?' for one.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace quorvane::app
