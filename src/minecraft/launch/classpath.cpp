/*
 * Turns a version's library list into the ordered classpath and the native archives that a launch
 * needs. resolve_launch_classpath drops the libraries their rules exclude, then runs add_artifact
 * and add_native_archive on each one left, both filling the same result; the first failure ends
 * the whole resolution, so no partial result comes back. Both turn a library into a relative path
 * before joining it to the libraries folder and require a regular file there. The version jar is
 * added separately by add_version_jar, with the same key comparison, and join_classpath makes the
 * final text.
 */
#include "minecraft/launch/classpath.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "diagnostics/diagnostic_line.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "minecraft/vanilla/vanilla_locations.hpp"
#include "minecraft/vanilla/version_rules.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/path_text.hpp"

namespace quorvane::launch {

namespace fs = std::filesystem;
using documents::VersionLibrary;
using minecraft::launch_configuration_missing_error;
using minecraft::launch_library_missing_error;

namespace {

using RelativePath = std::optional<fs::path>;

MinecraftErrorPayload unsafe_library_path_error(std::string_view library, std::string_view path) {
  return launch_configuration_missing_error(
      "Le chemin d'une bibliotheque du JSON de version sort du dossier des bibliotheques.", std::nullopt,
      fmt::format("Bibliotheque '{}', chemin '{}'.", library, path));
}

// A `path` of the documents, kept only when it stays inside the libraries folder.
MinecraftResult<RelativePath> enclosed_document_path(const VersionLibrary& library, const std::string& text) {
  auto relative = minecraft::enclosed_relative_path(text);
  if (!relative) return std::unexpected(unsafe_library_path_error(library.name, text));
  return relative;
}

// Builds the path from the library's name and optional classifier. A refusal by maven_library_path
// becomes the same error as a document path that leaves the folder, quoting the path it computed.
MinecraftResult<RelativePath> maven_path(const VersionLibrary& library, std::optional<std::string_view> classifier) {
  TRY_ASSIGN(path, minecraft::maven_library_path(library.name, classifier),
             [&](auto&& error) { return unsafe_library_path_error(library.name, error.relative_path); });
  return path;
}

MinecraftResult<RelativePath> artifact_relative_path(const VersionLibrary& library) {
  if (!library.downloads) return maven_path(library, std::nullopt);
  const auto& artifact = library.downloads->artifact;
  // A library with `downloads` but no artifact path has nothing for the classpath, and the Maven
  // path is not tried. The empty result makes add_artifact succeed without adding an entry, so a
  // library that lists only native classifiers passes.
  if (!artifact || !artifact->path) return RelativePath();
  return enclosed_document_path(library, *artifact->path);
}

MinecraftResult<void> add_artifact(LaunchClasspath& out, std::vector<std::string>& keys, const fs::path& libraries_dir,
                                   const VersionLibrary& library, const platform::HostPlatform& host) {
  TRY_ASSIGN(relative, artifact_relative_path(library));
  if (!relative) return {};
  fs::path full = libraries_dir / *relative;
  // A missing file fails the launch preparation here, with the library named, rather than later
  // inside Java.
  if (!storage::names_regular_file(full)) {
    return std::unexpected(launch_library_missing_error(
        full, fmt::format("La bibliotheque '{}' est referencee dans le JSON de version mais absente localement.",
                          library.name)));
  }
  // The first occurrence keeps its place: A, B, A gives A, B. `keys` holds one key for each entry
  // already in classpath_entries, so both must grow together.
  std::string key = classpath_entry_key(full, host);
  if (std::ranges::find(keys, key) != keys.end()) return {};
  keys.push_back(std::move(key));
  out.classpath_entries.push_back(std::move(full));
  return {};
}

MinecraftResult<void> add_native_archive(LaunchClasspath& out, const fs::path& libraries_dir,
                                         const VersionLibrary& library, const platform::HostPlatform& host) {
  auto template_it = library.natives.find(std::string(host.natives_key));
  // No template for this host is a normal case: the library simply has no native archive here.
  if (template_it == library.natives.end()) return {};
  const std::string& template_text = template_it->second;
  // The `arch` placeholder is always filled with 64, whatever the host. A template that can't be
  // resolved is an error, not a skipped archive.
  TRY_ASSIGN(classifier, substitute_placeholders(template_text, {{"arch", "64"}}), [&](auto&& error) {
    return minecraft::placeholder_resolution_error(
        error, template_text, fmt::format("Impossible de resoudre le classifier natif {}.", host.system_word));
  });

  // The path listed for the classifier comes first. Without `downloads`, without an entry for the
  // classifier or without a path in it, the Maven path built from the name and classifier is used
  // instead. A listed path that leaves the libraries folder fails at once and does not fall back.
  RelativePath relative;
  if (library.downloads) {
    auto entry = library.downloads->classifiers.find(classifier);
    if (entry != library.downloads->classifiers.end() && entry->second.path) {
      TRY_ASSIGN(listed, enclosed_document_path(library, *entry->second.path));
      relative = std::move(listed);
    }
  }
  if (!relative) {
    TRY_ASSIGN(maven, maven_path(library, classifier));
    relative = std::move(maven);
  }
  if (!relative) {
    return std::unexpected(launch_configuration_missing_error(
        fmt::format("Impossible de resoudre une archive native {} pour une bibliotheque.", host.system_word),
        std::nullopt, fmt::format("Bibliotheque '{}', classifier '{}'.", library.name, classifier)));
  }
  fs::path full = libraries_dir / *relative;
  if (!storage::names_regular_file(full)) {
    return std::unexpected(launch_library_missing_error(
        full, fmt::format("L'archive native {} pour '{}' est absente localement.", host.system_word, library.name)));
  }
  NativeArchive archive{std::move(full), {"META-INF/"}};
  if (library.extract) {
    archive.exclusions.insert(archive.exclusions.end(), library.extract->exclude.begin(),
                              library.extract->exclude.end());
  }
  out.native_archives.push_back(std::move(archive));
  return {};
}

}  // namespace

// The key serves only for comparison; the lists keep each path in its original spelling, which is
// what Java receives.
std::string classpath_entry_key(const fs::path& path, const platform::HostPlatform& host) {
  std::string key = storage::display_path(path);
  if (host.paths_ignore_case) documents::lower_ascii_letters(key);
  return key;
}

MinecraftResult<LaunchClasspath> resolve_launch_classpath(const fs::path& libraries_dir,
                                                          std::span<const VersionLibrary> libraries,
                                                          const FeatureFlags& flags,
                                                          const platform::HostPlatform& host) {
  LaunchClasspath out;
  std::vector<std::string> keys;
  for (const VersionLibrary& library : libraries) {
    // Checked before any file is looked at, so a library meant for another system may be absent
    // from the disk.
    if (!minecraft::rules_allow(library.rules, flags, host)) continue;
    TRY(add_artifact(out, keys, libraries_dir, library, host));
    TRY(add_native_archive(out, libraries_dir, library, host));
  }
  return out;
}

// Keys are computed again from the entries on each call, since the vector carries none with it. A
// path already present keeps its position.
void push_unique_path(std::vector<fs::path>& entries, fs::path path, const platform::HostPlatform& host) {
  const std::string key = classpath_entry_key(path, host);
  for (const fs::path& entry : entries) {
    if (classpath_entry_key(entry, host) == key) return;
  }
  entries.push_back(std::move(path));
}

bool uses_bootstrap_launcher(std::string_view main_class) {
  // A substring search: the class name counts wherever it stands in main_class.
  return main_class.find("cpw.mods.bootstraplauncher.BootstrapLauncher") != std::string_view::npos;
}

void add_version_jar(std::vector<fs::path>& entries, std::string_view main_class, const fs::path& version_jar,
                     const platform::HostPlatform& host) {
  if (uses_bootstrap_launcher(main_class)) {
    diagnostics::write_diagnostic_line(
        "[launch] BootstrapLauncher detected \u2014 skipping version jar on classpath: " +
        storage::display_path(version_jar));
    return;
  }
  push_unique_path(entries, version_jar, host);
}

std::string join_classpath(std::span<const fs::path> entries, const platform::HostPlatform& host) {
  std::string text;
  for (const fs::path& entry : entries) {
    // The address test recognises the first entry even when the text so far is empty. With ":" as
    // separator, an empty first entry followed by "b" gives ":b"; testing the text alone would
    // lose the separator.
    if (!text.empty() || &entry != entries.data()) text.append(host.classpath_separator);
    text.append(storage::display_path(entry));
  }
  return text;
}

}  // namespace quorvane::launch
