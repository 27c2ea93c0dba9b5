#pragma once
// The host's handle on the running application, through which an operation
// opens windows of its own (the Microsoft sign-in window). Operations get none
// when the program runs without a window, as in the headless harness.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::platform {

// A top-level window that shows an outside page.
struct PopupWindowOptions {
  std::string label;
  std::string url;  // an external address, loaded as it is
  std::string title;
  int width = 800;  // inner size in logical pixels
  int height = 600;
  bool resizable = true;
  bool centred = true;
};

// What to do with one navigation of a popup's view.
enum class PopupNavigation {
  Allow,
  Refuse,
  // Refuse it, and destroy the window: its answer has been taken.
  RefuseAndClose,
};

// Called on the main thread.
struct PopupWindowEvents {
  // Before every navigation of the view (the first load, links, server
  // redirects and script navigations alike), with the full target address.
  std::function<PopupNavigation(std::string_view url)> on_navigation;
  // Once, when the window has been destroyed, whatever destroyed it (its
  // owner, the user, a newer popup under the same label, the end of the
  // application). No event of the window follows it.
  std::function<void()> on_destroyed;
};

// The owner's hold on one popup window. Dropping it closes the window.
class PopupWindow {
 public:
  virtual ~PopupWindow() = default;
  // Destroys the window if it is still open and returns once it is gone, so
  // its label is free again; closing a closed window does nothing. Any thread.
  virtual void close() = 0;
};

class ApplicationHandle {
 public:
  virtual ~ApplicationHandle() = default;

  // Opens a popup whose view has a web context of its own that keeps nothing
  // (no cookies or storage shared with the launcher's page or kept after it)
  // and neither the page's bridge script nor its message handler, so the page
  // it shows can never reach the commands. A popup already open under the same
  // label is destroyed first (its on_destroyed has run when this returns). Any
  // thread; fails with the host's reason.
  virtual std::expected<std::unique_ptr<PopupWindow>, std::string> open_popup_window(PopupWindowOptions options,
                                                                                     PopupWindowEvents events) = 0;
};

}  // namespace quorvane::platform
