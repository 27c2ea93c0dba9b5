#pragma once
// The GTK host's own state, shared by the files that make it up: windows and
// the event loop (gtk_host.cpp), the URI schemes (gtk_schemes.cpp), the page
// channel (gtk_page_channel.cpp) and the native dialogs and opener
// (gtk_dialogs.cpp). Nothing outside src/platform includes it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk_host.hpp"

namespace quorvane::platform {

struct WindowEntry {
  GtkHost::Impl* host = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitWebContext* own_context = nullptr;  // an ephemeral window's context; null when it shares the host's
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  PhysicalSize last_size;
  // Maximised by the host itself (see toggle_maximize), with what restoring
  // puts back: the position, the size and whether the window was resizable.
  bool self_maximized = false;
  GdkRectangle restore_frame{};
  bool restore_resizable = true;
  std::optional<std::uint32_t> ground_rgb;
  std::string confined_origin;
  NavigationFilter on_navigation;
  std::function<void()> on_closed;
};

struct GtkHost::Impl {
  HostOptions options;
  WebKitWebContext* context = nullptr;  // shared by every window that is not ephemeral
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows;
  bool loop_running = false;

  WindowEntry* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

std::string not_found(std::string_view label);

// Registers the page scheme and the asset scheme of the options on the
// host's shared context, both secure and CORS-enabled.
void register_schemes(GtkHost::Impl& host);

// Gives a window's view the page channel: the bridge script at document start
// and the message handler with reply, whose requests go to on_page_message.
std::expected<void, std::string> attach_page_channel(WindowEntry& entry);

}  // namespace quorvane::platform
