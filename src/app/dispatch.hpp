#pragma once
// The dispatcher of page calls: access check, exact name lookup in the table of
// 31 commands, then the command's handler on the serial worker (immediate
// commands; the rest that one gives back for a long wait runs on a task
// thread) or on a task thread of its own (task commands). Every call gets
// exactly one reply through the callback the host supplies.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_arguments.hpp"
#include "app/command_reply.hpp"
#include "app/command_table.hpp"
#include "app/configuration_commands.hpp"
#include "concurrency/serial_worker.hpp"
#include "concurrency/task_threads.hpp"
#include "app/permission_set.hpp"
#include "services/services.hpp"

namespace quorvane::app {

// May be called from any thread; called exactly once per request.
using ReplyCallback = std::function<void(CommandReply)>;

// The answer to a name that matches none of the commands.
std::string command_not_found_text(std::string_view command);

// Runs one command's handler, and the rest it gives back, on the calling
// thread. Nothing thrown inside escapes: it becomes the text
// "La commande {} s'est arrêtée de façon inattendue.".
CommandReply run_command(const CommandEntry& entry, const CommandContext& context, const CallBody& body);

class Dispatcher {
 public:
  // Also configures the presence workers from the services' settings.
  explicit Dispatcher(Services services);
  // Runs the immediate commands already queued and waits for every task thread.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // args_json: the JSON text of the page's argument object ("{}", "null" and ""
  // are fine; text that is not JSON counts as a raw-bytes body).
  void invoke(const CallerIdentity& caller, std::string_view command, std::string_view args_json, ReplyCallback reply);
  // The same with the call body as the bridge hands it over (a JSON value or raw bytes).
  void invoke_body(const CallerIdentity& caller, std::string_view command, CallBody body, ReplyCallback reply);

  // A read or change of the configuration files that the launcher makes on
  // its own (the presence setting at start-up), run as the page's commands
  // that open those files are: after the ones sent before it and before the
  // ones sent after it, its wait for another launcher holding up none of the
  // other commands. Returns at once; `step` gets the dispatcher's
  // services, and nothing it throws escapes. Dropped unrun once the
  // dispatcher is shutting down.
  void run_configuration_step(std::move_only_function<void(const Services&)> step);

 private:
  Services services_;
  concurrency::TaskThreads tasks_;
  // Stopped after the worker that queues into it, and before the tasks that
  // wait for what it runs.
  ConfigurationCommandQueue configuration_commands_;
  concurrency::SerialWorker immediate_;  // declared last: stopped first, while the tasks may still run
};

}  // namespace quorvane::app
