#pragma once
// What the page's framework operations need from the desktop: window
// operations on a window named by its label, native file and message dialogs,
// the system's default opener, and scripts run in a window's page (events).
// The GTK host implements it; tests use a fake.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::platform {

struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "jar", "png"
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  friend bool operator==(const OpenDialogOptions&, const OpenDialogOptions&) = default;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  std::string ok_label;
  std::optional<std::string> cancel_label;  // none: an OK button alone
  friend bool operator==(const MessageDialogOptions&, const MessageDialogOptions&) = default;
};

// The chosen paths (empty when the player cancelled), or why the dialog failed.
using OpenDialogDone = std::function<void(std::expected<std::vector<std::string>, std::string>)>;
// The label of the button pressed, or why the dialog failed.
using MessageDialogDone = std::function<void(std::expected<std::string, std::string>)>;

using OperationResult = std::expected<void, std::string>;

// Every call happens on the GTK main thread; the dialog callbacks are called
// there too, exactly once.
class NativeShell {
 public:
  virtual ~NativeShell() = default;

  virtual OperationResult set_min_size(std::string_view label, std::optional<LogicalSize> size) = 0;
  virtual OperationResult set_max_size(std::string_view label, std::optional<LogicalSize> size) = 0;
  virtual OperationResult set_resizable(std::string_view label, bool resizable) = 0;
  virtual OperationResult set_size(std::string_view label, LogicalSize size) = 0;
  virtual std::expected<bool, std::string> is_maximized(std::string_view label) = 0;
  virtual OperationResult minimize(std::string_view label) = 0;
  virtual OperationResult toggle_maximize(std::string_view label) = 0;
  virtual OperationResult close(std::string_view label) = 0;
  virtual OperationResult start_dragging(std::string_view label) = 0;

  virtual void show_open_dialog(std::string_view label, OpenDialogOptions options, OpenDialogDone done) = 0;
  virtual void show_message_dialog(std::string_view label, MessageDialogOptions options, MessageDialogDone done) = 0;

  // Opens a local path or an address with the system's default handler.
  virtual OperationResult open_path(std::string_view path) = 0;
  virtual OperationResult open_url(std::string_view url) = 0;

  // Runs a script in the page of a window (how events reach the page).
  virtual void evaluate_script(std::string_view label, std::string script) = 0;
};

}  // namespace quorvane::platform
