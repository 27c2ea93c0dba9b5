#pragma once
// The host side of the page bridge: every request of a page is stamped with
// who sent it, checked against the permission set, then either served from the
// table of framework operations ("plugin:AREA|OP") or handed to the command
// dispatcher. Every request gets exactly one answer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.hpp"
#include "app/framework_operations.hpp"
#include "concurrency/task_threads.hpp"
#include "platform/native_shell.hpp"

namespace quorvane::app {

// "scheme://host[:port]" of an address, lower-cased; empty when it has none
// (about:blank, a malformed address).
std::string origin_of(std::string_view url);

// Who sent a request: the label of the sender's window and the origin of the
// document its web view shows (not anything the page says about itself).
CallerIdentity caller_identity(std::string_view window_label, std::string_view page_uri);

// Where admitted own commands go (the dispatcher in the program).
using CommandSink =
    std::function<void(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                       ReplyCallback reply)>;

class PageBridge {
 public:
  PageBridge(platform::NativeShell& shell, CommandSink commands, FrameworkServices services,
             std::span<const FrameworkEntry> operations = framework_operations());

  // One request of a page, on the main thread.
  void handle(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
              ReplyCallback reply);

  // A window changed size: the page subscriptions to the resized event of that
  // window are told, with the new size in physical pixels.
  void window_resized(std::string_view label, platform::PhysicalSize size);

 private:
  void run_framework_operation(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                               ReplyCallback reply);

  CommandSink commands_;
  std::span<const FrameworkEntry> operations_;
  FrameworkState state_;
  concurrency::TaskThreads background_;  // last: joined first
};

}  // namespace quorvane::app
