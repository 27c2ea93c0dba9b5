#pragma once
// The short commands that change config.json or instance.json run on the one
// worker of the short commands, under the configuration files' lock. When
// another launcher holds that lock (nearly never: its holders keep it for
// a read and a write), the command waits for it a few seconds at most; the
// wait must not hold up the commands queued behind it (the running-game poll),
// so a command that finds the lock held runs whole as the rest, on a thread
// of its own, where its wait for the lock holds up nobody.
//
// Only for operations whose whole work is done under that lock (and, for the
// presence setting, the presence manager's own): the commands behind them need
// no order against them. The game-side short commands, which also copy files
// or run Java after their storage step, stay in order on the worker.

#include <utility>

#include "concurrency/deferred.hpp"
#include "services/services.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::app {

template <auto Operation>
struct WhenConfigurationFree;

template <class R, class... Arguments, R (*Operation)(const Services&, Arguments...)>
struct WhenConfigurationFree<Operation> {
  // The lock is only looked at here, not kept: a command that finds it free
  // takes it itself, after the folders it locks in are made. `services` is the
  // dispatcher's, which outlives the threads of the rests.
  static concurrency::Deferred<R> run(const Services& services, Arguments... arguments) {
    if (storage::configuration_files_free_now(services)) {
      return [result = Operation(services, std::forward<Arguments>(arguments)...)]() mutable {
        return std::move(result);
      };
    }
    return [&services, ... arguments = std::move(arguments)]() mutable {
      return Operation(services, std::move(arguments)...);
    };
  }
};

}  // namespace quorvane::app
