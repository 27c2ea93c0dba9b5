// The Forge install (install_main_instance_forge) with the test installer jar
// served by a fake Forge Maven on loopback and run by the machine's OpenJDK 17
// (linked as the launcher's runtime): each round starts with the installer
// jar gone, cut short or in place, and sometimes without the launcher profile
// file or the instance file.

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "fakes/fake_http_server.hpp"
#include "download/file_hasher.hpp"
#include "minecraft/forge/installer_acquisition.hpp"
#include "minecraft/forge/installer_run.hpp"
#include "minecraft/runtime/runtime_test_support.hpp"
#include "reliability/kill_operations.hpp"
#include "support/digests.hpp"

namespace quorvane::reliability {
namespace {

using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::sha1_of;
using quorvane::testing::write_bytes;

constexpr std::string_view kForgeVersion = "47.4.10";

class ForgeInstall final : public KillOperation {
 public:
  ForgeInstall() {
    // With these values mf is "1.20.1-47.4.10", so the jar is served at
    // /net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar and its digest
    // at the same path plus ".sha1".
    const std::string mf = "1.20.1-" + std::string(kForgeVersion);
    const std::string path = "/net/minecraftforge/forge/" + mf + "/forge-" + mf + "-installer.jar";
    // jar_ is already loaded here, because member initialisers run before the constructor body.
    // The digest below comes from the same bytes, so the two answers agree.
    server_.script("GET", path, {FakeResponse::ok(jar_, "application/java-archive")});
    server_.script("GET", path + ".sha1", {FakeResponse::ok(sha1_of(jar_), "text/plain")});
  }

  std::string name() const override { return "Forge install"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    std::error_code ignored;
    // Round 0 is prepared twice by the campaign, once before the timed run and once as the first
    // killed round. The root has to be removed before the link is made, since creating a link that
    // already exists throws.
    if (round == 0) {
      fs::remove_all(data_.paths().root, ignored);
      link_system_java();
    } else {
      // Both bounds are inclusive, so each of the four cases has one chance in four. Errors are
      // ignored because the previous killed run may have left no file to remove or shorten.
      switch (std::uniform_int_distribution(0, 3)(random)) {
        case 0:
          fs::remove(installer(), ignored);
          break;
        case 1:
          fs::resize_file(installer(), jar_.size() / 2, ignored);
          break;
        case 2:
          fs::remove(data_.paths().root / "launcher_profiles.json", ignored);
          fs::remove(data_.paths().mainInstanceConfigFile, ignored);
          break;
        default:
          break;  // everything in place: the installer runs again
      }
    }
    // Taken after the damage above, so that a jar cut in half counts as the state before the run
    // and is accepted if the kill came before it was replaced.
    before_installer_ = file_digest(installer());
    before_profile_ = file_digest(profile());
    before_recorded_ = recorded_installation();
  }

  InvokeCall call() const override {
    // The doubled braces are fmt escapes; the argument becomes {"forgeVersion":"47.4.10"}.
    InvokeCall call{"install_main_instance_forge", fmt::format(R"({{"forgeVersion":"{}"}})", kForgeVersion),
                    data_.environment()};
    call.environment.emplace_back("QUORVANE_FORGE_MAVEN_ORIGIN", server_.origin());
    call.environment.emplace_back("QUORVANE_FAKE_FORGE_SCENARIO", "success");
    return call;
  }

  void check_interrupted(Findings& findings) override {
    expect_whole_or_unchanged(findings, installer(), before_installer_, sha256_of(jar_));
    // profile_ is learnt by check_completed, and the campaign checks two completed runs before its
    // first kill. While it is empty there is no expected content to compare with.
    if (profile_) expect_whole_or_unchanged(findings, profile(), before_profile_, *profile_);
    // An installation is recorded only once its files are in place.
    if (recorded_installation() && !before_recorded_) {
      // Only a record that appeared during the killed run gets here; one that was there beforehand
      // says nothing about how far this run came.
      for (const fs::path& file : forge::forge_install_file_paths(data_.paths(), "1.20.1", kForgeVersion)) {
        if (!fs::is_regular_file(file)) findings.fail(fmt::format("recorded as installed without {}", file.string()));
      }
    }
  }

  void check_completed(Findings& findings) override {
    // A missing jar gives an empty optional, which differs from the digest string and so fails
    // here too.
    if (file_digest(installer()) != sha256_of(jar_)) findings.fail("the installer jar is not whole");
    if (!recorded_installation()) findings.fail("the instance records no Forge installation");
    for (const fs::path& file : forge::forge_install_file_paths(data_.paths(), "1.20.1", kForgeVersion)) {
      if (!fs::is_regular_file(file)) findings.fail(fmt::format("{} missing after a complete run", file.string()));
    }
    // The first completed run sets the reference, and later ones must reproduce the same bytes. If
    // the file is missing on that first run, profile_ stays empty and the next line reports it.
    if (!profile_) profile_ = file_digest(profile());
    if (!profile_ || file_digest(profile()) != profile_) findings.fail("launcher_profiles.json is not the one written");
  }

 private:
  fs::path installer() const { return forge::forge_installer_path("1.20.1", kForgeVersion, data_.paths()); }
  fs::path profile() const { return data_.paths().root / "launcher_profiles.json"; }

  // A missing file, a document that does not read, an absent forgeInstallation and a false
  // installed flag all give false. A broken document is reported separately by
  // expect_owned_documents_readable, which the campaign runs before this class's checks.
  bool recorded_installation() const {
    const fs::path file = data_.paths().mainInstanceConfigFile;
    if (!fs::exists(file)) return false;
    auto instance = json::read_json_record<documents::InstanceConfig>(read_bytes(file));
    return instance && instance->forgeInstallation && instance->forgeInstallation->installed;
  }

  // runtime/java/current -> the machine's OpenJDK 17, as the Forge suite does.
  void link_system_java() const {
    const std::optional<fs::path> home = runtime::testing::system_java17_home();
    if (!home) throw std::runtime_error("openjdk-17 is not installed (scripts/setup.sh installs it)");
    // The parent folder must exist first, because creating the link does not create it.
    fs::create_directories(data_.paths().runtime / "java");
    fs::create_directory_symlink(*home, data_.paths().runtime / "java/current");
  }

  ScratchData data_{"qv-kill-forge"};
  fakes::FakeHttpServer server_;
  std::string jar_ = read_bytes(QUORVANE_FAKE_FORGE_INSTALLER_JAR);
  // The three before_ values are replaced by each prepare, with an empty optional for a file that
  // was absent. profile_ below is kept across rounds.
  std::optional<std::string> before_installer_;
  std::optional<std::string> before_profile_;
  bool before_recorded_ = false;
  std::optional<std::string> profile_;
};

}  // namespace

std::unique_ptr<KillOperation> make_forge_install() { return std::make_unique<ForgeInstall>(); }

}  // namespace quorvane::reliability
