#include "app/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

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

std::string abnormal_end_text(std::string_view command) {
  return fmt::format("La commande {} s'est arrêtée de façon inattendue.", command);
}

}  // namespace

std::string command_not_found_text(std::string_view command) { return fmt::format("command {} not found", command); }

CommandReply run_command(const CommandEntry& entry, const CommandContext& context, const CallBody& body) {
  try {
    return entry.handler(CommandCall{entry, context, body});
  } catch (const std::exception& e) {
    diagnostics::write_diagnostic_line(fmt::format("[command] {} ended abnormally: {}", entry.name, e.what()));
  } catch (...) {
    diagnostics::write_diagnostic_line(fmt::format("[command] {} ended abnormally", entry.name));
  }
  return error_value_from_text(abnormal_end_text(entry.name));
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
    const CommandContext context{services_};
    channel.send(run_command(*entry, context, body));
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

}  // namespace quorvane::app
