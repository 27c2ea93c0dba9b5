// The host's start, its windows and the event loop. The schemes, the page
// channel and the dialogs live in their own files (gtk_host_impl.hpp).

#include <system_error>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/files.hpp"
#include "platform/gtk_host_impl.hpp"
#include "platform/software_rendering.hpp"

// The leak checker's own switch, present only in the builds that have it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace quorvane::platform {

namespace fs = std::filesystem;

std::string not_found(std::string_view label) { return "window not found: " + std::string(label); }

namespace {

// The work area of the monitor that shows `surface`, or of the monitor a new
// window opens on (the primary one, else the first) when there is none yet.
GdkRectangle work_area_on(GdkDisplay* display, GdkWindow* surface) {
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void apply_size_limits(WindowEntry& entry) {
  GdkGeometry geometry{};
  int hints = 0;
  // A maximised window covers its work area whatever its limits; they come
  // back when it is restored.
  if (entry.self_maximized) {
    gtk_window_set_geometry_hints(entry.window, nullptr, &geometry, static_cast<GdkWindowHints>(0));
    return;
  }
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
// the message channel trusts about its sender. What the confinement lets
// through then goes to the window's own navigation filter.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* entry = static_cast<WindowEntry*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  if (entry->confined_origin.empty() && !entry->on_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri != nullptr ? uri : "";
  bool allowed = entry->confined_origin.empty() || is_within_origin(address, entry->confined_origin);
  if (allowed && entry->on_navigation) allowed = entry->on_navigation(address) == NavigationDecision::Allow;
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkHost::Impl* host = entry->host;
  g_signal_handlers_disconnect_by_data(entry->window, entry);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(entry->window)), entry);
  g_signal_handlers_disconnect_by_data(entry->view, entry);
  g_signal_handlers_disconnect_by_data(entry->content, entry);
  g_object_unref(entry->content);
  if (entry->own_context != nullptr) g_object_unref(entry->own_context);
  auto on_closed = std::move(entry->on_closed);
  host->windows.erase(entry->label);  // entry is gone from here on
  if (on_closed) on_closed();
  if (host->windows.empty() && host->loop_running) gtk_main_quit();
}

// A transparent window with a ground colour shows that colour wherever its
// page draws nothing while the screen shows no transparency (no compositing
// manager): the X server would otherwise show it black there, all of it
// from its mapping until the page's first paint. The X server fills the
// window with it as it maps it, the window paints it under its view, and
// the view draws the page over it. With a compositing manager the window
// stays see-through there.
bool shows_ground(const WindowEntry& entry) {
  return entry.ground_rgb && !gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(entry.window)));
}

GdkRGBA ground_of(const WindowEntry& entry) {
  const std::uint32_t rgb = entry.ground_rgb.value_or(0);
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
}

void apply_ground(WindowEntry& entry) {
  const GdkRGBA clear{0, 0, 0, 0};
  const GdkRGBA ground = ground_of(entry);
  const bool shown = shows_ground(entry);
  webkit_web_view_set_background_color(entry.view, shown ? &ground : &clear);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(entry.window))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(surface, shown ? &ground : &clear);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_widget_queue_draw(GTK_WIDGET(entry.window));
}

void on_window_realized(GtkWidget*, gpointer data) { apply_ground(*static_cast<WindowEntry*>(data)); }
void on_screen_composited_changed(GdkScreen*, gpointer data) { apply_ground(*static_cast<WindowEntry*>(data)); }

gboolean on_draw_ground(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* entry = static_cast<WindowEntry*>(data);
  if (!shows_ground(*entry)) return FALSE;
  const GdkRGBA ground = ground_of(*entry);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  gdk_cairo_set_source_rgba(cr, &ground);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the view is drawn over it
}

// WebKit leaks a few small objects of its own for every view it builds (a
// cycle of references made while the view's page is set up, left behind when
// the view is finalized; webkit_web_view_new() alone does the same). The leak
// checker of the sanitizer builds would report them at the program's end, and
// has no frame to recognise them by: WebKit comes without the names of its
// functions, and its own constructors jump straight into g_object_new. So it
// is told to overlook what is allocated on this thread while WebKit builds the
// view, and only then: nothing of ours runs in between. Outside those builds
// the checker's functions are absent (see the top of the file) and this does
// nothing.
class OverlookedByTheLeakChecker {
 public:
  OverlookedByTheLeakChecker() {
    if (__lsan_disable != nullptr) __lsan_disable();
  }
  ~OverlookedByTheLeakChecker() {
    if (__lsan_enable != nullptr) __lsan_enable();
  }
  OverlookedByTheLeakChecker(const OverlookedByTheLeakChecker&) = delete;
  OverlookedByTheLeakChecker& operator=(const OverlookedByTheLeakChecker&) = delete;
};

// Makes the view. Without a graphics processor, WebKit's compositing runs on
// the software rasteriser and puts the whole window together again for every
// frame, whatever moved, so a small animation that runs for a whole stage (the
// staged button's glow) costs the processor as much as redrawing the whole
// window at every frame. Drawn without compositing, a frame repaints only what
// changed. With a graphics processor compositing is left on, where it costs
// the processor next to nothing.
GtkWidget* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  GtkWidget* view = nullptr;
  {
    const OverlookedByTheLeakChecker webkit_view_leaks;
    view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  }
  if (renders_in_software()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return view;
}

// Creates `folder` and any missing parent for the current user only, so the
// web view's storage is never readable by others, not even for a moment.
std::expected<void, std::error_code> make_private_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    if (ec) return std::unexpected(ec);
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto made = make_folder(*it, fs::perms::owner_all);
    if (!made && made.error() != std::errc::file_exists) return made;
  }
  if (!fs::is_directory(folder, ec)) return std::unexpected(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return {};
}

// The context every window shares unless it asks for its own. With a website
// data folder, local storage and caches persist there; without one, or when
// the folder cannot be made, nothing is kept on disk.
WebKitWebContext* make_shared_context(const HostOptions& options) {
  if (options.website_data_dir) {
    const fs::path& base = *options.website_data_dir;
    const fs::path data = base / "data";
    const fs::path cache = base / "cache";
    for (const fs::path* folder : {&data, &cache}) {
      if (auto made = make_private_folders(*folder); !made) {
        diagnostics::write_diagnostic_line("[host] the web view's data folder '" + folder->native() +
                                           "' cannot be created (" + made.error().message() + "): nothing is kept");
        return webkit_web_context_new_ephemeral();
      }
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
  }
  return webkit_web_context_new_ephemeral();
}

}  // namespace

GtkHost::GtkHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkHost::~GtkHost() {
  if (impl_ && impl_->context != nullptr) g_object_unref(impl_->context);
}

namespace {

// The icon of every window of the program, decoded once; a picture that does
// not decode leaves the desktop's default icon.
void set_default_window_icon(std::string_view png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  const bool read = gdk_pixbuf_loader_close(loader, nullptr) && written;
  if (GdkPixbuf* icon = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    gtk_window_set_default_icon(icon);
  } else {
    g_printerr("[host] the window icon could not be read\n");
  }
  g_object_unref(loader);
}

}  // namespace

std::expected<std::unique_ptr<GtkHost>, std::string> GtkHost::start(HostOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open the display") +
                           (display != nullptr && *display != '\0' ? std::string(" ") + display
                                                                   : std::string(" (DISPLAY is not set)")));
  }
  if (!options.program_name.empty()) g_set_prgname(options.program_name.c_str());
  set_default_window_icon(options.window_icon_png);
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->context = make_shared_context(impl->options);
  register_schemes(*impl);
  return std::unique_ptr<GtkHost>(new GtkHost(std::move(impl)));
}

std::optional<std::uint32_t> GtkHost::work_area_height() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  const GdkRectangle area = work_area_on(display, nullptr);
  if (area.height <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(area.height);
}

std::expected<void, std::string> GtkHost::create_window(const WindowOptions& options) {
  if (impl_->find(options.label) != nullptr) return std::unexpected("a window labelled " + options.label + " exists");

  auto entry = std::make_unique<WindowEntry>();
  entry->host = impl_.get();
  entry->label = options.label;
  entry->min_size = options.min_size;
  entry->max_size = options.max_size;
  entry->ground_rgb = options.ground_rgb;
  entry->confined_origin = options.confine_to_origin;
  entry->on_navigation = options.on_navigation;
  entry->on_closed = options.on_closed;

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
  if (options.centred) gtk_window_set_position(entry->window, GTK_WIN_POS_CENTER);
  apply_size_limits(*entry);
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)); visual != nullptr) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }

  // Each view has its own user-content manager: what one window is given
  // (the bridge script, the message handler) no other window sees.
  entry->content = webkit_user_content_manager_new();
  if (options.bridge) {
    if (auto attached = attach_page_channel(*entry); !attached) {
      g_signal_handlers_disconnect_by_data(entry->content, entry.get());
      g_object_unref(entry->content);
      gtk_widget_destroy(window);
      return std::unexpected(attached.error());
    }
  }
  if (options.ephemeral) entry->own_context = webkit_web_context_new_ephemeral();

  GtkWidget* view = new_web_view(entry->own_context != nullptr ? entry->own_context : impl_->context, entry->content);
  entry->view = WEBKIT_WEB_VIEW(view);
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(entry->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  if (options.transparent && options.ground_rgb) {
    g_signal_connect(window, "draw", G_CALLBACK(on_draw_ground), entry.get());
    g_signal_connect_after(window, "realize", G_CALLBACK(on_window_realized), entry.get());
    g_signal_connect(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(on_screen_composited_changed),
                     entry.get());
    apply_ground(*entry);
  }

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
  return entry->self_maximized || gtk_window_is_maximized(entry->window) != FALSE;
}

OperationResult GtkHost::minimize(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  gtk_window_iconify(entry->window);
  return {};
}

namespace {

GdkRectangle work_area_of(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  return work_area_on(gtk_widget_get_display(widget), gtk_widget_get_window(widget));
}

void maximize_itself(WindowEntry& entry) {
  const GdkRectangle area = work_area_of(entry.window);
  if (area.width <= 0 || area.height <= 0) return;
  gtk_window_get_position(entry.window, &entry.restore_frame.x, &entry.restore_frame.y);
  gtk_window_get_size(entry.window, &entry.restore_frame.width, &entry.restore_frame.height);
  entry.restore_resizable = gtk_window_get_resizable(entry.window) != FALSE;
  entry.self_maximized = true;
  apply_size_limits(entry);
  gtk_widget_set_size_request(GTK_WIDGET(entry.window), -1, -1);
  gtk_window_set_resizable(entry.window, TRUE);
  gtk_window_move(entry.window, area.x, area.y);
  gtk_window_resize(entry.window, area.width, area.height);
}

void restore_itself(WindowEntry& entry) {
  const GdkRectangle frame = entry.restore_frame;
  entry.self_maximized = false;
  gtk_window_set_resizable(entry.window, entry.restore_resizable);
  if (!entry.restore_resizable) gtk_widget_set_size_request(GTK_WIDGET(entry.window), frame.width, frame.height);
  apply_size_limits(entry);
  gtk_window_move(entry.window, frame.x, frame.y);
  gtk_window_resize(entry.window, frame.width, frame.height);
}

}  // namespace

// The launcher's window has a fixed size (not resizable, minimum = maximum),
// which window managers read as "cannot be maximised", and a display without
// a window manager ignores the request altogether. Such a window is
// maximised by the host: its limits are lifted and it covers the work area
// of its monitor; restoring puts back its place, size and limits.
OperationResult GtkHost::toggle_maximize(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  if (entry->self_maximized) {
    restore_itself(*entry);
  } else if (gtk_window_is_maximized(entry->window)) {
    gtk_window_unmaximize(entry->window);
  } else if (!gtk_window_get_resizable(entry->window)) {
    maximize_itself(*entry);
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

OperationResult GtkHost::destroy_window(std::string_view label) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return std::unexpected(not_found(label));
  gtk_widget_destroy(GTK_WIDGET(entry->window));  // "destroy" runs on_window_destroyed before this returns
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


void GtkHost::evaluate_script(std::string_view label, std::string script) {
  WindowEntry* entry = impl_->find(label);
  if (entry == nullptr) return;
  webkit_web_view_evaluate_javascript(entry->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quorvane::platform
