/*
 * Turns version documents and asset indexes into the lists of files a vanilla install needs, each
 * with its URL, local path and, where the document gives them, its SHA-1 and size. Loaders read a
 * document from disk under a size cap and parse it; the resolvers then walk the parsed record,
 * check each name before it becomes a path, and drop entries that would land on the same file.
 * Failures come back as error payloads, and the first one ends the resolution. Nothing here
 * downloads or writes: the jobs are only descriptions for later steps. The asset list points into
 * the index it was made from, so that index must outlive it.
 */
#include "minecraft/vanilla/vanilla_locations.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "minecraft/vanilla/validation_cache.hpp"
#include "minecraft/vanilla/vanilla_files.hpp"
#include "minecraft/vanilla/version_rules.hpp"
#include "net/http_client.hpp"
#include "platform/files.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

// A list of jobs that keeps the first job of each path key.
class JobList {
 public:
  // expected only sizes the first allocation. One library can add both an artifact and a native,
  // so the list may still grow past it.
  JobList(const platform::HostPlatform& host, std::size_t expected) : host_(host) {
    keys_.reserve(expected);
    jobs_.reserve(expected);
  }
  void add(VanillaFileJob job) {
    // The key is computed before the job is moved, and insert reports whether it was new. A later
    // job with the same key is dropped whole, even if its URL, SHA-1 or size differ, and the kept
    // jobs stay in the order they were added.
    if (keys_.insert(validation_cache_key(job.path, host_)).second) jobs_.push_back(std::move(job));
  }
  // Meant as the last call: the jobs move out, while the keys stay behind and would still block
  // the same paths.
  std::vector<VanillaFileJob> take() { return std::move(jobs_); }

 private:
  // Held by reference, so the host description must outlive the list.
  const platform::HostPlatform& host_;
  std::unordered_set<std::string> keys_;
  std::vector<VanillaFileJob> jobs_;
};

// Hashes compared, and hashed, as the keys of their paths compare.
struct HashKeyRule {
  // One object type serves as both the hasher and the equality of the set, and both must be built
  // with the same value here. If only one folded case, hashes that compare equal could fall in
  // different buckets and duplicates would slip through.
  bool fold_case = false;
  static char folded(char c) { return documents::ascii_lowered(c); }
  std::size_t operator()(std::string_view hash) const {
    if (!fold_case) return std::hash<std::string_view>{}(hash);
    // A byte-by-byte FNV-1a hash over the folded characters, so "AB" and "ab" give the same value,
    // as the folded comparison below requires.
    std::size_t h = 14695981039346656037ull;
    for (char c : hash) h = (h ^ static_cast<unsigned char>(folded(c))) * 1099511628211ull;
    return h;
  }
  bool operator()(std::string_view a, std::string_view b) const {
    if (!fold_case) return a == b;
    return std::ranges::equal(a, b, [](char x, char y) { return folded(x) == folded(y); });
  }
};

// ---- error wordings of this step --------------------------------------------------

MinecraftErrorPayload unsafe_library_path_error(std::string_view library, std::string_view path) {
  return vanilla_dependency_resolution_error(
      "Impossible de resoudre le chemin local d'une bibliotheque Minecraft.", std::nullopt,
      fmt::format("Bibliotheque '{}', chemin '{}': le chemin doit rester dans le dossier des bibliotheques.", library,
                  path));
}

// Reports the template as the document wrote it, not the partly resolved classifier, so the
// message can be matched with the JSON.
MinecraftErrorPayload native_classifier_error(const platform::HostPlatform& host, std::string_view library,
                                              std::string_view template_text) {
  return vanilla_dependency_resolution_error(
      fmt::format("Impossible de resoudre un classifier natif {}.", host.system_word), std::nullopt,
      fmt::format("Bibliotheque '{}', template '{}'.", library, template_text));
}

MinecraftErrorPayload native_path_error(const platform::HostPlatform& host, std::string_view library,
                                        std::string_view classifier) {
  return vanilla_dependency_resolution_error(
      fmt::format("Impossible de resoudre le chemin local d'une archive native {}.", host.system_word), std::nullopt,
      fmt::format("Bibliotheque '{}', classifier '{}'.", library, classifier));
}

MinecraftErrorPayload asset_path_error(std::string_view name, std::string_view hash) {
  return vanilla_dependency_resolution_error("Impossible de resoudre le chemin local d'un asset Minecraft.",
                                             std::nullopt, fmt::format("Asset '{}', hash '{}'.", name, hash));
}

// ---- libraries -----------------------------------------------------------------------

// The relative path of an entry's own `path`, checked; none without one.
std::expected<std::optional<fs::path>, MinecraftErrorPayload> entry_relative_path(
    const documents::VersionLibrary& library, const documents::LibraryDownload* entry) {
  // Three outcomes for the caller: an empty optional sends it to the Maven name, a path is used as
  // it is, and an unsafe path is an error. A refused path never falls back to the Maven name.
  if (entry == nullptr || !entry->path) return std::optional<fs::path>();
  auto path = enclosed_relative_path(*entry->path);
  if (!path) return std::unexpected(unsafe_library_path_error(library.name, *entry->path));
  return path;
}

// One library file to fetch: its URL, its place, and what the document says of it.
void add_library_job(JobList& jobs, VanillaFileKind kind, const fs::path& libraries_dir,
                     const documents::VersionLibrary& library, const documents::LibraryDownload* entry,
                     const fs::path& relative, const LibrarySource& source) {
  VanillaFileJob job;
  job.kind = kind;
  // generic_string joins the components with '/' on every host, so the URL does not pick up the
  // separators of a Windows path.
  job.url = library_download_url(library, entry, relative.generic_string(), source.default_base);
  job.path = libraries_dir / relative;
  // A library known only by its Maven name has no entry, and its job then carries neither SHA-1
  // nor size to check the file against.
  if (entry != nullptr) {
    job.sha1 = entry->sha1;
    job.size = entry->size;
  }
  jobs.add(std::move(job));
}

// The error of a library whose Maven name would make a path outside its folder.
auto unsafe_maven_name(const documents::VersionLibrary& library) {
  // The returned handler keeps a reference to the library, so it must be used while that library
  // is alive; the callers here use it at once, inside TRY_ASSIGN.
  return [&library](const UnsafeMavenName& name) {
    return unsafe_library_path_error(library.name, name.relative_path);
  };
}

MinecraftResult<void> add_artifact_job(JobList& jobs, const fs::path& libraries_dir,
                                       const documents::VersionLibrary& library, const LibrarySource& source) {
  const documents::LibraryDownload* entry =
      library.downloads && library.downloads->artifact ? &*library.downloads->artifact : nullptr;
  // The entry's own path wins over the one derived from the Maven name, even when the two differ.
  TRY_ASSIGN(relative, entry_relative_path(library, entry));
  if (!relative) {
    // Passing no classifier lets a fourth part of the name supply one, so a library named with a
    // classifier still resolves to its own file.
    TRY_ASSIGN(maven, maven_library_path(library.name, std::nullopt), unsafe_maven_name(library));
    relative = std::move(maven);
  }
  // A name of fewer than three parts and no path of its own: nothing to fetch.
  if (!relative) return {};
  add_library_job(jobs, VanillaFileKind::libraryArtifact, libraries_dir, library, entry, *relative, source);
  return {};
}

// Replaces each "${arch}" with "64", so "natives-windows-${arch}" becomes "natives-windows-64".
// Any other placeholder is copied unchanged, which lets add_native_job detect it by the "${" that
// remains.
std::string resolve_classifier_template(std::string_view template_text) {
  std::string out;
  constexpr std::string_view kArch = "${arch}";
  for (std::size_t i = 0; i < template_text.size();) {
    if (template_text.substr(i).starts_with(kArch)) {
      out += "64";
      i += kArch.size();
    } else {
      out.push_back(template_text[i++]);
    }
  }
  return out;
}

MinecraftResult<void> add_native_job(JobList& jobs, const fs::path& libraries_dir,
                                     const documents::VersionLibrary& library, const LibrarySource& source) {
  // A library without natives for this host's key is normal and adds nothing.
  auto native = library.natives.find(std::string(source.host.natives_key));
  if (native == library.natives.end()) return {};
  const std::string classifier = resolve_classifier_template(native->second);
  // Must come before the lookup and the path: a classifier with an unresolved placeholder would
  // otherwise end up in a file name and a URL.
  if (classifier.find("${") != std::string::npos) {
    return std::unexpected(native_classifier_error(source.host, library.name, native->second));
  }
  const documents::LibraryDownload* entry = nullptr;
  if (library.downloads) {
    // A classifier absent from the downloads is not an error: entry stays null, and the path and
    // URL are derived from the Maven name instead.
    auto it = library.downloads->classifiers.find(classifier);
    if (it != library.downloads->classifiers.end()) entry = &it->second;
  }
  TRY_ASSIGN(relative, entry_relative_path(library, entry));
  if (!relative) {
    TRY_ASSIGN(maven, maven_library_path(library.name, classifier), unsafe_maven_name(library));
    // Stricter than the artifact case: the document has named a native for this host, so a library
    // name too short to give a path is an error here rather than nothing to fetch.
    if (!maven) return std::unexpected(native_path_error(source.host, library.name, classifier));
    relative = std::move(maven);
  }
  add_library_job(jobs, VanillaFileKind::libraryNative, libraries_dir, library, entry, *relative, source);
  return {};
}

// Scales the processor count by factor and keeps it within low and high. An absent or zero count
// gives unknown as it is, without clamping.
std::size_t clamp_processors(std::optional<unsigned> processors, unsigned factor, std::size_t low, std::size_t high,
                             std::size_t unknown) {
  if (!processors || *processors == 0) return unknown;
  // Widened before the multiplication, so that on a 64-bit host a huge count cannot wrap round in
  // unsigned arithmetic.
  const std::size_t wanted = static_cast<std::size_t>(*processors) * factor;
  return std::clamp(wanted, low, high);
}

}  // namespace

// One limit for JSON documents: it caps the version and index kinds below and also bounds how much
// the local loaders read from disk.
std::uint64_t vanilla_document_size_cap() { return net::kDefaultMaxBodyBytes; }

std::uint64_t vanilla_file_size_cap(VanillaFileKind kind) {
  switch (kind) {
    case VanillaFileKind::versionJson:
    case VanillaFileKind::assetsIndex:
      return vanilla_document_size_cap();
    case VanillaFileKind::clientJar:
      return kClientJarMaxBytes;
    case VanillaFileKind::libraryArtifact:
    case VanillaFileKind::libraryNative:
      return kLibraryMaxBytes;
    case VanillaFileKind::assetObject:
      // Leaves the switch for the final return, which also gives a cap to a value outside the
      // listed kinds.
      break;
  }
  return kAssetObjectMaxBytes;
}

// Compares ids exactly, including letter case, and returns a copy of the first match, so the
// result does not depend on the manifest staying alive.
MinecraftResult<documents::OfficialVersionEntry> find_official_version(
    const documents::OfficialVersionManifest& manifest, std::string_view version_id) {
  for (const documents::OfficialVersionEntry& entry : manifest.versions) {
    if (entry.id == version_id) return entry;
  }
  return std::unexpected(
      version_resolution_error(version_id, "La version cible n'apparait pas dans le manifeste officiel Mojang."));
}

// Parses content that the caller already holds; path is used only to name the document in a parse
// error, and version_id only in the error for a blank id. The whole metadata record is returned,
// not just its id.
MinecraftResult<documents::OfficialVersionMetadata> official_version_id(std::string_view version_id,
                                                                        const fs::path& path,
                                                                        std::string_view content) {
  TRY_ASSIGN(metadata, json::read_json_record<documents::OfficialVersionMetadata>(content, true),
             [&](auto&& error) { return version_json_invalid_error(path, error); });
  // An id made only of white space counts as missing. The trimming is for this test alone: the
  // returned id keeps its original text.
  if (documents::trim_unicode_white_space(metadata.id).empty()) {
    return std::unexpected(
        version_resolution_error(version_id, "Le JSON officiel de version ne contient pas de champ id exploitable."));
  }
  return metadata;
}

// Separates three failures for the user: the file is missing, it cannot be read within the size
// cap, or its JSON is invalid.
MinecraftResult<documents::VersionManifest> load_local_version_json(const fs::path& path) {
  // Tested before reading so that an absent file, or a folder of that name, gives the "missing"
  // error rather than a general read error.
  if (!storage::names_regular_file(path)) {
    return std::unexpected(
        version_json_missing_error(path, "Le fichier JSON local de version est requis pour continuer."));
  }
  TRY_ASSIGN(bytes, platform::read_file_at_most(path, vanilla_document_size_cap()), [&](const std::error_code& error) {
    return vanilla_dependency_resolution_error(
        fmt::format("Impossible de lire le JSON de version local '{}'.", storage::display_path(path)), path,
        storage::io_error_text(error));
  });
  TRY_ASSIGN(manifest, json::read_json_record<documents::VersionManifest>(bytes, true),
             [&](auto&& error) { return version_json_invalid_error(path, error); });
  return manifest;
}

MinecraftResult<std::pair<documents::VersionManifest, fs::path>> load_local_version_json(
    const documents::DirectoryLayout& layout, std::string_view version_id) {
  // The id is checked as a plain name before it reaches the disk, so an id such as "../x" ends
  // here without any file being opened.
  auto path = version_json_path(layout, version_id);
  if (!path) {
    return std::unexpected(
        version_resolution_error(version_id, "L'identifiant de version n'est pas un nom de fichier valide."));
  }
  TRY_ASSIGN(manifest, load_local_version_json(*path));
  // The path is moved only now, after the load has finished with it. It is returned with the
  // manifest so that callers need not derive it again.
  return std::pair{std::move(manifest), std::move(*path)};
}

// Follows the same steps as the version JSON loader, but reports each failure as a dependency
// resolution error; the one for a missing file tells the user to install the vanilla base first.
MinecraftResult<documents::AssetsIndexManifest> load_local_asset_index(const fs::path& path) {
  if (!storage::names_regular_file(path)) {
    return std::unexpected(vanilla_dependency_resolution_error("L'index d'assets local requis est introuvable.", path,
                                                               "Installez d'abord la base vanilla locale Minecraft."));
  }
  TRY_ASSIGN(bytes, platform::read_file_at_most(path, vanilla_document_size_cap()), [&](const std::error_code& error) {
    return vanilla_dependency_resolution_error(
        fmt::format("Impossible de lire l'index d'assets local '{}'.", storage::display_path(path)), path,
        storage::io_error_text(error));
  });
  TRY_ASSIGN(index, json::read_json_record<documents::AssetsIndexManifest>(bytes, true), [&](auto&& error) {
    return vanilla_dependency_resolution_error("Le JSON local de l'index d'assets est invalide.", path,
                                               error.display());
  });
  return index;
}

std::string library_download_url(const documents::VersionLibrary& library, const documents::LibraryDownload* entry,
                                 std::string_view relative_path, std::string_view default_base) {
  // A full URL in the entry is returned untouched, and relative_path and both bases are then
  // ignored.
  if (entry != nullptr && entry->url) return *entry->url;
  // The library's own repository comes before the default. Trailing slashes are stripped so that
  // exactly one joins the parts: base "repo//" with "a\b.jar" gives "repo/a/b.jar".
  std::string_view base = library.url ? std::string_view(*library.url) : default_base;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string url(base);
  url += '/';
  for (char c : relative_path) url.push_back(c == '\\' ? '/' : c);
  return url;
}

// Maps "group:artifact:version[:classifier][@extension]" to a repository path: "a.b:c:1.0:d@zip"
// gives a/b/c/1.0/c-1.0-d.zip, and "a.b:c:1.0" gives a/b/c/1.0/c-1.0.jar. Fewer than three parts
// give an empty optional, which callers may accept, while a part that is not a plain name gives
// the UnsafeMavenName error.
std::expected<std::optional<fs::path>, UnsafeMavenName> maven_library_path(std::string_view coordinate,
                                                                           std::optional<std::string_view> classifier) {
  std::string_view extension = "jar";
  // The extension is cut off first, so a ':' after the '@' is not taken for another part.
  if (const std::size_t at = coordinate.find('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = coordinate.find(':', start);
    // For the last part colon is npos, and npos minus start is still at least the remaining
    // length, so substr runs to the end.
    parts.push_back(coordinate.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::optional<fs::path>();
  std::string group(parts[0]);
  // Dots become folders, so a group with an empty piece, such as "a..b", turns into "a//b" and is
  // refused by the component check below.
  std::ranges::replace(group, '.', '/');
  const std::string_view artifact = parts[1];
  const std::string_view version = parts[2];
  // The caller's classifier wins, so a native keeps the one chosen for the host even if the name
  // carries its own. Parts after the fourth are ignored.
  if (!classifier && parts.size() >= 4) classifier = parts[3];
  const std::string file_name =
      classifier ? fmt::format("{}-{}-{}.{}", artifact, version, *classifier, extension)
                 : fmt::format("{}-{}.{}", artifact, version, extension);
  // This joined text only serves the error message; the returned path is built from the checked
  // parts.
  const std::string relative = fmt::format("{}/{}/{}/{}", group, artifact, version, file_name);
  // Every part must stay one plain name: the group may only add folders, and
  // the artifact, version and file name may not hold separators at all.
  auto path = enclosed_relative_path(group);
  // Checking the file name also covers the classifier and the extension, which are not checked by
  // themselves.
  if (!path || !is_plain_file_name(artifact) || !is_plain_file_name(version) || !is_plain_file_name(file_name)) {
    return std::unexpected(UnsafeMavenName{relative});
  }
  return std::optional<fs::path>(*path / std::string(artifact) / std::string(version) / file_name);
}

// Walks the libraries in document order and gives each allowed one up to two jobs, the artifact
// before the native. Both go through one JobList, so a file named twice across the whole document
// is fetched once, with the first entry's details.
MinecraftResult<std::vector<VanillaFileJob>> resolve_vanilla_libraries(
    const fs::path& libraries_dir, std::span<const documents::VersionLibrary> libraries,
    const LibrarySource& source) {
  JobList jobs(source.host, libraries.size());
  // Default feature flags: the library rules are judged without turning on any launcher feature.
  const FeatureFlags no_features;
  for (const documents::VersionLibrary& library : libraries) {
    // Rules come first, so a library excluded on this host cannot fail the resolution through a
    // bad path or classifier.
    if (!rules_allow(library.rules, no_features, source.host)) continue;
    TRY(add_artifact_job(jobs, libraries_dir, library, source));
    TRY(add_native_job(jobs, libraries_dir, library, source));
  }
  return jobs.take();
}

MinecraftResult<std::vector<VanillaFileJob>> resolve_asset_objects(const documents::DirectoryLayout& layout,
                                                                   const documents::AssetsIndexManifest& index,
                                                                   std::string_view assets_base,
                                                                   const platform::HostPlatform& host) {
  // The checks and the removal of duplicates happen in the list; this only writes each remaining
  // object out as a full job, which copies its strings and no longer depends on the index.
  TRY_ASSIGN(list, list_asset_objects(layout, index, assets_base, host));
  std::vector<VanillaFileJob> jobs;
  jobs.reserve(list.objects.size());
  for (const documents::AssetObject* object : list.objects) jobs.push_back(asset_object_job(list, *object));
  return jobs;
}

// The result holds pointers to the objects inside index, so index must stay alive and unchanged
// while the list is used.
MinecraftResult<AssetObjectList> list_asset_objects(const documents::DirectoryLayout& layout,
                                                    const documents::AssetsIndexManifest& index,
                                                    std::string_view assets_base, const platform::HostPlatform& host) {
  AssetObjectList list{layout.assets / "objects", std::string(assets_base), {}};
  list.objects.reserve(index.objects.size());
  // Every object's path is the objects folder, then names made of its hash
  // alone: two paths share a key exactly when their hashes compare equal
  // under the key's rule (ASCII case folded on a host whose paths ignore it).
  const HashKeyRule rule{host.paths_ignore_case};
  // Holds views of the hashes in index rather than copies, and is sized up front for the case
  // where no hash repeats.
  std::unordered_set<std::string_view, HashKeyRule, HashKeyRule> seen(index.objects.size(), rule, rule);
  for (const auto& [name, object] : index.objects) {
    // Checked before anything else because asset_object_job later builds the path without
    // checking. One bad hash fails the whole list, naming the asset.
    if (!is_sha1_text(object.hash)) return std::unexpected(asset_path_error(name, object.hash));
    // Several asset names may share one content hash; only the first is listed, since they would
    // all be the same file.
    if (seen.insert(object.hash).second) list.objects.push_back(&object);
  }
  return list;
}

// Expects an object taken from the list, whose hash is already checked. A hash starting "ab12"
// gives the URL base/ab/ab12... and the matching path under the objects folder, both in the hash's
// own letter case. The base is joined as it stands, without trimming slashes.
VanillaFileJob asset_object_job(const AssetObjectList& list, const documents::AssetObject& object) {
  fs::path::string_type path = list.objects_dir.native();
  append_asset_object_name(path, object.hash);
  return VanillaFileJob{VanillaFileKind::assetObject,
                        fmt::format("{}/{}/{}", list.assets_base, std::string_view(object.hash).substr(0, 2),
                                    object.hash),
                        fs::path(std::move(path)), object.hash, object.size};
}

std::size_t vanilla_library_concurrency(std::optional<unsigned> processors) {
  // Two per processor, from 4 to 8: 1 processor gives 4, 3 give 6 and 16 give 8. An unknown count
  // takes the maximum.
  return clamp_processors(processors, 2, 4, 8, 8);
}

std::size_t vanilla_library_concurrency() { return vanilla_library_concurrency(platform::usable_processor_count()); }

std::size_t asset_object_concurrency(std::optional<unsigned> processors) {
  // Four per processor, from 8 to 24: 1 processor gives 8, 4 give 16 and 12 give 24. An unknown
  // count takes 24.
  return clamp_processors(processors, 4, 8, 24, 24);
}

std::size_t asset_object_concurrency() { return asset_object_concurrency(platform::usable_processor_count()); }

}  // namespace quorvane::minecraft
