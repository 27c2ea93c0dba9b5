/*
 * Reads a version JSON with its ancestors and folds them into one launch profile. The first step
 * recurses through the parents and yields a chain ordered root to child; the second relies on that
 * order. Single values are searched from the child upwards, while libraries and arguments are
 * gathered from the root downwards. Names that will become path parts are checked on the way, so
 * the launch code can build paths from the profile.
 */
#include "minecraft/launch/version_profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "minecraft/vanilla/vanilla_locations.hpp"
#include "result/try.hpp"
#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using documents::VersionManifest;
using minecraft::launch_configuration_missing_error;

namespace {

MinecraftErrorPayload inheritance_loop_error(std::string_view version_id) {
  return launch_configuration_missing_error(
      "Une boucle d'heritage a ete detectee dans les JSON de version.", std::nullopt,
      fmt::format("La version '{}' reference deja un parent en cours de resolution.", version_id));
}

// A name taken from a version JSON that would not stay one folder name.
MinecraftErrorPayload unsafe_version_name_error(const fs::path& json_path, std::string_view field,
                                                std::string_view value) {
  return launch_configuration_missing_error(
      fmt::format("Le JSON de version '{}' contient un nom de version invalide.", storage::display_path(json_path)),
      json_path,
      fmt::format("Le champ {} doit etre un nom simple, sans separateur ni '..': '{}'.", field, value));
}

// The path is that of the JSON blamed in the error, so callers pass the file to be corrected along
// with the value.
MinecraftResult<void> require_plain_name(const fs::path& json_path, std::string_view field, std::string_view value) {
  if (minecraft::is_plain_file_name(value)) return {};
  return std::unexpected(unsafe_version_name_error(json_path, field, value));
}

// The value that remains when the chain is walked root first and each later
// version's value replaces an earlier one.
template <class Pick>
auto child_most(const VersionChain& chain, Pick pick) -> decltype(pick(chain.front().manifest)) {
  // Walking from the child and stopping at the first hit gives the same result. For a chain of
  // root R and child C, C's value is taken when present, else R's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Tests whether a value is present and not what it holds: an empty string in the child still
    // hides the parent's value.
    if (auto value = pick(it->manifest)) return value;
  }
  return std::nullopt;
}

// Within one version assetIndex.id comes before assets. child_most asks version by version, so a
// child's assets still wins over a parent's assetIndex.
std::optional<std::string> asset_index_of(const VersionManifest& version) {
  if (version.assetIndex) return version.assetIndex->id;
  return version.assets;
}

// Root first; a library whose name is already collected takes that entry's
// place, so a Forge coordinate that vanilla also names overrides it in place.
std::vector<documents::VersionLibrary> merged_libraries(const VersionChain& chain) {
  std::vector<documents::VersionLibrary> merged;
  for (const VersionChainEntry& entry : chain) {
    for (const documents::VersionLibrary& library : entry.manifest.libraries) {
      // Compares whole names, so two versions of one library stay separate entries when the
      // version is part of the name. Root [a, b] and child [b, c] merge to [a, b, c], with b taken
      // from the child; the position matters because the list order is kept. A name repeated
      // inside one JSON is merged the same way.
      auto same = std::ranges::find(merged, library.name, &documents::VersionLibrary::name);
      if (same != merged.end()) {
        *same = library;
      } else {
        merged.push_back(library);
      }
    }
  }
  return merged;
}

// "a  b" gives the two words.
void append_split_words(std::vector<documents::ManifestArgument>& out, std::string_view text) {
  for (std::string_view word : documents::split_unicode_white_space(text)) out.push_back({std::string(word)});
}

}  // namespace

MinecraftResult<VersionChain> resolve_version_inheritance(const documents::DirectoryLayout& layout,
                                                          std::string_view version_id,
                                                          std::set<std::string>& in_progress) {
  // insert reports false when the id is already there. If A inherits from B and B from A, the set
  // holds A and B when A comes round again, and the recursion ends here instead of running
  // forever.
  if (!in_progress.insert(std::string(version_id)).second) {
    return std::unexpected(inheritance_loop_error(version_id));
  }
  TRY_ASSIGN(loaded, minecraft::load_local_version_json(layout, version_id));
  auto [manifest, path] = std::move(loaded);
  VersionChain chain;
  if (manifest.inheritsFrom) {
    // The parent's id is about to become a folder and file name, so it is checked before the
    // recursive call loads anything.
    TRY(require_plain_name(path, "inheritsFrom", *manifest.inheritsFrom));
    TRY_ASSIGN(parents, resolve_version_inheritance(layout, *manifest.inheritsFrom, in_progress));
    chain = std::move(parents);
  }
  // Added after the parents, which is what puts the root first: a child F of V gives [V, F].
  // Without a parent the chain is this one entry.
  chain.push_back({std::move(manifest), std::move(path)});
  // Reached on success alone. After an error the ids stay in the set, so the caller should drop it
  // and not reuse it for another resolution.
  in_progress.erase(std::string(version_id));
  return chain;
}

MinecraftResult<ResolvedVersionProfile> resolve_launch_main_class(const VersionChain& chain) {
  // Needs a chain with at least one entry, as back() on an empty vector is undefined.
  // resolve_version_inheritance guarantees this by adding the requested version itself.
  const VersionChainEntry& child = chain.back();
  ResolvedVersionProfile profile;
  profile.version_id = child.manifest.id;
  profile.version_name = child.manifest.id;
  // The launched id names the natives folder, which every preparation empties.
  TRY(require_plain_name(child.path, "id", profile.version_id));

  auto main_class = child_most(chain, [](const VersionManifest& v) { return v.mainClass; });
  if (!main_class) {
    return std::unexpected(launch_configuration_missing_error(
        "La mainClass du lancement Forge est introuvable.", child.path,
        "Ni le JSON Forge ni ses parents ne definissent de mainClass exploitable."));
  }
  profile.main_class = std::move(*main_class);

  auto asset_index = child_most(chain, asset_index_of);
  if (!asset_index) {
    return std::unexpected(launch_configuration_missing_error(
        "Le nom de l'index d'assets est introuvable.", child.path,
        "Le JSON Forge et ses parents doivent fournir assetIndex.id ou assets."));
  }
  profile.asset_index_name = std::move(*asset_index);
  // The name becomes a JSON file name in the assets' indexes folder, so it must not contain
  // separators.
  TRY(require_plain_name(child.path, "assetIndex.id", profile.asset_index_name));

  // When no version gives a type, the profile keeps its default, "release".
  if (auto type = child_most(chain, [](const VersionManifest& v) { return v.type; })) profile.version_type = *type;

  // The jar: the child-most `jar`, else the root's own id.
  const VersionChainEntry* jar_owner = nullptr;
  // Keeps the entry and not just the value, so that a bad jar name is reported against the JSON
  // that wrote it.
  for (auto it = chain.rbegin(); it != chain.rend() && jar_owner == nullptr; ++it) {
    if (it->manifest.jar) jar_owner = &*it;
  }
  if (jar_owner != nullptr) {
    profile.jar_version_id = *jar_owner->manifest.jar;
    TRY(require_plain_name(jar_owner->path, "jar", profile.jar_version_id));
  } else {
    // With a chain [V, F] and no jar field in either, the jar is V's own: versions/V/V.jar.
    const VersionChainEntry& root = chain.front();
    profile.jar_version_id = root.manifest.id;
    TRY(require_plain_name(root.path, "id", profile.jar_version_id));
  }

  profile.libraries = merged_libraries(chain);
  // Arguments add up instead of replacing each other: the root's come first, then each child's. A
  // version that has arguments has its minecraftArguments ignored.
  for (const VersionChainEntry& entry : chain) {
    const VersionManifest& version = entry.manifest;
    if (version.arguments) {
      profile.jvm_arguments.insert(profile.jvm_arguments.end(), version.arguments->jvm.begin(),
                                   version.arguments->jvm.end());
      profile.game_arguments.insert(profile.game_arguments.end(), version.arguments->game.begin(),
                                    version.arguments->game.end());
    } else if (version.minecraftArguments) {
      // The older single string holds game arguments, so such a version adds nothing to the JVM
      // list.
      append_split_words(profile.game_arguments, *version.minecraftArguments);
    }
    profile.version_json_paths.push_back(entry.path);
  }
  return profile;
}

}  // namespace quorvane::launch
