/*
 * Gives record arguments named decoders by fixing the type handed to the generic templates, which
 * find the key and read its value through that type's json::Kind. The functions add no checks of
 * their own, so a change to what a record accepts belongs in its kind.
 */
#pragma once
// The decoders of the record arguments, one per command argument, each a thin
// name over the generic argument decoding.

#include "app/command_arguments.hpp"
#include "documents/command_arguments.hpp"

namespace quorvane::app {

// With key k and command c, an absent key gives "invalid args `k` for command `c`: command c
// missing required key k".
inline ArgumentResult<documents::MicrosoftCodeExchangePayload> parse_code_exchange_payload(const CommandArgument& a) {
  return decode_argument<documents::MicrosoftCodeExchangePayload>(a);
}
inline ArgumentResult<documents::LegacyAuthSessionPayload> parse_legacy_session_payload(const CommandArgument& a) {
  return decode_argument<documents::LegacyAuthSessionPayload>(a);
}
inline ArgumentResult<documents::MinecraftSavedSkinApplyPayload> parse_skin_apply_payload(const CommandArgument& a) {
  return decode_argument<documents::MinecraftSavedSkinApplyPayload>(a);
}
inline ArgumentResult<documents::MinecraftSkinImportPayload> parse_skin_import_payload(const CommandArgument& a) {
  return decode_argument<documents::MinecraftSkinImportPayload>(a);
}
inline ArgumentResult<documents::MinecraftSkinRenamePayload> parse_skin_rename_payload(const CommandArgument& a) {
  return decode_argument<documents::MinecraftSkinRenamePayload>(a);
}
inline ArgumentResult<documents::MinecraftSkinDeletePayload> parse_skin_delete_payload(const CommandArgument& a) {
  return decode_argument<documents::MinecraftSkinDeletePayload>(a);
}
inline ArgumentResult<documents::LaunchPreparationRequest> parse_launch_request(const CommandArgument& a) {
  return decode_argument<documents::LaunchPreparationRequest>(a);
}
// Absent or null is none: the reset then keeps everything.
inline ArgumentResult<std::optional<documents::MainInstanceResetOptions>> parse_reset_options(
    const CommandArgument& a) {
  // Only an absent key or null becomes none; raw bytes or a value the record's reader refuses is
  // still an error.
  return decode_optional_argument<documents::MainInstanceResetOptions>(a);
}
// Unlike the reset options, a null here goes to the type's own reader instead of becoming none.
inline ArgumentResult<documents::DiscordActivityState> read_discord_activity_argument(const CommandArgument& a) {
  return decode_argument<documents::DiscordActivityState>(a);
}

}  // namespace quorvane::app
