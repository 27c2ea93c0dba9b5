/*
 * Turns the page's `plugin:` requests into calls on the native shell, the listener list and the
 * updater, and their results into JSON replies. The kinds and `Record` specialisations at the top
 * tell the JSON layer how to read the arguments; each operation then states its keys in its
 * signature, and `kOperations` binds it to its name, so a new operation needs both a function and
 * a row. Operations return their answer, except the two dialogs, which move `call.reply` into a
 * callback and return none. The two updater operations run off the window's thread, so they reach
 * the shell through posted tasks.
 */
#include "app/framework_operations.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <chrono>
#include <limits>

#include "app/bridge_script.hpp"
#include "app/command_errors.hpp"
#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

// Window sizes and page callback numbers: whole or fractional, never negative.
struct NonNegativeNumberKind {
  static json::Result<std::uint32_t> read(const json::Value& v) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    const auto* n = v.as_number();
    if (n != nullptr && n->kind == json::Number::Kind::PosInt && n->u <= kMax) return static_cast<std::uint32_t>(n->u);
    // The range is tested before rounding, so -0.4 is refused rather than rounded to 0, and NaN
    // fails the first comparison. Halves go up: 800.5 becomes 801. No accepted value can overflow
    // the 32-bit result.
    if (n != nullptr && n->kind == json::Number::Kind::Float && n->f >= 0 && n->f <= kMax) {
      return static_cast<std::uint32_t>(std::llround(n->f));
    }
    return json::fail(json::invalid_type(v.describe(), "a non-negative number"));
  }
};

// The dialog kind, in any case.
struct MessageKindKind {
  static json::Result<platform::MessageKind> read(const json::Value& v) {
    const std::string* text = v.as_string();
    if (text == nullptr) return json::fail(json::invalid_type(v.describe(), "a string"));
    std::string name = *text;
    // `tolower` is undefined for a negative `char`, hence the unsigned parameter. `WARNING` and
    // `Warning` both end up as `warning`.
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "info") return platform::MessageKind::Info;
    if (name == "warning") return platform::MessageKind::Warning;
    if (name == "error") return platform::MessageKind::Error;
    // Quotes the text as the page spelled it, not the lowered copy.
    return json::fail(json::unknown_variant(*text, "one of `info`, `warning`, `error`"));
  }
};

// The open dialog's options as the page sends them; every member may be left out.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
// The optionals keep a member that was left out apart from one that was given; `open_dialog` fills
// in the defaults.
struct OpenDialogArguments {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::optional<bool> multiple;
  std::optional<bool> directory;
  std::optional<std::vector<DialogFilter>> filters;
};
struct MessageDialogButtons {
  std::optional<std::string> ok;
  std::optional<std::string> cancel;
};

}  // namespace
}  // namespace quorvane::app

namespace quorvane::json {

// Has to be in namespace `json` and ahead of the operations whose signatures make the decoder read
// a `LogicalSize`. Both sides go through `NonNegativeNumberKind`, so a fractional size is rounded.
template <>
struct Record<platform::LogicalSize> {
  using T = platform::LogicalSize;
  static constexpr std::string_view name = "LogicalSize";
  static constexpr auto fields = std::tuple{
      field<app::NonNegativeNumberKind>("width", &T::width),
      field<app::NonNegativeNumberKind>("height", &T::height),
  };
};

template <>
struct Record<app::DialogFilter> {
  using T = app::DialogFilter;
  static constexpr std::string_view name = "DialogFilter";
  static constexpr auto fields = std::tuple{
      field("name", &T::name),
      field("extensions", &T::extensions),
  };
};

template <>
struct Record<app::OpenDialogArguments> {
  using T = app::OpenDialogArguments;
  static constexpr std::string_view name = "OpenDialogOptions";
  static constexpr auto fields = std::tuple{
      field("title", &T::title, Presence::Optional),
      field("defaultPath", &T::defaultPath, Presence::Optional),
      field("multiple", &T::multiple, Presence::Optional),
      field("directory", &T::directory, Presence::Optional),
      field("filters", &T::filters, Presence::Optional),
  };
};

template <>
struct Record<app::MessageDialogButtons> {
  using T = app::MessageDialogButtons;
  static constexpr std::string_view name = "MessageDialogButtons";
  static constexpr auto fields = std::tuple{
      field("ok", &T::ok, Presence::Optional),
      field("cancel", &T::cancel, Presence::Optional),
  };
};

}  // namespace quorvane::json

namespace quorvane::app {
namespace {

using json::Value;
using platform::LogicalSize;
using Label = Arg<"label", std::string>;

// A reply carries finished JSON text, so "no value" is the word null and not an empty string.
CommandReply ok_null() { return {true, "null"}; }
CommandReply ok_value(const Value& value) { return {true, json::to_compact_json(value)}; }
CommandReply error_text(std::string_view text) { return error_value_from_text(text); }

// A window operation that answers null, or its failure as a text.
CommandReply from_result(const platform::OperationResult& result) {
  return result ? ok_null() : error_text(result.error());
}

// ---- window -----------------------------------------------------------------------

FrameworkAnswer set_min_size(FrameworkCall& call, Label label, Arg<"value", std::optional<LogicalSize>> size) {
  // The key has to be present but its value may be null, which reaches the shell as an empty
  // optional. `set_size` takes no null.
  return from_result(call.state.shell.set_min_size(label.value, size.value));
}
FrameworkAnswer set_max_size(FrameworkCall& call, Label label, Arg<"value", std::optional<LogicalSize>> size) {
  return from_result(call.state.shell.set_max_size(label.value, size.value));
}
FrameworkAnswer set_size(FrameworkCall& call, Label label, Arg<"value", LogicalSize> size) {
  return from_result(call.state.shell.set_size(label.value, size.value));
}
FrameworkAnswer set_resizable(FrameworkCall& call, Label label, Arg<"value", bool> resizable) {
  return from_result(call.state.shell.set_resizable(label.value, resizable.value));
}
FrameworkAnswer is_maximized(FrameworkCall& call, Label label) {
  auto maximized = call.state.shell.is_maximized(label.value);
  // Two tests in one line: `maximized` says whether the shell could answer, `*maximized` is the
  // answer itself.
  return maximized ? CommandReply{true, *maximized ? "true" : "false"} : error_text(maximized.error());
}
FrameworkAnswer minimize(FrameworkCall& call, Label label) { return from_result(call.state.shell.minimize(label.value)); }
FrameworkAnswer toggle_maximize(FrameworkCall& call, Label label) {
  return from_result(call.state.shell.toggle_maximize(label.value));
}
FrameworkAnswer close(FrameworkCall& call, Label label) { return from_result(call.state.shell.close(label.value)); }
FrameworkAnswer start_dragging(FrameworkCall& call, Label label) {
  return from_result(call.state.shell.start_dragging(label.value));
}

// ---- events -------------------------------------------------------------------------

FrameworkAnswer listen(FrameworkCall& call, Arg<"event", std::string> event, Arg<"target", std::string> target,
                       Arg<"handler", std::uint32_t, NonNegativeNumberKind> handler) {
  // Ids come from the shared state and start at 1. The page gets this number back as the reply and
  // needs it for `unlisten`.
  const std::uint32_t id = call.state.next_event_id++;
  // `handler` is the page's callback number; `PageBridge::window_resized` later compares `event`
  // and `target` with the resized window and calls that number.
  call.state.listeners.push_back({id, std::move(event.value), std::move(target.value), handler.value});
  return CommandReply{true, std::to_string(id)};
}

FrameworkAnswer unlisten(FrameworkCall& call, Arg<"event", std::string> event,
                         Arg<"eventId", std::uint32_t, NonNegativeNumberKind> id) {
  // Both the id and the event name have to match. An unknown id, or one already removed, erases
  // nothing and still answers null, so repeating the call does no harm.
  std::erase_if(call.state.listeners,
                [&](const EventListener& l) { return l.id == id.value && l.event == event.value; });
  return ok_null();
}

// ---- dialogs --------------------------------------------------------------------------

FrameworkAnswer open_dialog(FrameworkCall& call, OptArg<"options", OpenDialogArguments> arguments) {
  platform::OpenDialogOptions options;
  // With no options object the defaults of `platform::OpenDialogOptions` stand untouched.
  if (arguments.value) {
    auto& given = *arguments.value;
    options.title = std::move(given.title);
    options.default_path = std::move(given.defaultPath);
    options.multiple = given.multiple.value_or(false);
    options.directory = given.directory.value_or(false);
    // `value_or` on this lvalue returns a copy that lives as long as the loop, so moving out of
    // each filter leaves `given` alone.
    for (auto& filter : given.filters.value_or(std::vector<DialogFilter>{})) {
      options.filters.push_back({std::move(filter.name), std::move(filter.extensions)});
    }
  }
  // Copied out because `options` is moved into the call below, while the callback still needs the
  // flag to choose the shape of its reply.
  const bool multiple = options.multiple;
  call.state.shell.show_open_dialog(
      call.caller.window_label, std::move(options),
      [reply = std::move(call.reply), multiple](std::expected<std::vector<std::string>, std::string> chosen) {
        // Each branch returns after replying, which keeps it to one reply per request.
        if (!chosen) return reply(error_text(chosen.error()));
        // An empty choice is answered with null, whether or not several paths were allowed.
        if (chosen->empty()) return reply(ok_null());
        // The shape follows the request and not the number of paths: one chosen file is a plain
        // string without `multiple`, but an array of one with it.
        if (!multiple) return reply(ok_value(Value(chosen->front())));
        Value::Array paths;
        for (auto& path : *chosen) paths.emplace_back(std::move(path));
        reply(ok_value(Value(std::move(paths))));
      });
  // Tells the bridge that no answer exists yet. Returning a reply here would send a second one
  // beside the callback's.
  return std::nullopt;
}

FrameworkAnswer message_dialog(FrameworkCall& call, Arg<"message", std::string> message,
                               OptArg<"title", std::string> title,
                               OptArg<"kind", platform::MessageKind, MessageKindKind> kind,
                               OptArg<"buttons", MessageDialogButtons> buttons) {
  platform::MessageDialogOptions options;
  options.message = std::move(message.value);
  options.title = std::move(title.value);
  // Applies to an absent or null `kind` only; an unknown word has already failed in
  // `MessageKindKind`.
  options.kind = kind.value.value_or(platform::MessageKind::Info);
  options.ok_label = "OK";
  // The two labels are independent: with only `cancel` given, the first button keeps "OK"; with
  // only `ok` given, `cancel_label` is assigned an empty optional.
  if (buttons.value) {
    if (buttons.value->ok) options.ok_label = std::move(*buttons.value->ok);
    options.cancel_label = std::move(buttons.value->cancel);
  }
  // The caller's own window is used, not a label from the arguments. The reply moves into the
  // callback because `call` ends when this function returns.
  call.state.shell.show_message_dialog(call.caller.window_label, std::move(options),
                                       [reply = std::move(call.reply)](std::expected<std::string, std::string> pressed) {
                                         reply(pressed ? ok_value(Value(*pressed)) : error_text(pressed.error()));
                                       });
  return std::nullopt;
}

// ---- opener and application -------------------------------------------------------------

std::optional<std::string_view> named(const std::optional<std::string>& program) {
  // The result is a view into `program`, so the argument has to outlive its use; in both callers
  // it lives until the operation returns.
  if (program) return std::string_view(*program);
  return std::nullopt;
}

FrameworkAnswer open_path(FrameworkCall& call, Arg<"path", std::string> path, OptArg<"with", std::string> program) {
  // The check comes before the shell is touched, and its refusal text becomes the error reply.
  // `with` goes to the check alone; the shell is handed just the path.
  if (auto refusal = check_open_path(std::filesystem::path(path.value), std::nullopt, named(program.value))) {
    return error_text(*refusal);
  }
  return from_result(call.state.shell.open_path(path.value));
}

FrameworkAnswer open_url(FrameworkCall& call, Arg<"url", std::string> url, OptArg<"with", std::string> program) {
  // Same order as in `open_path`: a refused address never reaches the shell.
  if (auto refusal = check_open_url(url.value, named(program.value))) return error_text(*refusal);
  return from_result(call.state.shell.open_url(url.value));
}

FrameworkAnswer app_version(FrameworkCall& call) { return ok_value(Value(call.state.services.app_version)); }

// ---- updater (both on a task thread: each may take seconds) ------------------------------

constexpr std::uint64_t kDefaultCheckTimeoutMs = 5'000;
// Used when the page sends no timeout or null. A timeout of 0 is a given value and is passed on as
// 0.
constexpr std::uint64_t kDefaultInstallTimeoutMs = 120'000;

// Lets both updater operations fail with the same reply when no updater was supplied. The pointer
// is borrowed: the `shared_ptr` in the services keeps the object alive.
std::expected<updater::Updater*, CommandReply> the_updater(const FrameworkCall& call) {
  if (!call.state.services.updater) return std::unexpected(error_text("Le système de mise à jour est indisponible."));
  return call.state.services.updater.get();
}

FrameworkAnswer updater_check(FrameworkCall& call, OptArg<"timeout", std::uint64_t> timeout) {
  auto updater = the_updater(call);
  if (!updater) return updater.error();
  // Blocks this task thread while the updater works. The result has two layers: the outer one is
  // failure or success, the inner one is empty when there is nothing to offer.
  auto found = (*updater)->check(std::chrono::milliseconds(timeout.value.value_or(kDefaultCheckTimeoutMs)));
  if (!found) return error_text(found.error());
  if (!*found) return ok_null();
  return encode_reply_value(**found);
}

FrameworkAnswer updater_download_and_install(FrameworkCall& call,
                                             Arg<"onEvent", std::uint32_t, NonNegativeNumberKind> on_event,
                                             Arg<"rid", std::uint32_t> rid, OptArg<"timeout", std::uint64_t> timeout) {
  auto updater = the_updater(call);
  if (!updater) return updater.error();
  // Events reach the page in order: each is posted to the window's thread as it happens.
  auto emit = [&call, label = call.caller.window_label, handler = on_event.value](const updater::UpdateEvent& event) {
    // The script is built now, while `event` is still valid. The posted task may run after this
    // operation has ended, so it holds copies of the label and script and a reference to the shell
    // itself, never to `call`.
    call.state.services.post_to_main(
        [&shell = call.state.shell, label, script = page_emit_script(handler, updater::update_event_json(event))] {
          shell.evaluate_script(label, script);
        });
  };
  // Progress goes out through `emit` during this call, while the request's own reply is sent only
  // after it returns.
  auto installed = (*updater)->download_and_install(
      rid.value, emit, std::chrono::milliseconds(timeout.value.value_or(kDefaultInstallTimeoutMs)));
  if (!installed) return error_text(installed.error());
  return ok_null();
}

// Names are matched whole, so each has to equal the page's command exactly. Rows without a mode
// run on the window's thread, where a slow operation would hold up the window.
constexpr std::array kOperations{
    bind_operation<&set_min_size>("plugin:window|set_min_size"),
    bind_operation<&set_max_size>("plugin:window|set_max_size"),
    bind_operation<&set_size>("plugin:window|set_size"),
    bind_operation<&set_resizable>("plugin:window|set_resizable"),
    bind_operation<&is_maximized>("plugin:window|is_maximized"),
    bind_operation<&minimize>("plugin:window|minimize"),
    bind_operation<&toggle_maximize>("plugin:window|toggle_maximize"),
    bind_operation<&close>("plugin:window|close"),
    bind_operation<&start_dragging>("plugin:window|start_dragging"),
    bind_operation<&listen>("plugin:event|listen"),
    bind_operation<&unlisten>("plugin:event|unlisten"),
    bind_operation<&open_dialog>("plugin:dialog|open"),
    bind_operation<&message_dialog>("plugin:dialog|message"),
    bind_operation<&open_path>("plugin:opener|open_path"),
    bind_operation<&open_url>("plugin:opener|open_url"),
    bind_operation<&app_version>("plugin:app|version"),
    bind_operation<&updater_check>("plugin:updater|check", FrameworkMode::Background),
    bind_operation<&updater_download_and_install>("plugin:updater|download_and_install", FrameworkMode::Background),
};

}  // namespace

// The array has static storage, so the span and pointers to its rows stay valid for the whole run,
// including on task threads.
std::span<const FrameworkEntry> framework_operations() { return kOperations; }

// A linear search that returns the first match, so a duplicate name further down would never be
// reached.
const FrameworkEntry* find_framework_operation(std::span<const FrameworkEntry> table, std::string_view name) {
  auto it = std::ranges::find(table, name, &FrameworkEntry::name);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace quorvane::app
