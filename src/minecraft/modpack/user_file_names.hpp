#pragma once
// The names a personal mod or resource pack may have: one plain file name,
// portable to every system the players use (no reserved device names, no
// drive prefix, no control characters), with the expected extension.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "errors/minecraft_error.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::minecraft {

struct UserContentNameRules {
  std::string_view label;      // "mod personnel", named in the messages
  std::string_view extension;  // three letters, any case on disk
  std::string_view wrong_extension_message;
};

inline constexpr UserContentNameRules kPersonalModNames{
    "mod personnel", "jar", "Seuls les fichiers .jar peuvent etre importes comme mods personnels."};
inline constexpr UserContentNameRules kResourcePackNames{
    "resource pack personnel", "zip", "Seuls les fichiers .zip peuvent etre importes comme resource packs."};

// The last normal component of the path by the host's separators (both '/'
// and '\' under the Windows profile, '/' elsewhere), or `userModsInvalidFile`
// when there is none or it is not valid UTF-8.
MinecraftResult<std::string> user_content_file_name(const std::filesystem::path& path,
                                                    const platform::HostPlatform& host);

// The name rules, the first broken one deciding; errors name `source`.
MinecraftResult<void> validate_user_content_file_name(std::string_view name, const std::filesystem::path& source,
                                                      const UserContentNameRules& rules);

// The text after the last '.' (none when the only '.' is the first
// character) equals `extension` ignoring ASCII case.
bool has_extension(std::string_view name, std::string_view extension);

// A failed copy or removal of a personal file at `target`.
MinecraftErrorPayload user_mod_copy_error(const std::filesystem::path& target, const std::error_code& error);

}  // namespace quorvane::minecraft
