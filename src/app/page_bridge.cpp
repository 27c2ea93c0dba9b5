/*
 * Routes each page request after an access check: names starting with `plugin:` run from the
 * operation table, others go to the command sink. Table rows run on the calling thread or on a
 * task thread, according to their mode. Subscriptions that operations leave in `state_` are read
 * again by `window_resized`, which sends the event to the page as a script.
 */
#include "app/page_bridge.hpp"

#include <algorithm>
#include <cctype>

#include "app/bridge_script.hpp"
#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

CommandReply error_text(std::string_view text) { return error_value_from_text(text); }

}  // namespace

// Yields scheme and authority in lower case, port included, or an empty string when either is
// missing or the scheme has an unexpected character. Scheme `Asset` with authority `me@Host:80`
// gives scheme `asset` with `host:80`.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return {};
  }
  std::string_view authority = url.substr(scheme_end + 3);
  // Cut at the path before looking for `@`, so that an `@` in the path or query is not taken for
  // the end of the user part.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string origin = std::string(scheme) + "://" + std::string(authority);
  std::ranges::transform(origin, origin.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

CallerIdentity caller_identity(std::string_view window_label, std::string_view page_uri) {
  CallerIdentity caller;
  caller.window_label = std::string(window_label);
  caller.origin = origin_of(page_uri);
  return caller;
}

PageBridge::PageBridge(platform::NativeShell& shell, CommandSink commands, FrameworkServices services,
                       std::span<const FrameworkEntry> operations)
    : commands_(std::move(commands)), operations_(operations), state_{shell, std::move(services), {}, 1} {}

void PageBridge::handle(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                        ReplyCallback reply) {
  try {
    // Comes before the routing, so it covers both kinds of command.
    if (auto refusal = check_access(caller, command)) return reply(error_text(*refusal));
    if (!command.starts_with(kPluginPrefix)) return commands_(caller, command, args_json, std::move(reply));
    run_framework_operation(caller, command, args_json, std::move(reply));
  } catch (const std::exception& e) {
    if (reply) reply(error_text("the request " + std::string(command) + " failed: " + e.what()));
  } catch (...) {
    if (reply) reply(error_text("the request " + std::string(command) + " failed"));
  }
}

void PageBridge::run_framework_operation(const CallerIdentity& caller, std::string_view command,
                                         std::string_view args_json, ReplyCallback reply) {
  const FrameworkEntry* entry = find_framework_operation(operations_, command);
  if (entry == nullptr) return reply(error_text(std::string(command) + " is not supported by this launcher"));
  const std::string_view name = command.substr(kPluginPrefix.size());
  // `window|set_size` gives `set_size`. Without a bar, `npos + 1` wraps to 0 and the whole name
  // stays.
  const std::string_view operation = name.substr(std::min(name.find('|') + 1, name.size()));
  // Parsed before any thread starts, because `args_json` is only a view; the task gets its own
  // copy of the body.
  const CallBody body = call_body_from_text(args_json);

  if (entry->mode == FrameworkMode::Background) {
    // The whole operation, decoding included, on a task thread; its reply
    // callback may be called from there.
    background_.start([this, entry, caller, command = std::string(command), operation = std::string(operation), body,
                       reply = std::move(reply)]() mutable {
      // `handle` may have returned by now, so its catch blocks cannot cover this thread.
      try {
        // The call gets a copy of `reply`; the original stays usable for an immediate answer or a
        // failure.
        FrameworkCall call{caller, operation, state_, reply};
        if (auto answer = entry->handler(call, body)) reply(std::move(*answer));
      } catch (const std::exception& e) {
        reply(error_text("the request " + command + " failed: " + e.what()));
      } catch (...) {
        reply(error_text("the request " + command + " failed"));
      }
    });
    return;
  }
  FrameworkCall call{caller, operation, state_, reply};
  // No answer means the operation kept `call.reply` and will use it later.
  if (auto answer = entry->handler(call, body)) reply(std::move(*answer));
}

void PageBridge::window_resized(std::string_view label, platform::PhysicalSize size) {
  for (const auto& listener : state_.listeners) {
    // Only subscriptions targeting this very window are told.
    if (listener.event != kWindowResizedEvent || listener.target != label) continue;
    json::Writer w(json::Writer::Style::Compact);
    w.begin_object();
    w.key("event");
    w.string(listener.event);
    w.key("id");
    w.unsigned_integer(listener.id);
    w.key("payload");
    w.begin_object();
    w.key("width");
    w.unsigned_integer(size.width);
    w.key("height");
    w.unsigned_integer(size.height);
    w.end_object();
    w.end_object();
    state_.shell.evaluate_script(label, page_emit_script(listener.handler, w.take()));
  }
}

}  // namespace quorvane::app
