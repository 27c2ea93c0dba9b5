#pragma once
// The application handle over the GTK host: popup windows (the Microsoft
// sign-in window) opened for operations running on task threads. Each popup
// has an ephemeral web context and no page channel; its owner holds it
// through a handle that destroys exactly that window, never a newer one
// opened under the same label.

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/application_handle.hpp"
#include "platform/gtk_host.hpp"

namespace quorvane::app {

class PopupWindows final : public platform::ApplicationHandle, public std::enable_shared_from_this<PopupWindows> {
 public:
  // The host the popups are windows of. Main thread, before the event loop;
  // until then every open fails.
  void attach(platform::GtkHost* host);

  // Destroys every open popup, each owner learning it through on_destroyed:
  // when the main window has gone, nothing may keep the application alive.
  // Main thread.
  void destroy_all();

  // Popups open now. Main thread.
  std::size_t open_count() const { return popups_.size(); }

  std::expected<std::unique_ptr<platform::PopupWindow>, std::string> open_popup_window(
      platform::PopupWindowOptions options, platform::PopupWindowEvents events) override;

  struct Popup;

 private:
  std::expected<std::shared_ptr<Popup>, std::string> open_now(platform::PopupWindowOptions options,
                                                               platform::PopupWindowEvents events);
  void destroy(const std::shared_ptr<Popup>& popup);

  platform::GtkHost* host_ = nullptr;                      // main thread only
  std::map<std::string, std::shared_ptr<Popup>> popups_;  // the open ones by label; main thread only
};

}  // namespace quorvane::app
