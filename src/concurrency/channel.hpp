#pragma once
// An unbounded multi-producer, single-consumer channel. Sending never blocks and
// fails only once the receiving end is gone; receiving reports a closed channel
// once every sending end is gone and nothing is left to take.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane::concurrency {

template <class T>
class Channel {
  struct Shared {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    Sender& operator=(Sender other) noexcept {
      std::swap(shared_, other.shared_);
      return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver is gone: the message is dropped.
    bool send(T message) const {
      if (!shared_) return false;
      {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->receiver_alive) return false;
        shared_->queue.push_back(std::move(message));
      }
      shared_->arrived.notify_one();
      return true;
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { attach(); }
    void attach() {
      if (!shared_) return;
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
    void detach() {
      if (!shared_) return;
      bool last = false;
      {
        std::lock_guard lock(shared_->mutex);
        last = --shared_->senders == 0;
      }
      if (last) shared_->arrived.notify_all();
      shared_.reset();
    }
    std::shared_ptr<Shared> shared_;
  };

  // What a wait gave: a message, nothing within the time, or a closed channel.
  struct Received {
    std::optional<T> message;
    bool closed = false;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!shared_) return;
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      shared_->queue.clear();
    }

    Received receive_for(std::chrono::milliseconds wait) {
      std::unique_lock lock(shared_->mutex);
      shared_->arrived.wait_for(lock, wait, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
      if (!shared_->queue.empty()) {
        Received got{std::move(shared_->queue.front()), false};
        shared_->queue.pop_front();
        return got;
      }
      return {std::nullopt, shared_->senders == 0};
    }

   private:
    friend class Channel;
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> open() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace quorvane::concurrency
