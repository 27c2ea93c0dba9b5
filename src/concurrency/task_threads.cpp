#include "concurrency/task_threads.hpp"

namespace quorvane::concurrency {

TaskThreads::~TaskThreads() {
  std::list<Slot> slots;
  {
    std::lock_guard lock(mutex_);
    slots.swap(slots_);
  }
  for (auto& slot : slots) slot.thread.join();
}

void TaskThreads::join_finished() {
  std::list<Slot> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), slots_, it);
      it = next;
    }
  }
  for (auto& slot : finished) slot.thread.join();
}

void TaskThreads::start(std::move_only_function<void()> task) {
  join_finished();
  std::lock_guard lock(mutex_);
  auto slot = slots_.emplace(slots_.end());
  try {
    slot->thread = std::thread([this, slot, task = std::move(task)]() mutable {
      task();
      std::lock_guard done_lock(mutex_);
      slot->done = true;
    });
  } catch (...) {
    slots_.erase(slot);
    throw;
  }
}

}  // namespace quorvane::concurrency
