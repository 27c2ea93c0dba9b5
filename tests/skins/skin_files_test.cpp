// The checks of a skin image, its file, its id and its name.

#include <gtest/gtest.h>

#include "skins/skin_files.hpp"
#include "skins/skin_test_support.hpp"

namespace quorvane::skins {
namespace {

using namespace testing;

// Both overloads reduce a result to one string, so a table can hold successes and error messages
// in the same column.
std::string error_or_ok(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }
template <class T>
std::string error_or_ok(const std::expected<T, std::string>& result) {
  return result ? "ok" : result.error();
}

// The seven-byte case lacks the last signature byte, so it counts as no PNG at all. The 20-byte
// one has the signature and the width but stops just before the height, so it counts as
// incomplete.
TEST(SkinPng, AcceptsOnlyJavaSkinSizes) {
  const std::string bad_size = "Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.";
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {png_of(64, 64), "ok"},
      {png_of(64, 32), "ok"},
      {png_of(64, 48), bad_size},
      {png_of(32, 64), bad_size},
      {png_of(128, 128), bad_size},
      {"GIF89a........................", "Le fichier selectionne n'est pas un PNG Minecraft valide."},
      {std::string("\x89PNG\r\n\x1a", 7), "Le fichier selectionne n'est pas un PNG Minecraft valide."},
      {png_of(64, 64).substr(0, 20), "Le PNG de skin est incomplet ou corrompu."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_or_ok(validate_skin_png(c.bytes)), c.expected);
}

// Each failing row passes the checks before the one it names, since the first failing check
// decides the message.
TEST(SkinSourceFile, ChecksPathNameExtensionSizeAndContentInOrder) {
  TempFolder folder("qskinfile");
  // Writes the file while the table is being built and returns its path, so a row's file exists
  // before the loop runs.
  const auto file = [&](const std::string& name, const std::string& bytes) {
    write_bytes(folder / name, bytes);
    return folder / name;
  };
  fs::create_directories(folder / "sub");
  // The path through ".." leads to the existing a.png and is still refused, as is a relative path.
  // A folder is reported like a missing file. To std::filesystem ".png" is a stem without an
  // extension, while "  .png" has one and passes. The size limit is inclusive: 524288 bytes pass,
  // 524289 don't.
  const struct {
    fs::path path;
    std::string expected;
  } cases[] = {
      {"", "Aucun fichier de skin n'a ete selectionne."},
      {folder / "sub" / ".." / file("a.png", png_of(64, 64)).filename(), "Le chemin du fichier de skin est invalide."},
      {fs::path("./a.png"), "Le chemin du fichier de skin est invalide."},
      {folder / "missing.png", "Le fichier de skin selectionne est introuvable."},
      {folder / "sub", "Le fichier de skin selectionne est introuvable."},
      {file(".png", png_of(64, 64)), "Seuls les fichiers .png peuvent etre utilises comme skin Minecraft."},
      {file("b.png.txt", png_of(64, 64)), "Seuls les fichiers .png peuvent etre utilises comme skin Minecraft."},
      {file("c.pngx", png_of(64, 64)), "Seuls les fichiers .png peuvent etre utilises comme skin Minecraft."},
      {file("tab\t.png", png_of(64, 64)), "Le nom du fichier de skin est invalide."},
      {file("  .png", png_of(64, 64)), "ok"},
      {file("UPPER.PNG", png_of(64, 32)), "ok"},
      {file("empty.png", ""), "Le fichier de skin selectionne est vide."},
      {file("limit.png", png_of(64, 64, 524288)), "ok"},
      {file("over.png", png_of(64, 64, 524289)),
       "Le fichier de skin est trop volumineux. Choisissez un PNG Minecraft Java valide."},
      {file("short.png", png_of(64, 64).substr(0, 20)), "Le PNG de skin est incomplet ou corrompu."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_or_ok(validate_skin_source_file(c.path)), c.expected) << c.path;

  const auto read = validate_skin_source_file(folder / "UPPER.PNG");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->file_name, "UPPER.PNG");
  EXPECT_EQ(read->bytes, png_of(64, 32));
}

TEST(SkinIds, RefuseBlanksSeparatorsParentsAndControls) {
  for (const std::string id : {"skin-1-2-3", "alpha", "ciel.bleu", "été"}) EXPECT_TRUE(validate_local_skin_id(id)) << id;
  // The last id ends in U+0085, a control character that takes two bytes in UTF-8, so looking for
  // bytes below 0x20 would not find it.
  for (const std::string id : {"", " \t", "a/b", "a\\b", "a..b", "..", "a\x01", "a\xc2\x85"}) {
    EXPECT_EQ(error_or_ok(validate_local_skin_id(id)), "L'identifiant local du skin est invalide.") << id;
  }
}

TEST(SkinNames, TrimDropControlsAndCutAt64Characters) {
  const std::string seventy(70, 'x');
  // The order of steps shows in the results. Controls go before the cut: 63 letters, a control and
  // "éé" keep one "é" as the 64th character, counted as characters and not bytes. Trimming also
  // comes before the cut, so 63 letters and " z" end in a space. A blank name and one made only of
  // controls get different messages. The literal "a\x01" "b" is split because the b would
  // otherwise be read as part of the hex escape.
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"  Mon skin  ", "Mon skin"},
      {seventy, std::string(64, 'x')},
      {"a\x01" "b", "ab"},
      {std::string(63, 'e') + "\x02" + "éé", std::string(63, 'e') + "é"},
      {std::string(63, 'y') + " z", std::string(63, 'y') + " "},  // the cut is not trimmed again
      {" \t ", "Le nom du skin ne peut pas etre vide."},
      {"\x01\x02", "Le nom du skin est invalide."},
  };
  for (const auto& c : cases) {
    const auto result = validate_skin_name(c.name);
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.name;
  }
}

// Only the extension is taken off. A blank stem, a path without a file name and a stem that is not
// valid UTF-8 all get the fallback name.
TEST(SkinNames, DefaultFromTheFileStem) {
  EXPECT_EQ(default_skin_name("/x/steve.png"), "steve");
  EXPECT_EQ(default_skin_name("ciel.bleu"), "ciel");
  EXPECT_EQ(default_skin_name("/x/ .png"), "Skin Minecraft");
  EXPECT_EQ(default_skin_name("/"), "Skin Minecraft");
  EXPECT_EQ(default_skin_name("/x/\xff\xfe.png"), "Skin Minecraft");
}

// Paths are matched by component, so a trailing or doubled slash makes no difference, but letter
// case does: "Skins" is another folder. The folder itself and anything in a subfolder are outside.
TEST(SkinsFolderScope, OnlyNamedEntriesDirectlyInside) {
  const fs::path skins = "/data/Launcher Quorvane/skins";
  EXPECT_TRUE(is_inside_skins_dir(skins, skins / "a.png"));
  EXPECT_TRUE(is_inside_skins_dir("/data/Launcher Quorvane/skins/", "/data//Launcher Quorvane/skins/a.png"));
  for (const fs::path& path : {skins / ".", skins / "..", skins / "sub" / "a.png", fs::path("/data/a.png"),
                              fs::path("/data/Launcher Quorvane/Skins/a.png"), skins / " ", skins / "a\x01.png",
                              skins / "\xff.png", skins}) {
    EXPECT_FALSE(is_inside_skins_dir(skins, path)) << path;
  }
}

}  // namespace
}  // namespace quorvane::skins
