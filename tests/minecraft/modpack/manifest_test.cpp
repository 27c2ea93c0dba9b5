// The server's manifest: every refusal answers exactly and touches nothing;
// kept files get their relative path, key, target and URL.

#include "minecraft/modpack/manifest.hpp"

#include <gtest/gtest.h>

#include "minecraft/modpack/state_command.hpp"
#include "modpack_test_support.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using Code = MinecraftErrorCode;

// Both versions equal those manifest_document() writes, so a document goes through resolve()
// unless the test itself changes it.
storage::InstanceConfig main_instance() {
  storage::InstanceConfig instance;
  instance.loader = "forge";
  instance.minecraftVersion = "1.20.1";
  instance.forgeVersion = "47.4.10";
  return instance;
}

// The default digest is well formed but belongs to no content. That is enough here, because
// resolution checks the form of a digest and reads no file.
documents::RemoteModpackFile entry(std::string path, std::string sha256 = std::string(64, 'a'),
                                   std::uint64_t size = 3) {
  return {std::move(path), std::move(sha256), size};
}

// The entries are put in after manifest_document() has run, because that function computes digests
// from content and could not produce a malformed one.
documents::RemoteModpackManifest document_with(std::vector<documents::RemoteModpackFile> files,
                                               std::string base_url = "https://cdn.example/packs/latest/") {
  documents::RemoteModpackManifest document = manifest_document({}, std::move(base_url));
  document.files = std::move(files);
  return document;
}

// Calls the resolution directly, with no server and no data folder; "/game/mods" serves only as
// the prefix of the target paths.
MinecraftResult<ResolvedModpackManifest> resolve(documents::RemoteModpackManifest document,
                                                 const platform::HostPlatform& host = platform::kLinuxPlatform) {
  return resolve_modpack_manifest(std::move(document), "https://content.example/quorvane/manifests/stable.json",
                                  "/game/mods", main_instance(), host);
}

// One row of the refusal table. Either `answer` is set and replaces the whole HTTP response, or
// `change` is called on a valid document; a row without an answer must therefore have a change,
// which is called without a null check.
struct Refusal {
  const char* name;
  std::function<void(documents::RemoteModpackManifest&)> change;  // of a valid document
  std::optional<FakeResponse> answer;                              // in place of the document
  Code code;
  // Left empty for download and parse failures, whose message holds the URL of a server that
  // exists only once the test runs.
  std::string message;
  // Compared as an optional: nullopt demands that the error carries no details at all.
  std::optional<std::string> details;
};

TEST(ModpackManifest, EveryRefusalIsExactAndTouchesNeitherTheServerFilesNorMods) {
  const std::string bom = "\xEF\xBB\xBF";
  auto invalid_path = [](const char* path) { return fmt::format("path='{}'.", path); };
  const std::string bad_path = "Le manifest du modpack contient un chemin de mod invalide.";
  // Adds the bad entry behind a valid one, so a single bad path must refuse the whole manifest.
  // The path is captured by value because the function is called long after the argument is gone.
  auto with_path = [](std::string path) {
    return [path](documents::RemoteModpackManifest& d) { d.files.push_back(entry(path)); };
  };
  // The expected columns can be counted. A missing key is known only when its object closes: the
  // document without `channel` is 141 characters long, and column 141 is its last brace. The entry
  // without `size` closes at column 188, before the "]}" that ends the document. When editing such
  // a text, count its column again. A 204 is refused as well, although it is a success status,
  // since it brings no manifest.
  const std::vector<Refusal> cases = {
      {"503", nullptr, FakeResponse::with_status(503, "busy"), Code::modpackManifestDownloadFailed, "",
       "Le CDN a retourne le statut HTTP 503 Service Unavailable."},
      {"204", nullptr, FakeResponse::with_status(204), Code::modpackManifestDownloadFailed, "",
       "Le CDN a retourne le statut HTTP 204 No Content."},
      {"byte order mark", nullptr, FakeResponse::json(bom + "{}"), Code::modpackManifestParseFailed, "",
       "expected value at line 1 column 1"},
      {"missing key", nullptr,
       FakeResponse::json(R"({"manifestVersion":1,"packName":"P","packVersion":"1","minecraftVersion":"1.20.1",)"
                          R"("forgeVersion":"47.4.10","baseUrl":"https://x/","files":[]})"),
       Code::modpackManifestParseFailed, "", "missing field `channel` at line 1 column 141"},
      {"file without size", nullptr,
       FakeResponse::json(R"({"manifestVersion":1,"packName":"P","packVersion":"1","channel":"c",)"
                          R"("minecraftVersion":"1.20.1","forgeVersion":"47.4.10","baseUrl":"https://x/",)"
                          R"("files":[{"path":"mods/a.jar","sha256":"aa"}]})"),
       Code::modpackManifestParseFailed, "", "missing field `size` at line 1 column 188"},
      {"blank pack name", [](auto& d) { d.packName = " \t"; }, std::nullopt, Code::modpackManifestInvalid,
       "Le manifest du modpack ne contient pas de packName exploitable.", std::nullopt},
      {"blank base URL", [](auto& d) { d.baseUrl = ""; }, std::nullopt, Code::modpackManifestInvalid,
       "Le manifest du modpack ne contient pas de baseUrl exploitable.", std::nullopt},
      {"Forge version", [](auto& d) { d.forgeVersion = "47.4.0"; }, std::nullopt, Code::modpackManifestInvalid,
       "Le manifest du modpack n'est pas compatible avec l'instance principale configuree.",
       "Manifest: minecraftVersion='1.20.1', forgeVersion='47.4.0'. Instance: minecraftVersion='1.20.1', "
       "forgeVersion='47.4.10'."},
      {"parent component", with_path("mods/../a.jar"), std::nullopt, Code::modpackManifestInvalid, bad_path,
       invalid_path("mods/../a.jar")},
      {"drive prefix", with_path("mods/d:a.jar"), std::nullopt, Code::modpackManifestInvalid, bad_path,
       invalid_path("mods/d:a.jar")},
      {"leading separator", with_path("mods//a.jar"), std::nullopt, Code::modpackManifestInvalid, bad_path,
       invalid_path("mods//a.jar")},
      {"leading dot", with_path("mods/./a.jar"), std::nullopt, Code::modpackManifestInvalid, bad_path,
       invalid_path("mods/./a.jar")},
      {"control character", with_path("mods/a\x07.jar"), std::nullopt, Code::modpackManifestInvalid, bad_path,
       invalid_path("mods/a\x07.jar")},
      {"C1 control character", with_path("mods/x/a\xC2\x85.jar"), std::nullopt, Code::modpackManifestInvalid,
       bad_path, invalid_path("mods/x/a\xC2\x85.jar")},
      {"empty path", with_path("mods/  "), std::nullopt, Code::modpackManifestInvalid,
       "Le manifest du modpack contient un chemin de mod vide.", "path='mods/  '."},
      {"duplicates by case",
       [](auto& d) {
         // The two names differ only in case and the services run under the Linux profile, where
         // they would be two files; the manifest is refused all the same. The details name the
         // second entry, the one that collides.
         d.files.push_back(entry("mods/A.jar"));
         d.files.push_back(entry("mods/a.jar"));
       },
       std::nullopt, Code::modpackManifestInvalid, "Le manifest du modpack contient des chemins de mods dupliques.",
       "Chemin duplique: 'mods/a.jar'."},
      {"digest of 63 digits", [](auto& d) { d.files.push_back(entry("mods/a.jar", std::string(63, 'a'))); },
       std::nullopt, Code::modpackManifestInvalid, "Le manifest du modpack contient un hash SHA-256 invalide.",
       fmt::format("path='mods/a.jar', sha256='{}'.", std::string(63, 'a'))},
      {"relative base URL", [](auto& d) { d.baseUrl = "packs/latest/"; }, std::nullopt,
       Code::modpackManifestInvalid, "Le baseUrl du manifest du modpack est invalide.", "Bad scheme"},
      {"file base URL", [](auto& d) { d.baseUrl = "file:///srv/packs/"; }, std::nullopt,
       Code::modpackManifestInvalid, "Le baseUrl du manifest du modpack est invalide.",
       "Schema d'URL non pris en charge: 'file' (http ou https attendu)."},
  };
  // Each row gets a world of its own, so the request counts and the listing of `mods` below belong
  // to that row alone.
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    ModpackWorld world;
    // An extra that a synchronisation would delete; finding it still there shows that the refusal
    // came before any change to `mods`.
    world.put_mod("keep.jar", "mine");
    const std::vector<PackFile> files = {{"mods/good.jar", "good"}};
    world.publish(files);
    if (refusal.answer) {
      // Scripted after publish(), which has already set a valid manifest on this route; this
      // answer has to take its place.
      world.server().script("GET", "/quorvane/manifests/stable.json", {*refusal.answer});
    } else {
      // Starts again from the valid document with the world's own base URL, so the row's change is
      // the only thing wrong with it.
      documents::RemoteModpackManifest document = manifest_document(files, world.base_url());
      refusal.change(document);
      world.publish_manifest(manifest_text(document));
    }
    const std::string url = world.server().url("/quorvane/manifests/stable.json");

    auto state = check_main_instance_modpack_state(world.services());
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().code, refusal.code);
    std::string message = refusal.message;
    // These two kinds of failure name the manifest's URL in the message and leave the cause to the
    // details.
    if (refusal.code == Code::modpackManifestDownloadFailed) {
      message = fmt::format("Impossible de recuperer le manifest distant du modpack depuis '{}'.", url);
    } else if (refusal.code == Code::modpackManifestParseFailed) {
      message = fmt::format("Le manifest distant du modpack est invalide ou illisible: '{}'.", url);
    }
    EXPECT_EQ(state.error().message, message);
    EXPECT_EQ(state.error().details, refusal.details);
    // The fault lies in a remote document, so no local path is reported, unlike a failed scan of
    // `mods`.
    EXPECT_FALSE(state.error().path.has_value());
    EXPECT_EQ(world.file_requests(), 0u);
    EXPECT_EQ(world.mods_listing(), std::vector<std::string>{"keep.jar"});
    const auto manifest_requests = world.server().requests_to("/quorvane/manifests/stable.json");
    // Exactly one request, also after a 503: a failed manifest download is not tried again. The
    // assertion also guards the index below.
    ASSERT_EQ(manifest_requests.size(), 1u);
    EXPECT_EQ(manifest_requests[0].header("User-Agent"), "QuorvaneLauncher/1.0");
  }
}

TEST(ModpackManifest, AnUnreachableContentServerIsADownloadFailure) {
  ModpackWorld world;
  // Port 1 on loopback normally has no listener, so the connection is refused at once. The world's
  // own server still runs but is no longer asked.
  world.services().settings.content_origin = "http://127.0.0.1:1";
  auto state = check_main_instance_modpack_state(world.services());
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().code, Code::modpackManifestDownloadFailed);
  // Only the prefix is fixed; what follows depends on the network error met.
  EXPECT_TRUE(state.error().details->starts_with("Erreur reseau: ")) << *state.error().details;
}

TEST(ModpackManifest, FileUrlsFollowTheBaseUrlWithOrWithoutItsFinalSlash) {
  struct Case {
    std::string base;
    std::string path;
    std::string url;
  };
  // The URL is resolved as a relative reference, so without a final slash the last segment of the
  // base is replaced: "packs/latest" with "mods/a.jar" gives "packs/mods/a.jar", while
  // "packs/latest/" keeps "latest". A backslash in the path becomes a slash before that. An escape
  // already in the path is not escaped again: "%c3" does not become "%25c3".
  const std::vector<Case> cases = {
      {"https://cdn.example/packs/latest/", "mods/a.jar", "https://cdn.example/packs/latest/mods/a.jar"},
      {"https://cdn.example/packs/latest", "mods/a.jar", "https://cdn.example/packs/mods/a.jar"},
      {"https://cdn.example/packs/latest/", "mods/sub\\a.jar", "https://cdn.example/packs/latest/mods/sub/a.jar"},
      {"http://127.0.0.1:8080/p/", "mods/a b.jar", "http://127.0.0.1:8080/p/mods/a%20b.jar"},
      // Blanks around the base, and tabs and newlines anywhere, are not part of it.
      {" \t https://cdn.example/pa\tcks/\n\x01", "mods/a.jar", "https://cdn.example/packs/mods/a.jar"},
      // Escapes the resolution makes are upper case; those received stay as they are.
      {"https://cdn.example/p/", "mods/\xC3\xA9{x}`.jar", "https://cdn.example/p/mods/%C3%A9%7Bx%7D%60.jar"},
      {"https://cdn.example/p/", "mods/%c3%a9.jar", "https://cdn.example/p/mods/%c3%a9.jar"},
  };
  for (const Case& c : cases) {
    auto resolved = resolve(document_with({entry(c.path)}, c.base));
    ASSERT_TRUE(resolved) << resolved.error().message;
    ASSERT_EQ(resolved->files.size(), 1u);
    EXPECT_EQ(resolved->files[0].url, c.url);
  }
}

TEST(ModpackManifest, KeepsOnlyModsEntriesWithTheirPathsKeysAndTargets) {
  // Upper-case hex digits are valid, and a digest of F's shows below whether the case was changed
  // on the way.
  const std::string upper(64, 'F');
  // An entry is kept only if its path starts with exactly "mods/": other case, a leading blank or
  // the bare folder name do not count. The skipped entries carry malformed digests on purpose,
  // since validating them before the prefix test would refuse the whole manifest.
  auto resolved = resolve(document_with({
      entry("config/quorvane.toml", "not a digest"),  // outside mods: never validated
      entry("Mods/a.jar", "bad"),
      entry(" mods/a.jar", "bad"),
      entry("mods", "bad"),
      entry("mods/sub\\Deep.jar", upper, 7),
      entry("mods/x//y.jar"),
      entry("mods/x/./z.jar/"),
  }));
  ASSERT_TRUE(resolved) << resolved.error().message << " " << resolved.error().details.value_or("");
  // Three of the seven entries remain, in the order of the document.
  ASSERT_EQ(resolved->files.size(), 3u);
  EXPECT_EQ(resolved->files[0].relativePath, "mods/sub/Deep.jar");
  EXPECT_EQ(resolved->files[0].targetPath, fs::path("/game/mods/sub/Deep.jar"));
  EXPECT_EQ(resolved->files[0].sha256, upper);  // kept as received
  EXPECT_EQ(resolved->files[0].size, 7u);
  // Empty and "." components further inside a path are dropped, as is a trailing separator,
  // whereas the same things right after "mods/" are refused in the table above.
  EXPECT_EQ(resolved->files[1].relativePath, "mods/x/y.jar");
  EXPECT_EQ(resolved->files[2].relativePath, "mods/x/z.jar");
  EXPECT_EQ(resolved->officialKeys, (OfficialKeySet{"mods/sub/Deep.jar", "mods/x/y.jar", "mods/x/z.jar"}));

  // Only the key is folded to lower case for Windows.
  auto windows = resolve(document_with({entry("mods/sub/Deep.jar")}), platform::kWindowsPlatform);
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->officialKeys, OfficialKeySet{"mods/sub/deep.jar"});

  // A manifest with no entry below "mods/" is a valid empty pack and not an error.
  auto empty = resolve(document_with({entry("config/a.toml"), entry("resourcepacks/x.zip")}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->files.empty());
  EXPECT_TRUE(empty->officialKeys.empty());
}

TEST(ModpackManifest, TheDigestIsCheckedBeforeThePathAndVersionsAreComparedTrimmed) {
  // Both the path and the digest are bad, so the message shows which check runs first. Swapping
  // the two checks would change the error reported.
  auto both_bad = resolve(document_with({entry("mods/../a.jar", "xyz")}));
  ASSERT_FALSE(both_bad);
  EXPECT_EQ(both_bad.error().message, "Le manifest du modpack contient un hash SHA-256 invalide.");

  auto padded = document_with({});
  padded.minecraftVersion = "1.20.1 ";
  EXPECT_TRUE(resolve(padded));
  auto longer = document_with({});
  // "1.20.10" begins with "1.20.1", so a comparison by prefix would wrongly accept it.
  longer.minecraftVersion = "1.20.10";
  EXPECT_FALSE(resolve(longer));
  // The blank brings the length to 64, so a length check alone would pass. Digests, unlike
  // versions, are not trimmed.
  auto blank_digest_padding = resolve(document_with({entry("mods/a.jar", " " + std::string(63, 'a'))}));
  EXPECT_FALSE(blank_digest_padding);
}

TEST(ModpackManifest, ModPathsSplitByBothSeparators) {
  struct Case {
    const char* path;
    std::optional<std::vector<std::string>> components;
  };
  // The component right after "mods/" is held to stricter rules than later ones: a separator or a
  // drive prefix there is refused, while "d:a.jar" below x passes as a plain name. ".." and
  // control characters, 0x7F included, are refused deeper down too.
  const std::vector<Case> cases = {
      {"mods/a.jar", std::vector<std::string>{"a.jar"}},
      {"mods/x\\y/z.jar", std::vector<std::string>{"x", "y", "z.jar"}},
      {"mods/x/./a.jar", std::vector<std::string>{"x", "a.jar"}},
      {"mods/x/../a.jar", std::nullopt},
      {"mods/\\a.jar", std::nullopt},
      {"mods/C:/a.jar", std::nullopt},
      {"mods/x/d:a.jar", std::vector<std::string>{"x", "d:a.jar"}},
      {"mods/x/\x1f.jar", std::nullopt},
      {"mods/x/\x7f.jar", std::nullopt},
  };
  for (const Case& c : cases) {
    auto components = validate_mod_path(c.path);
    // Compares first whether there is a result at all; the components are compared only when both
    // sides have them, so a mismatch is reported without reading an empty optional.
    EXPECT_EQ(components.has_value(), c.components.has_value()) << c.path;
    if (components && c.components) {
      EXPECT_EQ(*components, *c.components) << c.path;
    }
  }
}

}  // namespace
}  // namespace quorvane::minecraft
