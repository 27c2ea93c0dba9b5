/*
 * Decides whether a caller may run a command or open a URL or path, and answers commands through a
 * callback. The check functions share one convention: nullopt permits, a text is the reason for
 * refusal. Dispatcher does not consult them itself.
 */
#pragma once
// Stand-in for the command surface's dispatch header until that branch lands:
// the agreed declarations with trivial bodies.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.hpp"

namespace quorvane::app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPageOrigin = "quorvane://localhost";

struct CallerIdentity {
  std::string window_label;
  std::string origin;
};
struct CommandReply {
  bool ok;
  std::string json;
};
using ReplyCallback = std::function<void(CommandReply)>;

inline std::optional<std::string> check_access(const CallerIdentity& caller, std::string_view command) {
  if (caller.window_label == kMainWindowLabel && caller.origin == kPageOrigin && command != "plugin:window|set_title" &&
      command != "plugin:dialog|save") {
    return std::nullopt;
  }
  return "Command " + std::string(command) + " not allowed by ACL";
}
inline std::optional<std::string> check_open_url(std::string_view url) {
  if (url.starts_with("https://") || url.starts_with("http://")) return std::nullopt;
  return "Not allowed to open url " + std::string(url);
}
inline std::optional<std::string> check_open_path(const std::filesystem::path& path) {
  return "Not allowed to open path " + path.string();
}

class Dispatcher {
 public:
  explicit Dispatcher(Settings) {}
  void invoke(const CallerIdentity&, std::string_view command, std::string_view, ReplyCallback reply) {
    // The callback runs before invoke returns. The inner quotes make the error a JSON string.
    reply({false, "\"Command " + std::string(command) + " not found\""});
  }
};

}  // namespace quorvane::app
