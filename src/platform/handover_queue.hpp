#pragma once
// Work handed from one thread to another through a queue of our own, under a
// standard mutex, while GLib only carries the wake-up (an idle source, a
// thread-pool item). What the sending thread wrote into an item is then
// visibly handed over to the thread that takes it, whatever GLib's own
// locking does: its futex-based locks are invisible to the thread checker.

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane::platform {

template <typename Item>
class HandoverQueue {
 public:
  void push(Item item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }

  // The oldest item, if any.
  std::optional<Item> take() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    std::optional<Item> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::deque<Item> items_;
};

}  // namespace quorvane::platform
