#include "app/page_bridge.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <expected>
#include <optional>

#include "app/bridge_script.hpp"
#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

using json::Value;
using platform::LogicalSize;

constexpr std::string_view kPluginPrefix = "plugin:";

CommandReply ok_json(std::string json) { return {true, std::move(json)}; }
CommandReply ok_null() { return {true, "null"}; }
CommandReply ok_value(const Value& value) { return {true, json::to_compact_json(value)}; }
CommandReply error_text(std::string_view text) { return {false, json::to_compact_json(Value(std::string(text)))}; }

template <class T>
using Decoded = std::expected<T, std::string>;

// Argument decoding of one framework operation; failures read like those of
// the own commands: "invalid args `{key}` for command `{op}`: {reason}".
class Arguments {
 public:
  Arguments(std::string_view operation, const Value& body) : operation_(operation), body_(body) {}

  // The member, or none when absent.
  const Value* find(std::string_view key) const {
    const auto* object = body_.as_object();
    if (object == nullptr) return nullptr;
    auto it = object->find(std::string(key));
    return it == object->end() ? nullptr : &it->second;
  }

  Decoded<const Value*> required(std::string_view key) const {
    if (const Value* v = find(key)) return v;
    return fail(key, "command " + std::string(operation_) + " missing required key " + std::string(key));
  }

  Decoded<std::string> text(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    return as_text(key, **v);
  }

  Decoded<std::optional<std::string>> optional_text(std::string_view key) const {
    const Value* v = find(key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>{};
    auto t = as_text(key, *v);
    if (!t) return std::unexpected(t.error());
    return std::optional<std::string>(std::move(*t));
  }

  Decoded<bool> boolean(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (const bool* b = (*v)->as_bool()) return *b;
    return type_error(key, **v, "a boolean");
  }

  Decoded<std::uint64_t> unsigned_number(std::string_view key, const Value& v) const {
    const auto* n = v.as_number();
    if (n != nullptr && n->kind == json::Number::Kind::PosInt && n->u <= UINT32_MAX) return n->u;
    if (n != nullptr && n->kind == json::Number::Kind::Float && n->f >= 0 && n->f <= UINT32_MAX) {
      return static_cast<std::uint64_t>(std::llround(n->f));
    }
    return type_error(key, v, "a non-negative number");
  }

  // {width, height} in logical pixels.
  Decoded<LogicalSize> size(std::string_view key, const Value& v) const {
    const auto* object = v.as_object();
    if (object == nullptr) return type_error(key, v, "struct LogicalSize");
    LogicalSize size;
    for (auto [name, field] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
      auto it = object->find(name);
      if (it == object->end()) return fail(key, "missing field `" + std::string(name) + "`");
      auto n = unsigned_number(key, it->second);
      if (!n) return std::unexpected(n.error());
      *field = static_cast<std::uint32_t>(*n);
    }
    return size;
  }

  Decoded<std::optional<LogicalSize>> optional_size(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if ((*v)->is_null()) return std::optional<LogicalSize>{};
    auto s = size(key, **v);
    if (!s) return std::unexpected(s.error());
    return std::optional<LogicalSize>(*s);
  }

  std::unexpected<std::string> fail(std::string_view key, std::string_view reason) const {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(operation_) +
                           "`: " + std::string(reason));
  }

  std::unexpected<std::string> type_error(std::string_view key, const Value& v, std::string_view wanted) const {
    return fail(key, "invalid type: " + v.describe() + ", expected " + std::string(wanted));
  }

 private:
  Decoded<std::string> as_text(std::string_view key, const Value& v) const {
    if (const auto* s = v.as_string()) return *s;
    return type_error(key, v, "a string");
  }

  std::string_view operation_;
  const Value& body_;
};

Decoded<platform::OpenDialogOptions> decode_open_dialog(const Arguments& args) {
  platform::OpenDialogOptions options;
  const Value* raw = args.find("options");
  if (raw == nullptr || raw->is_null()) return options;
  if (raw->as_object() == nullptr) return args.type_error("options", *raw, "struct OpenDialogOptions");
  Arguments fields("open", *raw);
  auto title = fields.optional_text("title");
  if (!title) return args.fail("options", title.error());
  options.title = *title;
  auto default_path = fields.optional_text("defaultPath");
  if (!default_path) return args.fail("options", default_path.error());
  options.default_path = *default_path;
  for (auto [key, flag] : {std::pair{"multiple", &options.multiple}, std::pair{"directory", &options.directory}}) {
    if (const Value* v = fields.find(key); v != nullptr && !v->is_null()) {
      const bool* b = v->as_bool();
      if (b == nullptr) return args.type_error("options", *v, "a boolean");
      *flag = *b;
    }
  }
  if (const Value* filters = fields.find("filters"); filters != nullptr && !filters->is_null()) {
    const auto* list = filters->as_array();
    if (list == nullptr) return args.type_error("options", *filters, "a sequence");
    for (const Value& entry : *list) {
      const auto* filter = entry.as_object();
      if (filter == nullptr) return args.type_error("options", entry, "struct DialogFilter");
      platform::FileFilter f;
      auto name = filter->find("name");
      auto extensions = filter->find("extensions");
      if (name == filter->end() || name->second.as_string() == nullptr) {
        return args.fail("options", "missing field `name`");
      }
      if (extensions == filter->end() || extensions->second.as_array() == nullptr) {
        return args.fail("options", "missing field `extensions`");
      }
      f.name = *name->second.as_string();
      for (const Value& ext : *extensions->second.as_array()) {
        if (ext.as_string() == nullptr) return args.type_error("options", ext, "a string");
        f.extensions.push_back(*ext.as_string());
      }
      options.filters.push_back(std::move(f));
    }
  }
  return options;
}

Decoded<platform::MessageDialogOptions> decode_message_dialog(const Arguments& args) {
  platform::MessageDialogOptions options;
  auto message = args.text("message");
  if (!message) return std::unexpected(message.error());
  options.message = std::move(*message);
  auto title = args.optional_text("title");
  if (!title) return std::unexpected(title.error());
  options.title = std::move(*title);
  auto kind = args.optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  std::string k = kind->value_or("info");
  std::ranges::transform(k, k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (k == "info") {
    options.kind = platform::MessageKind::Info;
  } else if (k == "warning") {
    options.kind = platform::MessageKind::Warning;
  } else if (k == "error") {
    options.kind = platform::MessageKind::Error;
  } else {
    return args.fail("kind", "unknown variant `" + **kind + "`, expected one of `info`, `warning`, `error`");
  }
  options.ok_label = "OK";
  if (const Value* buttons = args.find("buttons"); buttons != nullptr && !buttons->is_null()) {
    if (buttons->as_object() == nullptr) return args.type_error("buttons", *buttons, "struct MessageDialogButtons");
    Arguments labels("message", *buttons);
    auto ok = labels.optional_text("ok");
    if (!ok) return args.fail("buttons", ok.error());
    auto cancel = labels.optional_text("cancel");
    if (!cancel) return args.fail("buttons", cancel.error());
    if (*ok) options.ok_label = std::move(**ok);
    options.cancel_label = std::move(*cancel);
  }
  return options;
}

// A window operation that answers null, or its failure as a text.
CommandReply from_result(const platform::OperationResult& result) {
  return result ? ok_null() : error_text(result.error());
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return {};
  }
  std::string_view authority = url.substr(scheme_end + 3);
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

PageBridge::PageBridge(platform::NativeShell& shell, CommandSink commands, std::string app_version)
    : shell_(shell), commands_(std::move(commands)), app_version_(std::move(app_version)) {}

void PageBridge::handle(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                        ReplyCallback reply) {
  try {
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
  const std::string_view name = command.substr(kPluginPrefix.size());
  const auto bar = name.find('|');
  const std::string_view area = name.substr(0, bar);
  const std::string_view op = bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);

  auto parsed = json::parse_json(args_json.empty() ? std::string_view("{}") : args_json);
  if (!parsed) return reply(error_text("invalid args for command `" + std::string(op) + "`: " + parsed.error().display()));
  const Arguments args(op, *parsed);
  const auto fail = [&](const std::string& text) { reply(error_text(text)); };

  if (area == "window") {
    auto label = args.text("label");
    if (!label) return fail(label.error());
    if (op == "set_min_size" || op == "set_max_size") {
      auto size = args.optional_size("value");
      if (!size) return fail(size.error());
      return reply(from_result(op == "set_min_size" ? shell_.set_min_size(*label, *size)
                                                    : shell_.set_max_size(*label, *size)));
    }
    if (op == "set_size") {
      auto value = args.required("value");
      if (!value) return fail(value.error());
      auto size = args.size("value", **value);
      if (!size) return fail(size.error());
      return reply(from_result(shell_.set_size(*label, *size)));
    }
    if (op == "set_resizable") {
      auto resizable = args.boolean("value");
      if (!resizable) return fail(resizable.error());
      return reply(from_result(shell_.set_resizable(*label, *resizable)));
    }
    if (op == "is_maximized") {
      auto maximized = shell_.is_maximized(*label);
      return reply(maximized ? ok_json(*maximized ? "true" : "false") : error_text(maximized.error()));
    }
    if (op == "minimize") return reply(from_result(shell_.minimize(*label)));
    if (op == "toggle_maximize") return reply(from_result(shell_.toggle_maximize(*label)));
    if (op == "close") return reply(from_result(shell_.close(*label)));
    if (op == "start_dragging") return reply(from_result(shell_.start_dragging(*label)));
  } else if (area == "event") {
    auto event = args.text("event");
    if (!event) return fail(event.error());
    if (op == "listen") {
      auto target = args.text("target");
      if (!target) return fail(target.error());
      auto handler = args.required("handler");
      if (!handler) return fail(handler.error());
      auto handler_id = args.unsigned_number("handler", **handler);
      if (!handler_id) return fail(handler_id.error());
      const std::uint32_t id = next_event_id_++;
      listeners_.push_back({id, std::move(*event), std::move(*target), *handler_id});
      return reply(ok_json(std::to_string(id)));
    }
    if (op == "unlisten") {
      auto event_id = args.required("eventId");
      if (!event_id) return fail(event_id.error());
      auto id = args.unsigned_number("eventId", **event_id);
      if (!id) return fail(id.error());
      std::erase_if(listeners_, [&](const Listener& l) { return l.id == *id && l.event == *event; });
      return reply(ok_null());
    }
  } else if (area == "dialog") {
    if (op == "open") {
      auto options = decode_open_dialog(args);
      if (!options) return fail(options.error());
      const bool multiple = options->multiple;
      return shell_.show_open_dialog(
          caller.window_label, std::move(*options),
          [reply = std::move(reply), multiple](std::expected<std::vector<std::string>, std::string> chosen) {
            if (!chosen) return reply(error_text(chosen.error()));
            if (chosen->empty()) return reply(ok_null());
            if (!multiple) return reply(ok_value(Value(chosen->front())));
            Value::Array paths;
            for (auto& path : *chosen) paths.emplace_back(std::move(path));
            reply(ok_value(Value(std::move(paths))));
          });
    }
    if (op == "message") {
      auto options = decode_message_dialog(args);
      if (!options) return fail(options.error());
      return shell_.show_message_dialog(caller.window_label, std::move(*options),
                                        [reply = std::move(reply)](std::expected<std::string, std::string> pressed) {
                                          reply(pressed ? ok_value(Value(*pressed)) : error_text(pressed.error()));
                                        });
    }
  } else if (area == "opener") {
    if (op == "open_path" || op == "open_url") {
      const bool is_path = op == "open_path";
      auto target = args.text(is_path ? "path" : "url");
      if (!target) return fail(target.error());
      auto program = args.optional_text("with");
      if (!program) return fail(program.error());
      std::optional<std::string_view> named_program;
      if (*program) named_program = **program;
      auto refusal = is_path ? check_open_path(std::filesystem::path(*target), std::nullopt, named_program)
                             : check_open_url(*target, named_program);
      if (refusal) return fail(*refusal);
      return reply(from_result(is_path ? shell_.open_path(*target) : shell_.open_url(*target)));
    }
  } else if (area == "app") {
    if (op == "version") return reply(ok_value(Value(app_version_)));
  }
  fail(std::string(command) + " is not supported by this launcher");
}

void PageBridge::window_resized(std::string_view label, platform::PhysicalSize size) {
  for (const auto& listener : listeners_) {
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
    shell_.evaluate_script(label, "window.__QUORVANE__ && window.__QUORVANE__.emit(" +
                                      std::to_string(listener.handler) + ", " + w.take() + ");");
  }
}

}  // namespace quorvane::app
