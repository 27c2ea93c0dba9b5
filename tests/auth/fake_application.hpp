#pragma once
// A stand-in for the window host: it records the popups opened through it and
// lets a test play the part of the page inside (navigations) and of the user
// (closing the window). Events run on the thread that plays them, as the host
// runs them on its main thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application_handle.hpp"

namespace quorvane::auth::testing {

class FakeApplication final : public platform::ApplicationHandle {
 public:
  struct Window {
    platform::PopupWindowOptions options;
    platform::PopupWindowEvents events;
    bool open = true;
  };

  std::expected<std::unique_ptr<platform::PopupWindow>, std::string> open_popup_window(
      platform::PopupWindowOptions options, platform::PopupWindowEvents events) override {
    std::unique_lock lock(mutex_);
    if (refuse_with) return std::unexpected(*refuse_with);
    for (auto& window : windows_) {
      if (window->open && window->options.label == options.label) destroy(*window);
    }
    windows_.push_back(std::make_shared<Window>(Window{std::move(options), std::move(events)}));
    changed_.notify_all();
    return std::make_unique<Handle>(this, windows_.back());
  }

  // Waits until `count` popups have been opened in all; the newest one.
  std::shared_ptr<Window> wait_for_window(std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return windows_.size() >= count; });
    return windows_[count - 1];
  }

  // The page of the newest open window goes to `url`; the host applies the decision.
  platform::PopupNavigation navigate(const std::string& url) {
    std::unique_lock lock(mutex_);
    Window& window = *newest_open();
    const auto decision = window.events.on_navigation(url);
    if (decision == platform::PopupNavigation::RefuseAndClose) destroy(window);
    return decision;
  }

  // The user closes the newest open window.
  void user_closes() {
    std::unique_lock lock(mutex_);
    destroy(*newest_open());
  }

  // The host loses the newest window without telling anyone.
  void drop_silently() {
    std::unique_lock lock(mutex_);
    Window& window = *newest_open();
    window.open = false;
    window.events = {};
  }

  std::size_t open_count() {
    std::unique_lock lock(mutex_);
    std::size_t n = 0;
    for (auto& window : windows_) n += window->open ? 1 : 0;
    return n;
  }
  std::size_t opened_total() {
    std::unique_lock lock(mutex_);
    return windows_.size();
  }

  std::optional<std::string> refuse_with;

 private:
  class Handle final : public platform::PopupWindow {
   public:
    Handle(FakeApplication* app, std::shared_ptr<Window> window) : app_(app), window_(std::move(window)) {}
    ~Handle() override { close(); }
    void close() override {
      std::unique_lock lock(app_->mutex_);
      if (window_->open) app_->destroy(*window_);
    }

   private:
    FakeApplication* app_;
    std::shared_ptr<Window> window_;
  };

  Window* newest_open() {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if ((*it)->open) return it->get();
    }
    throw std::logic_error("no open window");
  }

  // Destroyed: its last event, then its handlers are released.
  void destroy(Window& window) {
    window.open = false;
    if (window.events.on_destroyed) window.events.on_destroyed();
    window.events = {};
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Window>> windows_;
};

}  // namespace quorvane::auth::testing
