#include "app/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>
#include <variant>

#include "diagnostics/diagnostic_line.hpp"
#include "discord_rpc/presence.hpp"

namespace quorvane::app {
namespace {

// Holds the host's callback until the one reply is sent. A channel dropped
// without a reply (a handler path that forgot it) still answers once.
class ReplyChannel {
 public:
  ReplyChannel(std::string_view command, ReplyCallback callback)
      : command_(command), callback_(std::move(callback)) {}
  ReplyChannel(ReplyChannel&& other) noexcept
      : command_(std::move(other.command_)), callback_(std::exchange(other.callback_, nullptr)) {}
  ReplyChannel& operator=(ReplyChannel&&) = delete;
  ~ReplyChannel() {
    if (callback_) send(error_value_from_text(fmt::format("La commande {} s'est terminée sans réponse.", command_)));
  }

  void send(CommandReply reply) {
    auto callback = std::exchange(callback_, nullptr);
    if (!callback) return;
    try {
      callback(std::move(reply));
    } catch (const std::exception& e) {
      diagnostics::write_diagnostic_line(
          fmt::format("[command] the reply of {} could not be delivered: {}", command_, e.what()));
    } catch (...) {
      diagnostics::write_diagnostic_line(fmt::format("[command] the reply of {} could not be delivered", command_));
    }
  }

 private:
  std::string command_;
  ReplyCallback callback_;
};

// How the launcher's own configuration steps are named in the log.
constexpr std::string_view kConfigurationStep = "configuration step";

std::string abnormal_end_text(std::string_view command) {
  return fmt::format("La commande {} s'est arrêtée de façon inattendue.", command);
}

// Runs one part of a command; nothing thrown inside escapes.
template <class Part>
auto guarded(std::string_view command, Part&& part) -> decltype(part()) {
  try {
    return part();
  } catch (const std::exception& e) {
    diagnostics::write_diagnostic_line(fmt::format("[command] {} ended abnormally: {}", command, e.what()));
  } catch (...) {
    diagnostics::write_diagnostic_line(fmt::format("[command] {} ended abnormally", command));
  }
  return error_value_from_text(abnormal_end_text(command));
}

HandlerOutcome start_command(const CommandEntry& entry, const CommandContext& context, const CallBody& body) {
  return guarded(entry.name, [&] { return entry.handler(CommandCall{entry, context, body}); });
}

CommandReply finish_command(const CommandEntry& entry, concurrency::Deferred<CommandReply>& rest) {
  return guarded(entry.name, [&] { return rest(); });
}

}  // namespace

std::string command_not_found_text(std::string_view command) { return fmt::format("command {} not found", command); }

CommandReply run_command(const CommandEntry& entry, const CommandContext& context, const CallBody& body) {
  HandlerOutcome outcome = start_command(entry, context, body);
  if (auto* rest = std::get_if<concurrency::Deferred<CommandReply>>(&outcome)) return finish_command(entry, *rest);
  return std::get<CommandReply>(std::move(outcome));
}

Dispatcher::Dispatcher(Services services) : services_(std::move(services)) {
  // The presence commands start the worker on first use: it must know whom to talk to.
  discord_rpc::discord_configure(discord_rpc::worker_config_from_settings(services_.settings));
  // The installs and the launch report their stages; the player sees them in Discord.
  services_.report_game_stage = discord_rpc::show_game_stage;
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::invoke(const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                        ReplyCallback reply) {
  invoke_body(caller, command, call_body_from_text(args_json), std::move(reply));
}

void Dispatcher::invoke_body(const CallerIdentity& caller, std::string_view command, CallBody body, ReplyCallback reply) {
  ReplyChannel channel(command, std::move(reply));
  if (auto refused = check_access(caller, command)) {
    channel.send(error_value_from_text(*refused));
    return;
  }
  const CommandEntry* entry = find_command(command);
  if (entry == nullptr) {
    channel.send(error_value_from_text(command_not_found_text(command)));
    return;
  }
  auto job = [this, entry, body = std::move(body), channel = std::move(channel)]() mutable {
    const CommandContext context{services_, configuration_commands_};
    HandlerOutcome outcome = start_command(*entry, context, body);
    if (auto* reply = std::get_if<CommandReply>(&outcome)) {
      channel.send(std::move(*reply));
      return;
    }
    // The rest of an immediate command waits on a thread of its own, so the
    // worker goes on with the commands behind it.
    auto rest = std::get<concurrency::Deferred<CommandReply>>(std::move(outcome));
    try {
      tasks_.start([entry, rest = std::move(rest), channel = std::move(channel)]() mutable {
        channel.send(finish_command(*entry, rest));
      });
    } catch (const std::exception& e) {
      // Dropped unrun, the rest lets go of what it held and the channel still answers once.
      diagnostics::write_diagnostic_line(fmt::format("[command] {} could not be finished: {}", entry->name, e.what()));
    }
  };
  // A job that cannot be started (the dispatcher is shutting down, no thread
  // can be created) is dropped unrun, and its channel still answers once.
  try {
    if (entry->mode == CommandMode::Immediate) {
      immediate_.post(std::move(job));
    } else {
      tasks_.start(std::move(job));
    }
  } catch (const std::exception& e) {
    diagnostics::write_diagnostic_line(fmt::format("[command] {} could not be started: {}", entry->name, e.what()));
  }
}

void Dispatcher::run_configuration_step(std::move_only_function<void(const Services&)> step) {
  auto guarded_step = [this, step = std::move(step)]() mutable {
    (void)guarded(kConfigurationStep, [&] {
      step(services_);
      return null_reply();
    });
    return true;
  };
  // Nobody waits for its end: once queued, the queue runs it.
  (void)immediate_.post([this, guarded_step = std::move(guarded_step)]() mutable {
    (void)guarded(kConfigurationStep, [&] {
      (void)configuration_commands_.run_in_order<bool>(storage::configuration_files_free_now(services_),
                                                       std::move(guarded_step));
      return null_reply();
    });
  });
}

}  // namespace quorvane::app
