/*
 * Reduces a path the user picked to a single file name and checks that name before it is used for
 * a personal mod or resource pack. The two steps are separate calls: user_content_file_name cuts
 * the last component out of the path text, and validate_user_content_file_name tests a name
 * against one set of rules. Both work on text alone, keep no state and look at nothing on disk. A
 * refusal carries the source path, so the message points at the file the user chose.
 */
#include "minecraft/modpack/user_file_names.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "documents/json/text_reader.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/modpack/mod_paths.hpp"
#include "storage/config_files.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && documents::is_ascii_letter(text[0]) && text[1] == ':';
}

// Device names that Windows reserves in every folder, whatever the extension.
constexpr std::array<std::string_view, 22> kReservedStems{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The extension goes first, then trailing dots and spaces, and the rest is compared in upper case:
// "con .jar" becomes "con ", then "con", then "CON", which is in the table. A name whose only dot
// is its first character is compared whole.
bool has_reserved_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::ranges::find(kReservedStems, upper) != kReservedStems.end();
}

MinecraftErrorPayload invalid_name(const fs::path& source, std::string message, OptionalText details) {
  return user_mods_invalid_file_error_owned(source, std::move(message), std::move(details));
}

}  // namespace

MinecraftResult<std::string> user_content_file_name(const fs::path& path, const platform::HostPlatform& host) {
  const std::string& text = path.native();
  // Elsewhere than under the Windows profile a backslash is an ordinary character, so "a\b.jar"
  // stays one component here and is refused later by the separator rule of the validation.
  auto separator = [&](char c) { return c == '/' || (host.paths_ignore_case && c == '\\'); };
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // A leading drive ("C:" of "C:\x" or "C:x") is a prefix, not a name.
  if (host.paths_ignore_case && has_drive_prefix(text)) start = 2;
  // The bound includes text.size(), so a path ending in a separator gets one last empty component,
  // skipped below; start then becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !separator(text[end])) ++end;
    const std::string_view component = std::string_view(text).substr(start, end - start);
    start = end + 1;
    // "mods/./x.jar/" therefore gives "x.jar". ".." is kept on purpose: a path that ends in it is
    // refused below instead of being resolved to some parent folder.
    if (component.empty() || component == ".") continue;
    components.push_back(component);
  }
  // Only the last component has to be valid UTF-8; the folders before it are not part of the
  // result.
  if (components.empty() || components.back() == ".." || !json::is_valid_utf8(components.back())) {
    return std::unexpected(
        user_mods_invalid_file_error(path, "Le nom du fichier de mod personnel est vide ou illisible.", std::nullopt));
  }
  return std::string(components.back());
}

MinecraftResult<void> validate_user_content_file_name(std::string_view name, const fs::path& source,
                                                      const UserContentNameRules& rules) {
  const std::string shown(name);
  if (storage::is_blank(name)) {
    return std::unexpected(invalid_name(source, fmt::format("Le nom du fichier de {} est vide.", rules.label),
                                        std::nullopt));
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(invalid_name(
        source, fmt::format("Le nom du fichier de {} ne doit pas contenir de separateur de chemin.", rules.label),
        shown));
  }
  // A name without separators cannot be an absolute path, so the drive and
  // reserved-name rules below are what remains of the Windows path checks.
  const bool dangerous = name == "." || name == ".." || has_drive_prefix(name) || has_reserved_stem(name) ||
                         has_control_character(name);
  if (dangerous) {
    return std::unexpected(invalid_name(
        source, fmt::format("Le nom du fichier de {} contient un composant dangereux.", rules.label), shown));
  }
  // Tested last, so "nul.txt" is reported as a dangerous name and not as a wrong extension.
  if (!has_extension(name, rules.extension)) {
    return std::unexpected(invalid_name(source, std::string(rules.wrong_extension_message), shown));
  }
  return {};
}

bool has_extension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view found = name.substr(dot + 1);
  // Both rule sets use three-letter extensions, hence the fixed size. "x.jar.disabled" fails
  // because only "disabled" is looked at.
  return found.size() == 3 && json::is_valid_utf8(found) && documents::equals_ignoring_ascii_case(found, extension);
}

MinecraftErrorPayload user_mod_copy_error(const fs::path& target, const std::error_code& error) {
  return user_mods_file_write_error(target, error);
}

}  // namespace quorvane::minecraft
