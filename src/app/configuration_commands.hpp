#pragma once
// The short commands that open config.json or instance.json (the storage
// commands, the presence setting, and the game-side short commands, which
// open both files before they copy files or run Java) run on the one worker
// of the short commands, under the configuration files' lock. When another
// launcher holds that lock (nearly never: its holders keep it for a read and
// a write), the command waits for it a few seconds at most; the wait must not
// hold up the commands queued behind it (the running-game poll, the
// sign-out), so a command that finds the lock held goes to a queue of its
// own, where its wait holds up nobody, and its reply comes from there. So
// does the launcher's own read of the presence setting at start-up.
//
// Those commands stay in the order the page sent them (two presence toggles
// sent one after the other, without waiting for the first one's reply, must
// end with the second one's setting, in the file and in the presence
// manager; the start-up's storage commands come before the Java check and
// the launch check that read what they made): one that arrives while the
// queue still holds another goes behind it, even when the lock is free.
// The other short commands take no part in that order: they run on the
// worker meanwhile, as they run beside the long commands.

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "app/command_table.hpp"
#include "concurrency/deferred.hpp"
#include "concurrency/serial_worker.hpp"
#include "services/services.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::app {

// One per dispatcher; used by the worker of the short commands alone.
class ConfigurationCommandQueue {
 public:
  // Runs `command` at once when the queue is empty and the configuration
  // files are free; otherwise queues it behind the others. Either way the
  // rest gives its result: at once, or once the queue has run it.
  template <class R>
  concurrency::Deferred<R> run_in_order(bool files_free, std::move_only_function<R()> command) {
    // Only this thread adds to the queue: once seen empty, it stays so here.
    if (files_free && empty()) {
      return [result = command()]() mutable { return std::move(result); };
    }
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    ++queued_;
    // Not queued (the dispatcher is going away): the promise goes with the
    // job, and the rest fails as an abnormal end.
    if (!worker_.post([this, command = std::move(command), done]() mutable { run_queued(command, *done); })) {
      --queued_;
    }
    return [result = std::move(result)]() mutable { return result.get(); };
  }

 private:
  template <class R>
  void run_queued(std::move_only_function<R()>& command, std::promise<R>& done) {
    try {
      R result = command();
      --queued_;
      done.set_value(std::move(result));
    } catch (...) {
      --queued_;
      done.set_exception(std::current_exception());
    }
  }

  bool empty() const { return queued_ == 0; }

  std::atomic<std::size_t> queued_ = 0;  // queued and not yet run to the end
  concurrency::SerialWorker worker_;
};

template <auto Operation>
struct WhenConfigurationFree;

template <class R, class... Arguments, R (*Operation)(const Services&, Arguments...)>
struct WhenConfigurationFree<Operation> {
  // The lock is only looked at here, not kept: a command that finds it free
  // takes it itself, after the folders it locks in are made. The context's
  // services are the dispatcher's, which outlive its queue.
  static concurrency::Deferred<R> run(const CommandContext& context, Arguments... arguments) {
    const Services& services = context.services;
    return context.configuration_commands.run_in_order<R>(
        storage::configuration_files_free_now(services),
        [&services, ... arguments = std::move(arguments)]() mutable {
          return Operation(services, std::move(arguments)...);
        });
  }
};

}  // namespace quorvane::app
