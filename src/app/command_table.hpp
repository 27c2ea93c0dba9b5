#pragma once
// The 31 commands of the page: name, how each runs, its error form, and its
// handler (decode the arguments, run the operation, encode the one reply).

#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "app/command_arguments.hpp"
#include "app/command_reply.hpp"
#include "concurrency/deferred.hpp"
#include "services/services.hpp"

namespace quorvane::app {

enum class CommandMode {
  Immediate,  // answered on the serial worker, one command at a time
  Task,       // decoded and run on a task thread of its own
};

// How an operation's failure reaches the page. An argument error is always a text.
enum class ErrorForm { Text, StorageError, MinecraftError, None };

class ConfigurationCommandQueue;  // app/configuration_commands.hpp

// What every handler can reach besides its call.
struct CommandContext {
  const Services& services;
  // Where the short commands that open the configuration files wait for
  // them in order.
  ConfigurationCommandQueue& configuration_commands;
};

struct CommandEntry;

// One call as its handler sees it.
struct CommandCall {
  const CommandEntry& command;
  const CommandContext& context;
  const CallBody& body;
  // The command's one argument request.
  CommandArgument argument() const;
};

// What a handler gives back: the reply, or, for an immediate command whose end
// would hold up the commands queued behind it (the stop waits for the game to
// end), the rest of its work, which gives the reply on a thread of its own.
using HandlerOutcome = std::variant<CommandReply, concurrency::Deferred<CommandReply>>;

using CommandHandler = HandlerOutcome (*)(const CommandCall& call);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  ErrorForm error_form;
  std::string_view argument_key;  // empty for a command without arguments
  CommandHandler handler;
};

// All 31 entries, grouped by domain.
std::span<const CommandEntry> command_table();

// The entry whose name is exactly this one (byte for byte), or none.
const CommandEntry* find_command(std::string_view name);

}  // namespace quorvane::app
