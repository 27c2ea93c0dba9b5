#pragma once
// The framework operations the page calls ("plugin:AREA|OP": window frame,
// resized event, dialogs, opener, application version) as a table, the same
// shape as the command table: each row binds one function whose parameters
// name the keys it reads, so the decoding follows from the signature.
//
//   Reply set_size(FrameworkCall& call, Arg<"label", std::string> label,
//                  Arg<"value", platform::LogicalSize> size);
//
// Arg<"key", T> is a required key (T = std::optional<U> accepts null);
// OptArg<"key", T> may be absent or null. The keys are decoded in order and the
// first failure is the answer. An operation answers at once with a reply, or
// keeps `call.reply` to answer later (a dialog); a background row runs on a
// task thread of its own, for work that must not hold up the window.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/command_arguments.hpp"
#include "app/command_reply.hpp"
#include "app/permission_set.hpp"
#include "platform/native_shell.hpp"
#include "updater/updater.hpp"

namespace quorvane::app {

// May be called from any thread; called exactly once per request.
using FrameworkReply = std::function<void(CommandReply)>;

template <std::size_t N>
struct KeyName {
  char text[N]{};
  constexpr KeyName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// A required key read through kind K.
template <KeyName Key, class T, class K = json::Kind<T>>
struct Arg {
  T value;
  static constexpr std::string_view key = Key.view();
  static ArgumentResult<T> decode(const CommandArgument& argument) { return decode_argument_with<K>(argument); }
};

// A key that may be absent or null.
template <KeyName Key, class T, class K = json::Kind<T>>
struct OptArg {
  std::optional<T> value;
  static constexpr std::string_view key = Key.view();
  static ArgumentResult<std::optional<T>> decode(const CommandArgument& argument) {
    return decode_optional_argument_with<K>(argument);
  }
};

// What the bridge keeps between operations: the resized-event subscriptions.
struct EventListener {
  std::uint32_t id;
  std::string event;
  std::string target;
  std::uint64_t handler;
};

// What the framework operations reach besides the window host.
struct FrameworkServices {
  std::string app_version;
  std::shared_ptr<updater::Updater> updater;  // none: the updater operations fail
  // Runs a task on the window's thread (events from a background operation).
  std::function<void(std::function<void()>)> post_to_main = [](std::function<void()> task) { task(); };
};

// A background operation may use only `services` (the updater is safe from any
// thread) and must reach `shell` through services.post_to_main.
struct FrameworkState {
  platform::NativeShell& shell;
  FrameworkServices services;
  std::vector<EventListener> listeners;
  std::uint32_t next_event_id = 1;
};

struct FrameworkCall {
  const CallerIdentity& caller;
  std::string_view operation;  // "set_size" in "plugin:window|set_size"
  FrameworkState& state;
  FrameworkReply reply;  // for an answer given later
};

// An answer now, or none when the operation answers later through call.reply.
using FrameworkAnswer = std::optional<CommandReply>;

enum class FrameworkMode {
  MainThread,  // on the window's thread, in the request's turn
  Background,  // decoded on the window's thread, then run on a task thread
};

using FrameworkHandler = FrameworkAnswer (*)(FrameworkCall& call, const CallBody& body);

struct FrameworkEntry {
  std::string_view name;  // "plugin:window|set_size"
  FrameworkMode mode;
  FrameworkHandler handler;
};

namespace framework_binding {

template <class F>
struct Traits;
template <class... A>
struct Traits<FrameworkAnswer (*)(FrameworkCall&, A...)> {
  using Args = std::tuple<A...>;
};

template <auto Operation, class... A>
FrameworkAnswer decode_and_run(FrameworkCall& call, const CallBody& body, std::type_identity<std::tuple<A...>>) {
  std::tuple<std::optional<A>...> decoded;
  std::optional<std::string> failure;
  auto decode_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    if (failure) return;
    using Key = std::tuple_element_t<I, std::tuple<A...>>;
    auto value = Key::decode(CommandArgument{call.operation, Key::key, body});
    if (value) {
      std::get<I>(decoded).emplace(Key{std::move(*value)});
    } else {
      failure = std::move(value.error());
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (decode_one(std::integral_constant<std::size_t, I>{}), ...);
  }(std::index_sequence_for<A...>{});
  if (failure) return error_value_from_text(*failure);
  return std::apply([&](auto&... value) { return Operation(call, std::move(*value)...); }, decoded);
}

template <auto Operation>
FrameworkAnswer handle(FrameworkCall& call, const CallBody& body) {
  return decode_and_run<Operation>(call, body, std::type_identity<typename Traits<decltype(Operation)>::Args>{});
}

}  // namespace framework_binding

template <auto Operation>
constexpr FrameworkEntry bind_operation(std::string_view name, FrameworkMode mode = FrameworkMode::MainThread) {
  return FrameworkEntry{name, mode, &framework_binding::handle<Operation>};
}

// The operations the launcher's page uses.
std::span<const FrameworkEntry> framework_operations();

const FrameworkEntry* find_framework_operation(std::span<const FrameworkEntry> table, std::string_view name);

}  // namespace quorvane::app
