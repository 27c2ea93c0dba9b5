/*
 * Judges skins from path text, file status and the leading bytes of the PNG, without decoding an
 * image. A source file goes through the path checks, then the file type, name and size, then a
 * bounded read and the header check, so the cheap refusals come first and the bytes handed back
 * are the very ones that were checked. Source files and folder entries share one rule for usable
 * names. No state is kept between calls, so a verdict on a file can be out of date once the file
 * changes.
 */
#include "skins/skin_files.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "documents/json/text_reader.hpp"
#include "documents/unicode_text.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "skins/skin_text.hpp"
#include "storage/config_files.hpp"
#include "storage/io_error.hpp"

namespace quorvane::skins {
namespace {

namespace fs = std::filesystem;

// The bytes are unsigned because 0x89 is above 127 and would not equal a char where char is
// signed.
constexpr std::array<unsigned char, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Reads most significant byte first, as PNG stores its numbers: 00 00 00 40 gives 64. Without the
// cast, a byte of 0x80 or more could be sign-extended over the bits already read. The caller must
// make sure four bytes exist at the offset.
std::uint32_t big_endian_u32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// A ".." anywhere, or a "." that starts a relative path.
bool has_unsafe_component(const fs::path& path) {
  // Only the first element is tested for ".", so "./a.png" is refused while "a/./b.png" passes.
  bool first = true;
  for (const fs::path& part : path) {
    const std::string& text = part.native();
    if (text.empty()) continue;  // a trailing separator
    if (text == "..") return true;
    if (text == "." && first) return true;
    first = false;
  }
  return false;
}

// The last named component: trailing separators and "." do not count; none
// for a path that ends in ".." or is only a root.
std::optional<std::string> file_name_of(const fs::path& path) {
  std::optional<std::string> last;
  for (const fs::path& part : path.relative_path()) {
    const std::string& text = part.native();
    if (text.empty() || text == ".") continue;
    last = text;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

// The file name split at its last dot: the stem and, when there is one, the
// extension (none without a dot, or when the only dot comes first).
struct NameParts {
  std::string stem;
  std::optional<std::string> extension;
};

// "a.b.png" gives "a.b" and "png", ".png" stays whole with no extension, and "a." has an extension
// that is present but empty.
NameParts split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_usable_file_name(std::string_view name) {
  return !storage::is_blank(name) && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && !has_control_character(name);
}

bool is_png_extension(const std::optional<std::string>& extension) {
  return extension && json::is_valid_utf8(*extension) && documents::equals_ignoring_ascii_case(*extension, "png");
}

// The path's elements that name something: empty ones (repeated or trailing
// separators) and "." after the first are left out.
std::vector<std::string> named_elements(const fs::path& path) {
  // "/a//skins/" and "/a/skins" give the same list. A ".." is kept as it stands, since nothing is
  // resolved against the disk.
  std::vector<std::string> elements;
  for (const fs::path& part : path) {
    const std::string& text = part.native();
    if (text.empty() || (text == "." && !elements.empty())) continue;
    elements.push_back(text);
  }
  return elements;
}

}  // namespace

std::expected<void, std::string> validate_skin_png(std::string_view bytes) {
  if (bytes.size() < kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin(),
                  [](unsigned char want, char got) { return want == static_cast<unsigned char>(got); })) {
    return std::unexpected("Le fichier selectionne n'est pas un PNG Minecraft valide.");
  }
  // Width and height fill bytes 16 to 23 of a PNG, so the two reads below need at least 24 bytes.
  if (bytes.size() < 24) return std::unexpected("Le PNG de skin est incomplet ou corrompu.");
  const std::uint32_t width = big_endian_u32(bytes, 16);
  const std::uint32_t height = big_endian_u32(bytes, 20);
  if (width != 64 || (height != 64 && height != 32)) {
    return std::unexpected("Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.");
  }
  return {};
}

// Links are followed here, since is_regular_file looks at the target. The library's callers that
// must refuse a link test for it before they call this.
std::expected<SkinSourceFile, std::string> validate_skin_source_file(const fs::path& path) {
  if (path.empty()) return std::unexpected("Aucun fichier de skin n'a ete selectionne.");
  if (has_unsafe_component(path)) return std::unexpected("Le chemin du fichier de skin est invalide.");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::unexpected("Le fichier de skin selectionne est introuvable.");

  const auto name = file_name_of(path);
  if (!name || !json::is_valid_utf8(*name)) {
    return std::unexpected("Le nom du fichier de skin est vide ou illisible.");
  }
  if (!is_usable_file_name(*name)) return std::unexpected("Le nom du fichier de skin est invalide.");
  if (!is_png_extension(split_name(*name).extension)) {
    return std::unexpected("Seuls les fichiers .png peuvent etre utilises comme skin Minecraft.");
  }

  const auto size = fs::file_size(path, ec);
  if (ec) {
    return std::unexpected(
        fmt::format("Impossible de verifier le fichier de skin selectionne: {}", storage::io_error_text(ec)));
  }
  constexpr std::string_view kTooLarge = "Le fichier de skin est trop volumineux. Choisissez un PNG Minecraft Java valide.";
  if (size == 0) return std::unexpected("Le fichier de skin selectionne est vide.");
  if (size > kMaxSkinFileBytes) return std::unexpected(std::string(kTooLarge));

  // The size taken above may be stale by now, so the read has its own limit, and both ways of
  // being too large give the same sentence. A file emptied in between is refused by
  // validate_skin_png as too short.
  auto bytes = platform::read_file_at_most(path, kMaxSkinFileBytes);
  if (!bytes && bytes.error() == std::errc::file_too_large) return std::unexpected(std::string(kTooLarge));
  if (!bytes) {
    return std::unexpected(
        fmt::format("Impossible de lire le fichier PNG selectionne: {}", storage::io_error_text(bytes.error())));
  }
  TRY(validate_skin_png(*bytes));
  return SkinSourceFile{*name, std::move(*bytes)};
}

// UTF-8 is tested first because has_control_character expects valid text. A ".." is refused
// anywhere, so "a..b" is no id either.
std::expected<void, std::string> validate_local_skin_id(std::string_view id) {
  if (!json::is_valid_utf8(id) || storage::is_blank(id) || id.find('/') != std::string_view::npos ||
      id.find('\\') != std::string_view::npos || id.find("..") != std::string_view::npos ||
      has_control_character(id)) {
    return std::unexpected(std::string(kInvalidSkinIdText));
  }
  return {};
}

std::expected<std::string, std::string> validate_skin_name(std::string_view name) {
  const std::string_view trimmed = documents::trim_unicode_white_space(name);
  if (trimmed.empty()) return std::unexpected("Le nom du skin ne peut pas etre vide.");
  std::string kept;
  std::size_t count = 0;
  // The 64th character is appended before the visit answers false, so 64 are kept. Control
  // characters return before the count, and a character counts once whatever its length: "é" is
  // two bytes but one character.
  for_each_character(trimmed, [&](char32_t c, std::string_view bytes) {
    if (is_control_character(c)) return true;
    kept.append(bytes);
    return ++count < kMaxSkinNameCharacters;
  });
  // U+0001, a space and U+0001 pass the first test, since the ends are not white space, but only
  // the space is left here.
  if (documents::trim_unicode_white_space(kept).empty()) return std::unexpected("Le nom du skin est invalide.");
  return kept;
}

std::string default_skin_name(const fs::path& path) {
  const auto name = file_name_of(path);
  if (!name) return std::string(kDefaultSkinName);
  const std::string stem = split_name(*name).stem;
  // validate_skin_name decodes without checking the encoding, so invalid UTF-8 is turned away
  // first.
  if (!json::is_valid_utf8(stem)) return std::string(kDefaultSkinName);
  auto valid = validate_skin_name(stem);
  return valid ? std::move(*valid) : std::string(kDefaultSkinName);
}

bool is_inside_skins_dir(const fs::path& skins_dir, const fs::path& path) {
  const auto elements = named_elements(path);
  // back() and end() - 1 below need at least one element.
  if (elements.empty()) return false;
  const std::string& name = elements.back();
  if (name == "." || name == ".." || !json::is_valid_utf8(name) || !is_usable_file_name(name)) return false;
  const auto folder = named_elements(skins_dir);
  // The last element is left out and the lengths must agree: for the folder "/a/skins",
  // "/a/skins/x.png" matches and "/a/skins/b/x.png" does not.
  return std::equal(folder.begin(), folder.end(), elements.begin(), elements.end() - 1);
}

bool has_png_extension(const fs::path& path) {
  const auto name = file_name_of(path);
  return name && is_png_extension(split_name(*name).extension);
}

}  // namespace quorvane::skins
