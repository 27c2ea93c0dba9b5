// The modpack synchronisation (sync_main_instance_modpack) against a content
// server on loopback that publishes one of two versions of the pack, with two
// personal mods to inject: each round starts from `mods` with official files
// gone, cut short or foreign, and sometimes from the other version of the pack.

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "documents/remote.hpp"
#include "fakes/fake_http_server.hpp"
#include "reliability/kill_operations.hpp"

namespace quorvane::reliability {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;

// The path is joined to the game folder on disk and to the version's base address on the server,
// so it must stay relative.
struct PackFile {
  std::string path;  // "mods/…"
  std::string content;
};

// A body of `size` bytes that differs with `seed`.
std::string filler(std::size_t size, unsigned seed) {
  // The standard fixes the sequence mt19937 gives for a seed, so equal arguments give equal bytes.
  // Served bodies, manifest digests and expected digests can therefore each be generated anew and
  // still agree.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Version "A" and version "B" of the pack: B changes five files, drops five
// and adds five (two of them in a sub-folder).
std::vector<PackFile> pack_version(char version) {
  std::vector<PackFile> files;
  for (unsigned i = 0; i < 30; ++i) {
    // B leaves out mod25 to mod29 and changes mod05 to mod09.
    if (version == 'B' && i >= 25) continue;
    const bool changed = version == 'B' && i >= 5 && i < 10;
    // Even seeds are the plain content and odd ones the changed content: mod07 uses 14 in A and 15
    // in B. Its size is 67096 bytes in both, so only the content tells the versions apart.
    files.push_back({fmt::format("mods/mod{:02}.jar", i), filler(4096 + i * 9000, i * 2 + (changed ? 1 : 0))});
  }
  if (version == 'B') {
    for (unsigned i = 0; i < 5; ++i) {
      // Gives libs/lib00 and libs/lib01, then new02 to new04. Their seeds start at 500, clear of
      // those used above.
      const std::string path = i < 2 ? fmt::format("mods/libs/lib{:02}.jar", i) : fmt::format("mods/new{:02}.jar", i);
      files.push_back({path, filler(60000, 500 + i)});
    }
  }
  return files;
}

// The order matters: check_completed compares the recorded list with this one element by element.
const char* const kUserMods[] = {"perso-a.jar", "perso-b.jar"};

class ModpackSync final : public KillOperation {
 public:
  ModpackSync() {
    // The files of both versions are served from the start, under separate routes, so changing
    // version only needs a new manifest.
    for (char version : {'A', 'B'}) {
      for (const PackFile& file : pack_version(version)) {
        FakeResponse answer = FakeResponse::ok(file.content);
        answer.delayBeforeHead = 2ms;
        server_.script("GET", route(version, file.path), {std::move(answer)});
      }
    }
  }

  std::string name() const override { return "modpack sync"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    if (round == 0) {
      // Also forgets a version B left by earlier rounds, as round 0 publishes A again.
      fs::remove_all(data_.paths().root);
      publish('A');
    } else {
      // About three rounds in ten change version. This comes before damage, which picks its files
      // from the version just published, some of which may not be on disk yet.
      if (std::bernoulli_distribution(0.3)(random)) publish(version_ == 'A' ? 'B' : 'A');
      damage(round, random);
    }
    put_user_mods();
    // Taken last, so that the cut and foreign files count as what the run found.
    before_ = tree_digests(data_.paths().modsDir);
  }

  InvokeCall call() const override {
    InvokeCall call{"sync_main_instance_modpack", "{}", data_.environment()};
    call.environment.emplace_back("QUORVANE_CONTENT_ORIGIN", server_.origin());
    return call;
  }

  void check_interrupted(Findings& findings) override {
    const TreeDigests expected = expected_mods();
    // Only files that exist are examined, so one removed by the killed run is no failure.
    for (const auto& [path, digest] : tree_digests(data_.paths().modsDir)) {
      if (path.filename().string().starts_with(".")) continue;  // a temporary sibling, while a run goes on
      const auto was = before_.find(path);
      const auto will = expected.find(path);
      // A file passes if its digest matches either the state before the run or the expected
      // result. A jar cut to a third may still be cut or be whole again, but any other content
      // fails, as does a path in neither map.
      if ((was == before_.end() || was->second != digest) && (will == expected.end() || will->second != digest)) {
        findings.fail(fmt::format("{} is neither whole nor as it was ({} bytes)", path.string(), fs::file_size(path)));
      }
    }
  }

  void check_completed(Findings& findings) override {
    const TreeDigests expected = expected_mods();
    const TreeDigests now = tree_digests(data_.paths().modsDir);
    for (const auto& [path, digest] : expected) {
      const auto it = now.find(path);
      if (it == now.end() || it->second != digest) findings.fail(fmt::format("{} missing or wrong", path.string()));
    }
    // The reverse comparison catches what the run should have removed: the extra and stale jars,
    // files only the other version has, and temporary files, which are not skipped here.
    for (const auto& [path, digest] : now) {
      if (!expected.contains(path)) findings.fail(fmt::format("{} left in mods", path.string()));
    }
    auto injected = json::read_json_record<documents::UserModsInjectionManifest>(
        read_bytes(data_.paths().gameDir / ".quorvane-user-mods.json"));
    if (!injected || injected->injectedFiles != std::vector<std::string>(std::begin(kUserMods), std::end(kUserMods))) {
      findings.fail("the personal mods are not recorded as injected");
    }
  }

 private:
  // Must match the baseUrl in publish followed by the file's path: "/pack/A/" and "mods/mod00.jar"
  // give "/pack/A/mods/mod00.jar".
  std::string route(char version, const std::string& path) const { return fmt::format("/pack/{}/{}", version, path); }

  void publish(char version) {
    // Set along with the manifest, because damage and expected_mods both work from version_ and
    // must describe the version being served.
    version_ = version;
    documents::RemoteModpackManifest manifest{
        .manifestVersion = 1,
        .packName = "Quorvane RP",
        .packVersion = version == 'A' ? "2.4.0" : "2.5.0",
        .channel = "stable",
        .minecraftVersion = "1.20.1",
        .forgeVersion = "47.4.10",
        .baseUrl = server_.url(fmt::format("/pack/{}/", version)),
        .files = {},
    };
    for (const PackFile& file : pack_version(version)) {
      // Digest and size are computed from the same generated bytes the constructor put on the
      // server.
      manifest.files.push_back({file.path, sha256_of(file.content), file.content.size()});
    }
    server_.script("GET", "/quorvane/manifests/stable.json", {FakeResponse::json(*json::write_json_compact(manifest))});
  }

  void put_user_mods() const {
    fs::create_directories(data_.paths().userModsDir);
    for (std::size_t i = 0; i < std::size(kUserMods); ++i) {
      const fs::path file = data_.paths().userModsDir / kUserMods[i];
      // Existing files are left alone; the content for an index is the same in each round, so only
      // missing ones need writing.
      if (!fs::exists(file)) write_bytes(file, user_mod(i));
    }
  }
  static std::string user_mod(std::size_t index) { return filler(400000, 900 + static_cast<unsigned>(index)); }

  // Official files removed or cut short, and foreign files added.
  void damage(int round, std::mt19937& random) const {
    std::vector<PackFile> files = pack_version(version_);
    std::vector<PackFile> picked;
    // Takes 7 of the 30 files. For a vector, sample keeps the original order, so the three cut
    // short below are the earliest of those picked.
    std::ranges::sample(files, std::back_inserter(picked), 7, random);
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const fs::path path = data_.paths().gameDir / picked[i].path;
      std::error_code ignored;
      if (i < 3 && fs::exists(path)) {
        // mod10 with its 94096 bytes is cut to 31365. Picked files that are not on disk go to the
        // other branch, where removing them does nothing.
        fs::resize_file(path, picked[i].content.size() / 3, ignored);
      } else {
        fs::remove(path, ignored);
      }
    }
    fs::create_directories(data_.paths().modsDir / "old");
    // The round number gives each round a foreign file of its own, while stale.jar is rewritten
    // under one name and tests a sub-folder.
    write_bytes(data_.paths().modsDir / fmt::format("extra-{}.jar", round), "not in the pack");
    write_bytes(data_.paths().modsDir / "old" / "stale.jar", filler(30000, 7));
  }

  // `mods` as a complete run leaves it: the pack and the personal mods.
  TreeDigests expected_mods() const {
    // The keys are full paths, looked up among those tree_digests finds below modsDir, so the
    // pack's "mods/" under gameDir has to name that same folder.
    TreeDigests expected;
    for (const PackFile& file : pack_version(version_)) {
      expected[data_.paths().gameDir / file.path] = sha256_of(file.content);
    }
    for (std::size_t i = 0; i < std::size(kUserMods); ++i) {
      expected[data_.paths().modsDir / kUserMods[i]] = sha256_of(user_mod(i));
    }
    return expected;
  }

  ScratchData data_{"qv-kill-modpack"};
  fakes::FakeHttpServer server_;
  // Kept from round to round, so a change of version starts from the one published last.
  char version_ = 'A';
  TreeDigests before_;
};

}  // namespace

std::unique_ptr<KillOperation> make_modpack_sync() { return std::make_unique<ModpackSync>(); }

}  // namespace quorvane::reliability
