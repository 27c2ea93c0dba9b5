#include "platform/gtk_host.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cctype>
#include <map>

namespace quorvane::platform {

// ---------------------------------------------------------------------------
// Answers to page requests.

namespace {

struct Delivery {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool ok;
  std::string json;
};

std::string envelope(bool ok, const std::string& json) {
  return std::string("{\"ok\":") + (ok ? "true,\"value\":" : "false,\"error\":") + json + "}";
}

// Runs on the main thread: hands the answer to the page's waiting promise.
gboolean deliver_reply(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  JSCValue* value = jsc_value_new_from_json(d->context, envelope(d->ok, d->json).c_str());
  if (value == nullptr || jsc_context_get_exception(d->context) != nullptr) {
    jsc_context_clear_exception(d->context);
    if (value != nullptr) g_object_unref(value);
    value = jsc_value_new_from_json(d->context, R"({"ok":false,"error":"the core's answer is not valid JSON"})");
  }
  webkit_script_message_reply_return_value(d->reply, value);
  g_object_unref(value);
  return G_SOURCE_REMOVE;
}

void free_delivery(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  webkit_script_message_reply_unref(d->reply);
  g_object_unref(d->context);
  delete d;
}

void post_delivery(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string json) {
  // The WebKit objects are only touched on the main thread, where the
  // default main context runs.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_reply,
                             new Delivery{reply, context, ok, std::move(json)}, free_delivery);
}

}  // namespace

struct PageReply::State {
  State(WebKitScriptMessageReply* r, JSCContext* c, std::string command)
      : reply(r), context(c), cmd(std::move(command)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (!answered.exchange(true)) {
      std::string text = "\"the core gave no answer to ";
      for (char c : cmd) {
        if (c == '"' || c == '\\') text += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) text += c;
      }
      post_delivery(reply, context, false, text + "\"");
    }
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string cmd;
  std::atomic<bool> answered{false};
};

void PageReply::answer(bool ok, std::string json) const {
  if (!state_ || state_->answered.exchange(true)) return;
  post_delivery(state_->reply, state_->context, ok, std::move(json));
}

// ---------------------------------------------------------------------------
// Windows.

namespace {

struct WindowEntry {
  GtkHost::Impl* host = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  PhysicalSize last_size;
  std::string confined_origin;
};

std::string not_found(std::string_view label) { return "window not found: " + std::string(label); }

void apply_size_limits(WindowEntry& entry) {
  GdkGeometry geometry{};
  int hints = 0;
  if (entry.min_size) {
    geometry.min_width = static_cast<int>(entry.min_size->width);
    geometry.min_height = static_cast<int>(entry.min_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (entry.max_size) {
    geometry.max_width = static_cast<int>(entry.max_size->width);
    geometry.max_height = static_cast<int>(entry.max_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(entry.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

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

// Patterns that match an extension in any letter case, as players expect of
// "*.jar" and "*.png".
std::string case_insensitive_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

}  // namespace

struct GtkHost::Impl {
  HostOptions options;
  WebKitWebContext* context = nullptr;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows;
  bool loop_running = false;

  WindowEntry* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

namespace {

SchemeReply failed_request(std::string_view what) {
  SchemeReply reply;
  reply.status = 500;
  reply.content_type = "text/plain";
  reply.body = std::string(what);
  return reply;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<SchemeHandler*>(data);
  SchemeReply reply;
  try {
    reply = handler(webkit_uri_scheme_request_get_uri(request));
  } catch (const std::exception& e) {
    reply = failed_request(e.what());
  } catch (...) {
    reply = failed_request("the request could not be answered");
  }
  GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  if (!reply.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!reply.content_type.empty()) soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void free_scheme_handler(gpointer data) { delete static_cast<SchemeHandler*>(data); }

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const auto cmd = string_property(value, "cmd");
  auto state = std::make_shared<PageReply::State>(webkit_script_message_reply_ref(reply),
                                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                                  cmd.value_or(""));
  PageReply page_reply(std::move(state));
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

void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  const PhysicalSize size{static_cast<std::uint32_t>(allocation->width * scale),
                          static_cast<std::uint32_t>(allocation->height * scale)};
  if (size == entry->last_size) return;
  entry->last_size = size;
  if (entry->host->options.on_window_resized) entry->host->options.on_window_resized(entry->label, size);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (event == WEBKIT_LOAD_FINISHED && entry->host->options.on_page_loaded) {
    entry->host->options.on_page_loaded(entry->label);
  }
}

bool is_within_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// A confined view keeps its document: the web view would otherwise load a
// dropped file or link in place of the page, and the page's address is what
// the message channel trusts about its sender.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* entry = static_cast<WindowEntry*>(data);
  if (entry->confined_origin.empty() || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && is_within_origin(uri, entry->confined_origin)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkHost::Impl* host = entry->host;
  g_signal_handlers_disconnect_by_data(entry->window, entry);
  g_signal_handlers_disconnect_by_data(entry->view, entry);
  g_signal_handlers_disconnect_by_data(entry->content, entry);
  g_object_unref(entry->content);
  host->windows.erase(entry->label);  // entry is gone from here on
  if (host->windows.empty() && host->loop_running) gtk_main_quit();
}

}  // namespace

GtkHost::GtkHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkHost::~GtkHost() {
  if (impl_ && impl_->context != nullptr) g_object_unref(impl_->context);
}

std::expected<std::unique_ptr<GtkHost>, std::string> GtkHost::start(HostOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open the display") +
                           (display != nullptr && *display != '\0' ? std::string(" ") + display
                                                                   : std::string(" (DISPLAY is not set)")));
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);

  if (impl->options.website_data_dir) {
    const auto data = (*impl->options.website_data_dir / "data").string();
    const auto cache = (*impl->options.website_data_dir / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    impl->context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    impl->context = webkit_web_context_new();
  }

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context);
  const std::pair<const std::string*, const SchemeHandler*> schemes[] = {
      {&impl->options.page_scheme, &impl->options.serve_page},
      {&impl->options.asset_scheme, &impl->options.serve_asset}};
  for (const auto& [scheme, handler] : schemes) {
    if (scheme->empty() || !*handler) continue;
    webkit_web_context_register_uri_scheme(impl->context, scheme->c_str(), on_scheme_request,
                                           new SchemeHandler(*handler), free_scheme_handler);
    // Secure: the page needs crypto.subtle and local storage; CORS-enabled:
    // module scripts and images with crossorigin load from these schemes.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme->c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme->c_str());
  }
  return std::unique_ptr<GtkHost>(new GtkHost(std::move(impl)));
}

std::expected<void, std::string> GtkHost::create_window(const WindowOptions& options) {
  if (impl_->find(options.label) != nullptr) return std::unexpected("a window labelled " + options.label + " exists");

  auto entry = std::make_unique<WindowEntry>();
  entry->host = impl_.get();
  entry->label = options.label;
  entry->min_size = options.min_size;
  entry->max_size = options.max_size;
  entry->confined_origin = options.confine_to_origin;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return std::unexpected("GTK could not create the window");
  entry->window = GTK_WINDOW(window);
  gtk_window_set_title(entry->window, options.title.c_str());
  gtk_window_set_decorated(entry->window, options.decorated);
  gtk_window_set_default_size(entry->window, options.width, options.height);
  gtk_window_set_resizable(entry->window, options.resizable);
  if (!options.resizable) gtk_widget_set_size_request(window, options.width, options.height);
  gtk_window_set_accept_focus(entry->window, TRUE);
  gtk_window_set_focus_on_map(entry->window, options.focused);
  apply_size_limits(*entry);
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)); visual != nullptr) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }

  entry->content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      impl_->options.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(entry->content, script);
  webkit_user_script_unref(script);
  const std::string signal = "script-message-with-reply-received::" + impl_->options.message_handler;
  g_signal_connect(entry->content, signal.c_str(), G_CALLBACK(on_script_message), entry.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          entry->content, impl_->options.message_handler.c_str(), nullptr)) {
    g_object_unref(entry->content);
    gtk_widget_destroy(window);
    return std::unexpected("the page's message handler could not be registered");
  }

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context,
                                            "user-content-manager", entry->content, nullptr));
  entry->view = WEBKIT_WEB_VIEW(view);
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(entry->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  g_signal_connect(window, "size-allocate", G_CALLBACK(on_size_allocate), entry.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), entry.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), entry.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), entry.get());

  WindowEntry* raw = entry.get();
  impl_->windows.emplace(options.label, std::move(entry));
  webkit_web_view_load_uri(raw->view, options.url.c_str());
  if (options.visible) gtk_widget_show_all(window);
  return {};
}

void GtkHost::run_event_loop() {
  if (impl_->windows.empty()) return;
  impl_->loop_running = true;
  gtk_main();
  impl_->loop_running = false;
}

void GtkHost::call_page_function(std::string_view label, std::string body,
                                 std::function<void(std::expected<std::string, std::string>)> done) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return done(std::unexpected(not_found(label)));
  using Done = std::function<void(std::expected<std::string, std::string>)>;
  webkit_web_view_call_async_javascript_function(
      entry->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::string message = error != nullptr ? error->message : "the script failed";
          if (error != nullptr) g_error_free(error);
          return (*finish)(std::unexpected(message));
        }
        char* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(std::move(text));
      },
      new Done(std::move(done)));
}

OperationResult GtkHost::set_min_size(std::string_view label, std::optional<LogicalSize> size) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  entry->min_size = size;
  apply_size_limits(*entry);
  return {};
}

OperationResult GtkHost::set_max_size(std::string_view label, std::optional<LogicalSize> size) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  entry->max_size = size;
  apply_size_limits(*entry);
  return {};
}

OperationResult GtkHost::set_resizable(std::string_view label, bool resizable) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  if (resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(entry->window), -1, -1);
  } else {
    int width = 0;
    int height = 0;
    gtk_window_get_size(entry->window, &width, &height);
    gtk_widget_set_size_request(GTK_WIDGET(entry->window), width, height);
  }
  gtk_window_set_resizable(entry->window, resizable);
  return {};
}

OperationResult GtkHost::set_size(std::string_view label, LogicalSize size) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  // A window that is not resizable takes its size from its size request.
  if (!gtk_window_get_resizable(entry->window)) gtk_widget_set_size_request(GTK_WIDGET(entry->window), width, height);
  gtk_window_resize(entry->window, width, height);
  return {};
}

std::expected<bool, std::string> GtkHost::is_maximized(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  return gtk_window_is_maximized(entry->window) != FALSE;
}

OperationResult GtkHost::minimize(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  gtk_window_iconify(entry->window);
  return {};
}

OperationResult GtkHost::toggle_maximize(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  if (gtk_window_is_maximized(entry->window)) {
    gtk_window_unmaximize(entry->window);
  } else {
    gtk_window_maximize(entry->window);
  }
  return {};
}

OperationResult GtkHost::close(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  gtk_window_close(entry->window);  // as the close button of a frame would
  return {};
}

OperationResult GtkHost::start_dragging(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(entry->window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return std::unexpected("no pointer device to drag the window with");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(entry->window, 1, x, y, GDK_CURRENT_TIME);
  return {};
}

void GtkHost::show_open_dialog(std::string_view label, OpenDialogOptions options, OpenDialogDone done) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return done(std::unexpected(not_found(label)));
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : nullptr, entry->window, action, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, options.multiple);
  for (const auto& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(f, case_insensitive_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(files, f);  // takes the floating filter
  }
  if (options.default_path) {
    if (g_file_test(options.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(files, options.default_path->c_str());
    } else {
      gtk_file_chooser_set_filename(files, options.default_path->c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_object_set_data_full(G_OBJECT(chooser), "quorvane-done", new OpenDialogDone(std::move(done)),
                         [](gpointer data) { delete static_cast<OpenDialogDone*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* finish = static_cast<OpenDialogDone*>(g_object_get_data(G_OBJECT(dialog), "quorvane-done"));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* it = names; it != nullptr; it = it->next) {
                         paths.emplace_back(static_cast<char*>(it->data));
                       }
                       g_slist_free_full(names, g_free);
                     }
                     if (finish != nullptr && *finish) {
                       auto callback = std::move(*finish);
                       *finish = nullptr;
                       callback(std::move(paths));
                     }
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkHost::show_message_dialog(std::string_view label, MessageDialogOptions options, MessageDialogDone done) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return done(std::unexpected(not_found(label)));
  const GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                              : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                                   : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(
      entry->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  if (options.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);

  struct Pending {
    MessageDialogOptions options;
    MessageDialogDone done;
  };
  g_object_set_data_full(G_OBJECT(dialog), "quorvane-done", new Pending{std::move(options), std::move(done)},
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(d), "quorvane-done"));
                     if (pending != nullptr && pending->done) {
                       // Closing the dialog counts as its Cancel button (or its one button).
                       std::string pressed = response == GTK_RESPONSE_OK || !pending->options.cancel_label
                                                 ? pending->options.ok_label
                                                 : *pending->options.cancel_label;
                       auto callback = std::move(pending->done);
                       pending->done = nullptr;
                       callback(std::move(pressed));
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show_all(dialog);
}

namespace {

OperationResult launch_default_for_uri(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "no application can open it";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace

OperationResult GtkHost::open_path(std::string_view path) {
  GFile* file = g_file_new_for_path(std::string(path).c_str());
  char* uri = g_file_get_uri(file);
  auto result = launch_default_for_uri(uri);
  g_free(uri);
  g_object_unref(file);
  return result;
}

OperationResult GtkHost::open_url(std::string_view url) { return launch_default_for_uri(std::string(url).c_str()); }

void GtkHost::evaluate_script(std::string_view label, std::string script) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return;
  webkit_web_view_evaluate_javascript(entry->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quorvane::platform
