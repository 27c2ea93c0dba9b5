/*
 * Feeds version manifests written as inline JSON to resolve_launch_main_class, which folds a chain
 * of versions into one launch profile, and checks which version wins for each value. Chains run
 * from the root parent to the child, so the last entry is the version being launched. The profile
 * tests write no files: their /v paths only have to come back in the profile or in an error.
 * resolve_version_inheritance is tested on real JSON files in a scratch folder instead, because it
 * follows inheritsFrom from one version to the next.
 */
#include "minecraft/launch/version_profile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/json/record.hpp"
#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch {
namespace {

namespace fs = std::filesystem;
using minecraft::MinecraftErrorCode;
using ::testing::ElementsAre;

// `json` must parse as a manifest, since its value is moved straight into the entry.
VersionChainEntry version(std::string_view json, const std::string& file) {
  auto manifest = json::read_json_record<documents::VersionManifest>(json);
  EXPECT_TRUE(manifest) << json;
  return {std::move(*manifest), fs::path("/v") / file};
}

// Joins name and URL so that one list comparison checks order, override and origin together; a
// library without a URL ends in "@-".
std::vector<std::string> library_texts(const ResolvedVersionProfile& profile) {
  std::vector<std::string> texts;
  for (const auto& library : profile.libraries) {
    texts.push_back(library.name + "@" + (library.url ? *library.url : std::string("-")));
  }
  return texts;
}

TEST(VersionProfile, ChildMostValuesAndMergedLists) {
  // Each level shows another rule. `type` stands only in the root and is inherited, mainClass and
  // jar stand in root and child and the child wins, and a:a:1 appears in both with different URLs.
  const VersionChain chain{
      version(R"({"id": "1.20.1", "mainClass": "net.minecraft.client.main.Main", "assetIndex": {"id": "5"},
                  "type": "release", "jar": "root-jar",
                  "arguments": {"game": ["--username", "${auth_player_name}"], "jvm": ["-cp", "${classpath}"]},
                  "libraries": [{"name": "a:a:1", "url": "vanilla"}, {"name": "b:b:1", "url": "vanilla"}]})",
              "1.20.1.json"),
      version(R"({"id": "mid", "inheritsFrom": "1.20.1", "minecraftArguments": "--tweakClass  x ",
                  "libraries": [{"name": "c:c:1"}]})",
              "mid.json"),
      version(R"({"id": "forge", "inheritsFrom": "mid", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
                  "assets": "legacy", "jar": "child-jar", "arguments": {"game": ["--launchTarget", "forgeclient"]},
                  "libraries": [{"name": "a:a:1", "url": "forge"}, {"name": "d:d:1"}]})",
              "forge.json"),
  };
  auto profile = resolve_launch_main_class(chain);
  ASSERT_TRUE(profile) << profile.error().message;
  EXPECT_EQ(profile->version_id, "forge");
  EXPECT_EQ(profile->version_name, "forge");
  EXPECT_EQ(profile->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(profile->asset_index_name, "legacy");  // the child's `assets` over the root's assetIndex.id
  EXPECT_EQ(profile->version_type, "release");
  EXPECT_EQ(profile->jar_version_id, "child-jar");
  // Forge's a:a:1 keeps vanilla's place with Forge's content.
  EXPECT_THAT(library_texts(*profile), ElementsAre("a:a:1@forge", "b:b:1@vanilla", "c:c:1@-", "d:d:1@-"));
  // Six is two words from the root, two from mid and two from forge. They are joined in chain
  // order, which puts mid's words at indexes 2 and 3.
  ASSERT_EQ(profile->game_arguments.size(), 6u);  // two words of minecraftArguments, blanks dropped
  EXPECT_EQ(std::get<std::string>(profile->game_arguments[2].form), "--tweakClass");
  EXPECT_EQ(std::get<std::string>(profile->game_arguments[3].form), "x");
  // Only the root has JVM arguments. Forge's `arguments` object has no jvm list, and that must not
  // erase the inherited one.
  EXPECT_EQ(profile->jvm_arguments.size(), 2u);
  EXPECT_THAT(profile->version_json_paths, ElementsAre("/v/1.20.1.json", "/v/mid.json", "/v/forge.json"));
}

TEST(VersionProfile, DefaultsAndFailures) {
  // Without `type` the profile falls back to "release", and without `jar` to the version's id,
  // here "root".
  auto plain = resolve_launch_main_class({version(R"({"id": "root", "mainClass": "M", "assets": "a"})", "root.json")});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->version_type, "release");
  EXPECT_EQ(plain->jar_version_id, "root");

  struct Case {
    std::string json;
    std::string message;
    std::string details;
  };
  // Each JSON breaks one rule and meets the others, so it reaches its own error. The last two hold
  // separators and '..' where a simple name is required. `assets` and assetIndex.id feed the same
  // asset index name, which is why a bad `assets` value is reported under assetIndex.id.
  const Case cases[] = {
      {R"({"id": "x", "assets": "a"})", "La mainClass du lancement Forge est introuvable.",
       "Ni le JSON Forge ni ses parents ne definissent de mainClass exploitable."},
      {R"({"id": "x", "mainClass": "M"})", "Le nom de l'index d'assets est introuvable.",
       "Le JSON Forge et ses parents doivent fournir assetIndex.id ou assets."},
      {R"({"id": "x", "mainClass": "M", "assets": "a", "jar": "../../x"})",
       "Le JSON de version '/v/x.json' contient un nom de version invalide.",
       "Le champ jar doit etre un nom simple, sans separateur ni '..': '../../x'."},
      {R"({"id": "x", "mainClass": "M", "assets": "../indexes"})",
       "Le JSON de version '/v/x.json' contient un nom de version invalide.",
       "Le champ assetIndex.id doit etre un nom simple, sans separateur ni '..': '../indexes'."},
  };
  for (const Case& c : cases) {
    auto profile = resolve_launch_main_class({version(c.json, "x.json")});
    ASSERT_FALSE(profile) << c.json;
    // The cases share one code and one path, so message and details are what tell them apart.
    EXPECT_EQ(profile.error().code, MinecraftErrorCode::launchConfigurationMissing);
    EXPECT_EQ(profile.error().message, c.message);
    EXPECT_EQ(profile.error().path, fs::path("/v/x.json"));
    EXPECT_EQ(profile.error().details, c.details);
  }
}

TEST(VersionInheritance, LoopsNameTheIdMetTwice) {
  quorvane::testing::TempFolder folder;
  const storage::LauncherPaths paths = storage::launcher_paths_under(folder.path());
  // Writes versions/<id>/<id>.json, the place where the resolver looks for a version; the orphan
  // case below expects the same layout for its missing parent.
  auto write = [&](const std::string& id, const std::string& parent) {
    fs::create_directories(paths.versions / id);
    quorvane::testing::write_bytes(paths.versions / id / (id + ".json"),
                                   "{\"id\":\"" + id + "\",\"inheritsFrom\":\"" + parent + "\"}");
  };
  // A and B inherit from each other, self inherits from itself, and orphan names a parent that has
  // no file.
  write("A", "B");
  write("B", "A");
  write("self", "self");
  write("orphan", "gone");
  // From A the walk goes to B and back to A, so A is the id met twice, not B. From self the first
  // step already closes the loop.
  for (const auto& [id, met_twice] : {std::pair{"A", "A"}, std::pair{"self", "self"}}) {
    // Each walk starts with an empty set, so ids from one walk cannot pass for a loop in the next.
    std::set<std::string> in_progress;
    auto chain = resolve_version_inheritance(paths, id, in_progress);
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.error().message, "Une boucle d'heritage a ete detectee dans les JSON de version.");
    EXPECT_EQ(chain.error().details,
              std::string("La version '") + met_twice + "' reference deja un parent en cours de resolution.");
  }
  std::set<std::string> in_progress;
  auto orphan = resolve_version_inheritance(paths, "orphan", in_progress);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().code, MinecraftErrorCode::versionManifestMissing);
  // The error points at the JSON that was not found, not at the orphan that asked for it.
  EXPECT_EQ(orphan.error().path, paths.versions / "gone/gone.json");
}

}  // namespace
}  // namespace quorvane::launch
