// The page channel: requests a page posts to its window's message handler,
// and the one answer each of them gets (PageReply), delivered on the main
// thread whatever thread answered.

#include <atomic>

#include "platform/gtk_host_impl.hpp"
#include "platform/main_thread.hpp"

namespace quorvane::platform {

namespace {

// The payload is spliced in as it stands, so it must already be JSON text: false with "no command
// handler", quotes included, becomes {"ok":false,"error":"no command handler"}.
std::string envelope(bool ok, const std::string& json) {
  return std::string("{\"ok\":") + (ok ? "true,\"value\":" : "false,\"error\":") + json + "}";
}

// The page's waiting promise, held until it has been answered. Its WebKit
// objects are released on the main thread, where the delivery runs.
class PendingAnswer {
 public:
  // Takes over one reference to each object, which the destructor drops; the caller must have
  // added both beforehand.
  PendingAnswer(WebKitScriptMessageReply* reply, JSCContext* context) : reply_(reply), context_(context) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  // Main thread only: hands the envelope to the page.
  void deliver(bool ok, const std::string& json) const {
    JSCValue* value = jsc_value_new_from_json(context_, envelope(ok, json).c_str());
    // Text that does not parse leaves an exception on the page's context. It is cleared and a
    // fixed error envelope is sent instead, so the promise still settles.
    if (value == nullptr || jsc_context_get_exception(context_) != nullptr) {
      jsc_context_clear_exception(context_);
      if (value != nullptr) g_object_unref(value);
      value = jsc_value_new_from_json(context_, R"({"ok":false,"error":"the core's answer is not valid JSON"})");
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The answer is held by shared_ptr because std::function needs a copyable closure.
void post_delivery(std::shared_ptr<PendingAnswer> pending, bool ok, std::string json) {
  post_to_main_thread([pending = std::move(pending), ok, json = std::move(json)] { pending->deliver(ok, json); });
}

// Gives nothing when the value is not an object, or when the property is missing or not a string;
// numbers and objects are not converted.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (property != nullptr && jsc_value_is_string(property)) {
    char* s = jsc_value_to_string(property);
    text = s;
    g_free(s);
  }
  if (property != nullptr) g_object_unref(property);
  return text;
}

}  // namespace

struct PageReply::State {
  State(std::shared_ptr<PendingAnswer> p, std::string command) : pending(std::move(p)), cmd(std::move(command)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs when the last holder drops the state; if nobody has answered by then, the page gets an
  // error naming the command instead of waiting forever.
  ~State() {
    if (!answered.exchange(true)) {
      std::string text = "\"the core gave no answer to ";
      for (char c : cmd) {
        // Quotes and backslashes are escaped and control bytes dropped, since a JSON string may
        // hold none of them raw: a"b becomes a\"b.
        if (c == '"' || c == '\\') text += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) text += c;
      }
      post_delivery(std::move(pending), false, text + "\"");
    }
  }

  std::shared_ptr<PendingAnswer> pending;
  std::string cmd;
  std::atomic<bool> answered{false};
};

void PageReply::answer(bool ok, std::string json) const {
  // The atomic exchange lets one caller through even when threads race; later answers are dropped
  // silently.
  if (!state_ || state_->answered.exchange(true)) return;
  post_delivery(state_->pending, ok, std::move(json));
}

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const auto cmd = string_property(value, "cmd");
  auto pending = std::make_shared<PendingAnswer>(webkit_script_message_reply_ref(reply),
                                                 JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  // Built before the request is checked, so from here on a reply dropped unanswered still reaches
  // the page through the state's destructor.
  PageReply page_reply(std::make_shared<PageReply::State>(std::move(pending), cmd.value_or("")));
  const auto args = string_property(value, "args");
  if (!cmd || !args) {
    page_reply.reject("\"invalid bridge request: expected a command name and its arguments as JSON text\"");
    return TRUE;
  }
  const char* uri = webkit_web_view_get_uri(entry->view);
  PageMessage message{entry->label, uri != nullptr ? uri : "", *cmd, *args};
  auto& on_message = entry->host->options.on_page_message;
  if (!on_message) {
    page_reply.reject("\"no command handler\"");
    return TRUE;
  }
  on_message(std::move(message), std::move(page_reply));
  return TRUE;
}

}  // namespace

// The entry's address becomes the signal's data, so the entry must stay in place for as long as
// the handler can fire.
std::expected<void, std::string> attach_page_channel(WindowEntry& entry) {
  const HostOptions& options = entry.host->options;
  WebKitUserScript* script =
      webkit_user_script_new(options.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(entry.content, script);
  webkit_user_script_unref(script);
  const std::string signal = "script-message-with-reply-received::" + options.message_handler;
  // Connected before registration, so no message can arrive with nobody listening. The signal's
  // detail must equal the registered name.
  g_signal_connect(entry.content, signal.c_str(), G_CALLBACK(on_script_message), &entry);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          entry.content, options.message_handler.c_str(), nullptr)) {
    return std::unexpected("the page's message handler could not be registered");
  }
  return {};
}

}  // namespace quorvane::platform
