// The table of the 31 commands: each row binds the operation of the
// command's domain; decoding, error form and reply follow from its signature.

#include "app/command_table.hpp"

#include <algorithm>
#include <array>

#include "app/command_binding.hpp"
#include "app/configuration_commands.hpp"
#include "auth/auth_commands.hpp"
#include "auth/login_window.hpp"
#include "discord_rpc/presence.hpp"
#include "skins/skin_commands.hpp"
#include "skins/skin_upload.hpp"
#include "documents/command_arguments.hpp"
#include "minecraft/forge/forge_install_command.hpp"
#include "minecraft/launch/game_slot_commands.hpp"
#include "minecraft/launch/instance_reset.hpp"
#include "minecraft/launch/launch_command.hpp"
#include "minecraft/launch/launch_spec.hpp"
#include "minecraft/modpack/imports.hpp"
#include "minecraft/modpack/state_command.hpp"
#include "minecraft/modpack/sync.hpp"
#include "minecraft/runtime/runtime_commands.hpp"
#include "minecraft/vanilla/vanilla_commands.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::app {
namespace {

using enum CommandMode;
using documents::LaunchPreparationRequest;
using documents::MainInstanceResetOptions;
using minecraft::MinecraftErrorPayload;

// The form describes failures of the operation, not the group a row stands in: kStorage serves the
// three storage commands and also set_discord_presence_enabled.
constexpr ErrorForm kText = ErrorForm::Text;
constexpr ErrorForm kStorage = ErrorForm::StorageError;
constexpr ErrorForm kMinecraft = ErrorForm::MinecraftError;
// Used by the two presence rows that have no error record of their own; a bad argument to
// set_discord_activity is still answered with a text.
constexpr ErrorForm kNone = ErrorForm::None;

// The page knows only the quoted name, so the function may be called otherwise, as
// begin_stop_main_instance is for "stop_main_instance". WhenConfigurationFree belongs on Immediate
// rows alone: its queue counts on one thread adding to it, and Task rows run on many. If a first
// presence toggle finds the files locked, the count goes from 0 to 1; a second finds them free but
// the count at 1, so it queues behind. Bound bare, the second would run first and the older
// setting would win. A bare Immediate row, such as get_main_instance_config, does not join that
// order.
constexpr std::array<CommandEntry, 31> kCommands{
    // accounts and skins: errors are French texts
    bind_command<&auth::get_auth_session>("get_auth_session", Immediate, kText),
    bind_command<&auth::begin_clear_auth_session>("clear_auth_session", Immediate, kText),
    bind_command<&auth::refresh_auth_session>("refresh_auth_session", Task, kText),
    bind_command<&auth::start_microsoft_oauth>("start_microsoft_oauth", Task, kText, "authUrl"),
    bind_command<&auth::complete_auth_login>("complete_auth_login", Task, kText, "payload"),
    bind_command<&auth::import_legacy_auth_session>("import_legacy_auth_session", Task, kText, "payload"),
    bind_command<&skins::list_minecraft_skins>("list_minecraft_skins", Immediate, kText),
    bind_command<&skins::import_minecraft_skin_to_library>("import_minecraft_skin_to_library", Immediate, kText,
                                                           "payload"),
    bind_command<&skins::rename_minecraft_skin>("rename_minecraft_skin", Immediate, kText, "payload"),
    bind_command<&skins::delete_minecraft_skin>("delete_minecraft_skin", Immediate, kText, "payload"),
    bind_command<&skins::apply_saved_minecraft_skin>("apply_saved_minecraft_skin", Task, kText, "payload"),
    // storage: errors are StorageErrorPayload objects; the two that change
    // the configuration files wait for another launcher off the worker
    bind_command<&WhenConfigurationFree<&storage::initialize_launcher_storage>::run>("initialize_launcher_storage",
                                                                                   Immediate, kStorage),
    bind_command<&storage::get_main_instance_config>("get_main_instance_config", Immediate, kStorage),
    bind_command<&WhenConfigurationFree<&storage::ensure_main_instance>::run>("ensure_main_instance", Immediate,
                                                                            kStorage),
    // game side: errors are MinecraftErrorPayload objects; the short ones
    // open the configuration files first and wait for them as the storage
    // commands do
    bind_command<&launch::reset_main_instance>("reset_main_instance", Task, kMinecraft, "options"),
    bind_command<&WhenConfigurationFree<&runtime::get_launcher_java_runtime_state>::run>(
        "get_launcher_java_runtime_state", Immediate, kMinecraft),
    bind_command<&runtime::install_launcher_java_runtime>("install_launcher_java_runtime", Task, kMinecraft),
    bind_command<&minecraft::install_main_instance_vanilla_base>("install_main_instance_vanilla_base", Task,
                                                                 kMinecraft),
    bind_command<&minecraft::install_main_instance_vanilla_dependencies>("install_main_instance_vanilla_dependencies",
                                                                         Task, kMinecraft),
    bind_command<&forge::install_main_instance_forge>("install_main_instance_forge", Task, kMinecraft, "forgeVersion"),
    bind_command<&minecraft::check_main_instance_modpack_state>("check_main_instance_modpack_state", Task,
                                                                kMinecraft),
    bind_command<&minecraft::sync_main_instance_modpack>("sync_main_instance_modpack", Task, kMinecraft),
    bind_command<&WhenConfigurationFree<&minecraft::import_main_instance_user_mods>::run>(
        "import_main_instance_user_mods", Immediate, kMinecraft, "sourcePaths"),
    bind_command<&WhenConfigurationFree<&minecraft::add_custom_resource_pack>::run>("add_custom_resource_pack",
                                                                                  Immediate, kMinecraft, "sourcePath"),
    bind_command<&WhenConfigurationFree<&launch::validate_main_instance_launch_readiness>::run>(
        "validate_main_instance_launch_readiness", Immediate, kMinecraft, "request"),
    bind_command<&launch::launch_main_instance>("launch_main_instance", Task, kMinecraft, "request"),
    bind_command<&launch::is_main_instance_running>("is_main_instance_running", Immediate, kMinecraft),
    bind_command<&launch::begin_stop_main_instance>("stop_main_instance", Immediate, kMinecraft),
    // presence; its setting's save waits off the worker as the storage commands do
    bind_command<&discord_rpc::set_discord_activity>("set_discord_activity", Immediate, kNone, "activity"),
    bind_command<&discord_rpc::complete_discord_preparation>("complete_discord_preparation", Immediate, kNone),
    bind_command<&WhenConfigurationFree<&discord_rpc::set_discord_presence_enabled>::run>(
        "set_discord_presence_enabled", Immediate, kStorage, "enabled"),
};

}  // namespace

// For launch_main_instance this pairs the name and the key "request" with the call's body. The
// call holds only references: the entry lasts for the whole run, but the dispatcher's job owns the
// body and the context, and both end with the job. Work deferred to another thread must therefore
// take what it needs by value and not keep the call.
CommandArgument CommandCall::argument() const { return {command.name, command.argument_key, body}; }

// The table is constant and built at compile time, so the worker, the task threads and the caller
// may read it at once without a lock.
std::span<const CommandEntry> command_table() { return kCommands; }

// The dispatcher looks the name up after its access check and before it picks a thread, then keeps
// the pointer in the job. That works because the pointer leads into the static table and outlives
// the job.
const CommandEntry* find_command(std::string_view name) {
  // The projection compares the name member alone. A linear scan over 31 rows needs no sorting, so
  // rows can stay grouped by domain.
  auto it = std::ranges::find(kCommands, name, &CommandEntry::name);
  // Null means no such command; the dispatcher turns it into the "command ... not found" text and
  // runs nothing.
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace quorvane::app
