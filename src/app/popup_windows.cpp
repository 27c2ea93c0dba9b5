#include "app/popup_windows.hpp"

#include <atomic>
#include <future>
#include <vector>

#include "platform/main_thread.hpp"
#include "result/try.hpp"

namespace quorvane::app {
namespace {

// Runs `work` on the main thread and gives its result; in place when called
// from there.
template <class T>
T on_main_thread_and_wait(std::function<T()> work) {
  if (platform::on_main_thread()) return work();
  auto done = std::make_shared<std::promise<T>>();
  auto result = done->get_future();
  platform::post_to_main_thread([done, work = std::move(work)] { done->set_value(work()); });
  return result.get();
}

}  // namespace

struct PopupWindows::Popup {
  explicit Popup(std::string name) : label(std::move(name)) {}
  const std::string label;
  // Set on the main thread when the window has been destroyed; read anywhere.
  std::atomic<bool> open{true};
};

namespace {

class PopupHandle final : public platform::PopupWindow {
 public:
  PopupHandle(std::shared_ptr<PopupWindows::Popup> popup,
              std::function<void(const std::shared_ptr<PopupWindows::Popup>&)> destroy)
      : popup_(std::move(popup)), destroy_(std::move(destroy)) {}
  ~PopupHandle() override { close(); }

  void close() override {
    // A window already gone needs no trip to the main thread (which may have
    // stopped serving by then).
    if (!popup_->open) return;
    on_main_thread_and_wait<bool>([this] {
      if (popup_->open) destroy_(popup_);
      return true;
    });
  }

 private:
  std::shared_ptr<PopupWindows::Popup> popup_;
  std::function<void(const std::shared_ptr<PopupWindows::Popup>&)> destroy_;
};

}  // namespace

void PopupWindows::attach(platform::GtkHost* host) { host_ = host; }

void PopupWindows::destroy_all() {
  std::vector<std::shared_ptr<Popup>> open;
  for (auto& [label, popup] : popups_) open.push_back(popup);
  for (auto& popup : open) destroy(popup);
}

void PopupWindows::destroy(const std::shared_ptr<Popup>& popup) {
  if (!popup->open || host_ == nullptr) return;
  // Synchronous: the window's on_closed (and its owner's on_destroyed) has
  // run and the label is free once this returns.
  (void)host_->destroy_window(popup->label);
}

std::expected<std::unique_ptr<platform::PopupWindow>, std::string> PopupWindows::open_popup_window(
    platform::PopupWindowOptions options, platform::PopupWindowEvents events) {
  using Opened = std::expected<std::shared_ptr<Popup>, std::string>;
  auto self = shared_from_this();
  TRY_ASSIGN(opened, on_main_thread_and_wait<Opened>([&] { return open_now(std::move(options), std::move(events)); }));
  return std::make_unique<PopupHandle>(std::move(opened),
                                       [self](const std::shared_ptr<Popup>& popup) { self->destroy(popup); });
}

std::expected<std::shared_ptr<PopupWindows::Popup>, std::string> PopupWindows::open_now(
    platform::PopupWindowOptions options, platform::PopupWindowEvents events) {
  if (host_ == nullptr) return std::unexpected(std::string("la fenêtre du launcher n'est pas encore ouverte"));
  // One popup per label: the older one goes first, and its owner hears of it.
  if (auto older = popups_.find(options.label); older != popups_.end()) destroy(older->second);

  auto popup = std::make_shared<Popup>(options.label);
  auto self = shared_from_this();
  platform::WindowOptions window;
  window.label = options.label;
  window.url = std::move(options.url);
  window.title = std::move(options.title);
  window.width = options.width;
  window.height = options.height;
  window.resizable = options.resizable;
  window.centred = options.centred;
  window.bridge = false;
  window.ephemeral = true;
  window.on_navigation = [self, popup, decide = std::move(events.on_navigation)](std::string_view url) {
    const auto answer = decide ? decide(url) : platform::PopupNavigation::Allow;
    if (answer == platform::PopupNavigation::Allow) return platform::NavigationDecision::Allow;
    if (answer == platform::PopupNavigation::RefuseAndClose) {
      // The view is still deciding: the window goes right after.
      platform::post_to_main_thread([self, popup] { self->destroy(popup); });
    }
    return platform::NavigationDecision::Ignore;
  };
  window.on_closed = [self, popup, destroyed = std::move(events.on_destroyed)] {
    popup->open = false;
    if (auto it = self->popups_.find(popup->label); it != self->popups_.end() && it->second == popup) {
      self->popups_.erase(it);
    }
    if (destroyed) destroyed();
  };
  TRY(host_->create_window(window));
  popups_.emplace(popup->label, popup);
  return popup;
}

}  // namespace quorvane::app
