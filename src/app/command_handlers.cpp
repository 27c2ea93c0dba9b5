// The handlers of the 31 commands and their table. A handler decodes its one
// argument (if any), runs the operation of the command's domain and encodes its
// result; it adds nothing else, keeps nothing and takes no lock.

#include <algorithm>
#include <array>

#include "app/command_decoders.hpp"
#include "app/command_errors.hpp"
#include "app/command_table.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::app {
namespace {

using enum CommandMode;

// Decodes the call's one argument; a failure is the reply and the operation does not run.
template <class Decode, class Operation>
CommandReply with_argument(const CommandCall& call, Decode decode, Operation operation) {
  // The request takes the command's name and key from its table row, so a handler picks only the
  // decoder that fits the value under that key.
  auto value = decode(call.argument());
  // A decoding error is a JSON string whatever error form the row carries: bad options for
  // reset_main_instance answer with a text, although its row says MinecraftError.
  if (!value) return error_value_from_text(value.error());
  // The decoded value is moved into the operation, which runs before this function returns; that
  // is why the lambdas below may capture the call by reference.
  return operation(std::move(*value));
}

// The answer of a command whose operation is still to come.
CommandReply pending(const CommandCall& call) { return not_yet_available(call.command.error_form); }

// ---- accounts and skins: errors are French texts --------------------------------

CommandReply get_auth_session(const CommandCall& call) { return pending(call); }
// The reply takes its error form from the table row, so changing the form there changes this
// answer without touching the handler.
CommandReply clear_auth_session(const CommandCall& call) { return pending(call); }
CommandReply refresh_auth_session(const CommandCall& call) { return pending(call); }

CommandReply start_microsoft_oauth(const CommandCall& call) {
  // The application handle comes first and cannot fail; then authUrl.
  return with_argument(call, decode_text_argument, [&](std::string) { return pending(call); });
}

// The payload is decoded before the pending answer is given, so a malformed one gets the decoder's
// text and only a well-formed one reaches pending. The decoded value is left unnamed and ends with
// the lambda.
CommandReply complete_auth_login(const CommandCall& call) {
  return with_argument(call, parse_code_exchange_payload, [&](auto) { return pending(call); });
}

CommandReply import_legacy_auth_session(const CommandCall& call) {
  return with_argument(call, parse_legacy_session_payload, [&](auto) { return pending(call); });
}

CommandReply list_minecraft_skins(const CommandCall& call) { return pending(call); }

CommandReply import_minecraft_skin_to_library(const CommandCall& call) {
  return with_argument(call, parse_skin_import_payload, [&](auto) { return pending(call); });
}

CommandReply rename_minecraft_skin(const CommandCall& call) {
  return with_argument(call, parse_skin_rename_payload, [&](auto) { return pending(call); });
}

CommandReply delete_minecraft_skin(const CommandCall& call) {
  return with_argument(call, parse_skin_delete_payload, [&](auto) { return pending(call); });
}

CommandReply apply_saved_minecraft_skin(const CommandCall& call) {
  return with_argument(call, parse_skin_apply_payload, [&](auto) { return pending(call); });
}

// ---- storage: errors are StorageErrorPayload objects -------------------------------

CommandReply initialize_launcher_storage(const CommandCall&) {
  // This can end in three ways: a storage error object, the state as JSON, or, when the state
  // cannot be written, a plain "JSON error: ..." text.
  auto state = storage::initialize_launcher_storage();
  if (!state) return error_value_from_storage_error(std::move(state.error()));
  return encode_written_reply(storage::serialize_launcher_storage_state(std::move(*state)));
}

// The call stays unnamed here because there is no argument to decode and the error form is not
// looked up in the row.
CommandReply get_main_instance_config(const CommandCall&) { return reply_from(storage::get_main_instance_config()); }

CommandReply ensure_main_instance(const CommandCall&) { return reply_from(storage::ensure_main_instance()); }

// ---- game side: errors are MinecraftErrorPayload objects ---------------------------

CommandReply reset_main_instance(const CommandCall& call) {
  return with_argument(call, parse_reset_options, [&](auto) { return pending(call); });
}

CommandReply get_launcher_java_runtime_state(const CommandCall& call) { return pending(call); }
CommandReply install_launcher_java_runtime(const CommandCall& call) { return pending(call); }
CommandReply install_main_instance_vanilla_base(const CommandCall& call) { return pending(call); }
CommandReply install_main_instance_vanilla_dependencies(const CommandCall& call) { return pending(call); }

CommandReply install_main_instance_forge(const CommandCall& call) {
  return with_argument(call, decode_text_argument, [&](std::string) { return pending(call); });
}

CommandReply check_main_instance_modpack_state(const CommandCall& call) { return pending(call); }
CommandReply sync_main_instance_modpack(const CommandCall& call) { return pending(call); }

// The key is "sourcePaths" and the decoder takes a list; add_custom_resource_pack has the singular
// "sourcePath" and a decoder for one path. Key and decoder have to change together.
CommandReply import_main_instance_user_mods(const CommandCall& call) {
  return with_argument(call, decode_path_list_argument, [&](auto) { return pending(call); });
}

CommandReply add_custom_resource_pack(const CommandCall& call) {
  return with_argument(call, decode_path_argument, [&](auto) { return pending(call); });
}

// Shares its parser with launch_main_instance, so a request the check refuses as malformed is
// refused by the launch with the same decoding rules.
CommandReply validate_main_instance_launch_readiness(const CommandCall& call) {
  return with_argument(call, parse_launch_request, [&](auto) { return pending(call); });
}

CommandReply launch_main_instance(const CommandCall& call) {
  return with_argument(call, parse_launch_request, [&](auto) { return pending(call); });
}

CommandReply is_main_instance_running(const CommandCall& call) { return pending(call); }
CommandReply stop_main_instance(const CommandCall& call) { return pending(call); }

// ---- presence ------------------------------------------------------------------------

CommandReply set_discord_activity(const CommandCall& call) {
  return with_argument(call, read_discord_activity_argument, [&](auto) { return pending(call); });
}

CommandReply complete_discord_preparation(const CommandCall& call) { return pending(call); }

// Grouped with presence, but its row has the storage error form while the other two presence rows
// have None, so its pending answer is made for a different form.
CommandReply set_discord_presence_enabled(const CommandCall& call) {
  return with_argument(call, decode_boolean_argument, [&](bool) { return pending(call); });
}

// Short names keep each table row on one line; the modes need none, as the using enum above
// already brings Immediate and Task into scope.
constexpr ErrorForm kText = ErrorForm::Text;
constexpr ErrorForm kStorage = ErrorForm::StorageError;
constexpr ErrorForm kMinecraft = ErrorForm::MinecraftError;
constexpr ErrorForm kNone = ErrorForm::None;

// One token gives both the command's text and its handler, so the two cannot drift apart:
// get_auth_session becomes "get_auth_session" in the row. Renaming a handler therefore renames the
// command the page has to call.
#define QUORVANE_COMMAND(name, mode, form, key) CommandEntry{#name, mode, form, key, &name}

// The size is fixed by hand. A 32nd row does not compile, but a removed row does: the last entry
// is then value-initialized, with an empty name and a null handler, and a lookup of the empty name
// would find it. Change the number with the rows. Rows with an empty key belong to handlers that
// never ask for an argument.
constexpr std::array<CommandEntry, 31> kCommands{
    QUORVANE_COMMAND(get_auth_session, Immediate, kText, ""),
    QUORVANE_COMMAND(clear_auth_session, Immediate, kText, ""),
    QUORVANE_COMMAND(refresh_auth_session, Task, kText, ""),
    QUORVANE_COMMAND(start_microsoft_oauth, Task, kText, "authUrl"),
    QUORVANE_COMMAND(complete_auth_login, Task, kText, "payload"),
    QUORVANE_COMMAND(import_legacy_auth_session, Task, kText, "payload"),
    QUORVANE_COMMAND(list_minecraft_skins, Immediate, kText, ""),
    QUORVANE_COMMAND(import_minecraft_skin_to_library, Immediate, kText, "payload"),
    QUORVANE_COMMAND(rename_minecraft_skin, Immediate, kText, "payload"),
    QUORVANE_COMMAND(delete_minecraft_skin, Immediate, kText, "payload"),
    QUORVANE_COMMAND(apply_saved_minecraft_skin, Task, kText, "payload"),
    QUORVANE_COMMAND(initialize_launcher_storage, Immediate, kStorage, ""),
    QUORVANE_COMMAND(get_main_instance_config, Immediate, kStorage, ""),
    QUORVANE_COMMAND(ensure_main_instance, Immediate, kStorage, ""),
    QUORVANE_COMMAND(reset_main_instance, Task, kMinecraft, "options"),
    QUORVANE_COMMAND(get_launcher_java_runtime_state, Immediate, kMinecraft, ""),
    QUORVANE_COMMAND(install_launcher_java_runtime, Task, kMinecraft, ""),
    QUORVANE_COMMAND(install_main_instance_vanilla_base, Task, kMinecraft, ""),
    QUORVANE_COMMAND(install_main_instance_vanilla_dependencies, Task, kMinecraft, ""),
    QUORVANE_COMMAND(install_main_instance_forge, Task, kMinecraft, "forgeVersion"),
    QUORVANE_COMMAND(check_main_instance_modpack_state, Task, kMinecraft, ""),
    QUORVANE_COMMAND(sync_main_instance_modpack, Task, kMinecraft, ""),
    QUORVANE_COMMAND(import_main_instance_user_mods, Immediate, kMinecraft, "sourcePaths"),
    QUORVANE_COMMAND(add_custom_resource_pack, Immediate, kMinecraft, "sourcePath"),
    QUORVANE_COMMAND(validate_main_instance_launch_readiness, Immediate, kMinecraft, "request"),
    QUORVANE_COMMAND(launch_main_instance, Task, kMinecraft, "request"),
    QUORVANE_COMMAND(is_main_instance_running, Immediate, kMinecraft, ""),
    QUORVANE_COMMAND(stop_main_instance, Immediate, kMinecraft, ""),
    QUORVANE_COMMAND(set_discord_activity, Immediate, kNone, "activity"),
    QUORVANE_COMMAND(complete_discord_preparation, Immediate, kNone, ""),
    QUORVANE_COMMAND(set_discord_presence_enabled, Immediate, kStorage, "enabled"),
};

#undef QUORVANE_COMMAND

}  // namespace

// Meant for commands whose row has a key; the handlers with an empty key go straight to their
// answer without calling this.
CommandArgument CommandCall::argument() const { return {command.name, command.argument_key, body}; }

// The span points into a constant with static storage, so it and pointers to its entries stay
// valid for the whole run.
std::span<const CommandEntry> command_table() { return kCommands; }

// Scans the rows in order and compares whole names, so case counts and "Get_auth_session" is not
// found. If two rows had one name, the first would win.
const CommandEntry* find_command(std::string_view name) {
  auto it = std::ranges::find(kCommands, name, &CommandEntry::name);
  // The iterator is turned into a plain pointer to the row itself, not to a copy; an unknown name
  // gives null, which the caller has to test before using the entry.
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace quorvane::app
