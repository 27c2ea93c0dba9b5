#pragma once
// The desktop host on Linux: GTK 3 windows holding WebKitGTK web views, the
// page's two URI schemes, and the message channel between a page and the core.
// Everything here runs on the GTK main thread, except PageReply, which may be
// answered from any thread, and the asset scheme's handler, which runs on
// worker threads. Work for the main thread goes through post_to_main_thread
// (platform/main_thread.hpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_shell.hpp"

namespace quorvane::platform {

struct SchemeReply {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers one request of a custom scheme, given its full address.
using SchemeHandler = std::function<SchemeReply(std::string_view uri)>;

// One request of a page, with who sent it: the label of the sender's window and
// the address of the document its web view shows.
struct PageMessage {
  std::string window_label;
  std::string page_uri;
  std::string cmd;
  std::string args_json;
};

// The one answer to a page request. Copies share the request; the first answer
// wins and later ones are ignored; if every copy is dropped unanswered, the
// page receives an error so that its call never stays pending. Answers may come
// from any thread; they reach the page on the main thread.
class PageReply {
 public:
  struct State;
  explicit PageReply(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void resolve(std::string value_json) const { answer(true, std::move(value_json)); }
  void reject(std::string error_json) const { answer(false, std::move(error_json)); }

 private:
  void answer(bool ok, std::string json) const;
  std::shared_ptr<State> state_;
};

enum class NavigationDecision { Allow, Ignore };

// Decides, on the main thread, whether a window's view may go to an address
// (a link, a redirect, a script or a dropped file). It may close its window.
using NavigationFilter = std::function<NavigationDecision(std::string_view uri)>;

struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;
  bool visible = true;
  bool focused = true;
  // Placed in the middle of the screen rather than where the window manager puts it.
  bool centred = false;
  // The colour (0xRRGGBB) a transparent window shows where its page draws
  // nothing while the screen cannot show transparency (no compositing
  // manager): there such a window would be black, from its mapping until its
  // page's first paint and in the page's rounded corners.
  std::optional<std::uint32_t> ground_rgb;
  // When set ("scheme://host"), the view never leaves this origin: a file
  // dropped on the window or an address the page is sent to is not loaded.
  std::string confine_to_origin;
  // The page channel (the bridge script and the message handler of the host
  // options). Off unless asked for: a window without it gives its pages no
  // way at all to reach the core.
  bool bridge = false;
  // A web context of the window's own that keeps nothing on disk and shares
  // no cookies or storage with other windows, and has none of the host's
  // schemes. Otherwise the window shares the host's context.
  bool ephemeral = false;
  // Asked about each address the view would go to, after the confinement
  // above has let it through.
  NavigationFilter on_navigation;
  // Called once, on the main thread, when the window has gone (closed by the
  // player or by close()); the window is no longer known by then.
  std::function<void()> on_closed;
};

struct HostOptions {
  std::string page_scheme;    // the page's own origin is page_scheme://localhost
  SchemeHandler serve_page;
  std::string asset_scheme;   // local files (skins) through the asset scope
  // Called on a worker thread (it reads files), possibly on several at once;
  // its answer reaches the view on the main thread.
  SchemeHandler serve_asset;
  // Where the shared context keeps local storage ("data") and caches
  // ("cache"); the missing folders are created for the current user only
  // before the web view uses them. None, or a folder that cannot be created:
  // nothing is kept on disk.
  std::optional<std::filesystem::path> website_data_dir;
  // The page channel of the windows created with `bridge`.
  std::string message_handler;  // window.webkit.messageHandlers.<name>
  std::string bridge_script;    // injected into the top frame at document start
  std::function<void(PageMessage, PageReply)> on_page_message;
  std::function<void(std::string_view label, PhysicalSize size)> on_window_resized;
  std::function<void(std::string_view label)> on_page_loaded;
  // The PNG bytes of the icon every window (and dialog) shows; none when empty.
  std::string_view window_icon_png;
  // The program's name for the desktop (the window class, matching its menu
  // entry); GTK's default when empty.
  std::string program_name;
};

class GtkHost final : public NativeShell {
 public:
  // Opens the display and prepares the web context and the schemes. Fails
  // (with the reason) when there is no display to open.
  static std::expected<std::unique_ptr<GtkHost>, std::string> start(HostOptions options);
  ~GtkHost() override;

  // The height in logical pixels of the work area (the screen without its
  // panels) of the monitor a new window opens on; none when the display
  // names no monitor.
  std::optional<std::uint32_t> work_area_height() const;

  // Creates, shows and starts loading one window; its label must be new.
  std::expected<void, std::string> create_window(const WindowOptions& options);

  // Destroys a window at once, unlike close(): its on_closed has run and its
  // label is free when this returns. Not from inside that window's own
  // navigation filter (the view is still deciding).
  OperationResult destroy_window(std::string_view label);

  // Serves window, web-view and page events until the last window has closed.
  void run_event_loop();

  // Runs `body` as an async function in the page of a window and gives its
  // result (the awaited value as JSON text) or its failure.
  void call_page_function(std::string_view label, std::string body,
                          std::function<void(std::expected<std::string, std::string>)> done);

  OperationResult set_min_size(std::string_view label, std::optional<LogicalSize> size) override;
  OperationResult set_max_size(std::string_view label, std::optional<LogicalSize> size) override;
  OperationResult set_resizable(std::string_view label, bool resizable) override;
  OperationResult set_size(std::string_view label, LogicalSize size) override;
  std::expected<bool, std::string> is_maximized(std::string_view label) override;
  OperationResult minimize(std::string_view label) override;
  OperationResult toggle_maximize(std::string_view label) override;
  OperationResult close(std::string_view label) override;
  OperationResult start_dragging(std::string_view label) override;
  void show_open_dialog(std::string_view label, OpenDialogOptions options, OpenDialogDone done) override;
  void show_message_dialog(std::string_view label, MessageDialogOptions options, MessageDialogDone done) override;
  OperationResult open_path(std::string_view path) override;
  OperationResult open_url(std::string_view url) override;
  void evaluate_script(std::string_view label, std::string script) override;

  struct Impl;

 private:
  explicit GtkHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::platform
