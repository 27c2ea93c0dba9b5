#pragma once
// The checks every skin of the library passes: the PNG itself, the file that
// holds it, its local id and its display name. Their failures are the French
// sentences the page shows as they are.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::skins {

// The largest skin file accepted; this size itself passes.
inline constexpr std::uint64_t kMaxSkinFileBytes = 512 * 1024;
// Names are cut after this many characters.
inline constexpr std::size_t kMaxSkinNameCharacters = 64;
// The name given when a file's own name yields none.
inline constexpr std::string_view kDefaultSkinName = "Skin Minecraft";

inline constexpr std::string_view kInvalidSkinIdText = "L'identifiant local du skin est invalide.";
inline constexpr std::string_view kSkinGoneText = "Ce skin n'existe plus dans la bibliotheque locale.";

// A 64 × 64 or 64 × 32 PNG, by its signature and the size in its header.
std::expected<void, std::string> validate_skin_png(std::string_view bytes);

struct SkinSourceFile {
  std::string file_name;
  std::string bytes;
};

// Checks a skin file chosen by the player or named by the index, and reads it
// (never more than the size limit and one byte, so a file that grows after
// the size check is refused all the same).
std::expected<SkinSourceFile, std::string> validate_skin_source_file(const std::filesystem::path& path);

std::expected<void, std::string> validate_local_skin_id(std::string_view id);

// The name to store: trimmed, control characters dropped, at most 64 kept.
std::expected<std::string, std::string> validate_skin_name(std::string_view name);

// The stem of a path's file name as a valid name, else "Skin Minecraft".
std::string default_skin_name(const std::filesystem::path& path);

// True when `path` names an entry directly inside `skins_dir` whose name is
// usable: valid UTF-8, not blank, no separator, no control character, and
// neither "." nor ".." (which would name the folder itself or its parent).
bool is_inside_skins_dir(const std::filesystem::path& skins_dir, const std::filesystem::path& path);

// "png" in any letter case, as the extension of a file name (none for a name
// without a dot or whose only dot comes first).
bool has_png_extension(const std::filesystem::path& path);

}  // namespace quorvane::skins
