#pragma once
// The Forge suites' world: a scratch data folder given to the services, the
// machine's OpenJDK 17 linked where the runtime discovery finds it, and a fake
// Forge Maven on 127.0.0.1 serving the fake installer jar built at build time.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "fakes/fake_http_server.hpp"
#include "download/file_hasher.hpp"
#include "minecraft/runtime/runtime_test_support.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"
#include "support/digests.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::forge::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::ScopedEnv;
using quorvane::testing::sha1_of;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

inline constexpr std::string_view kMinecraftVersion = "1.20.1";

// The fake installer: a small Java program packed with the Forge 47.4.0
// version document, built by CMake next to this suite.
inline std::string fake_installer_jar() { return read_bytes(QUORVANE_FAKE_FORGE_INSTALLER_JAR); }

// "/net/minecraftforge/forge/{mc}-{forge}/forge-{mc}-{forge}-installer.jar".
inline std::string installer_url_path(std::string_view forge_version) {
  const std::string mf = std::string(kMinecraftVersion) + "-" + std::string(forge_version);
  return "/net/minecraftforge/forge/" + mf + "/forge-" + mf + "-installer.jar";
}

// A scratch data folder with the services pointed at it and at the fake Maven.
class ForgeWorld {
 public:
  ForgeWorld() {
    services_.settings.forge_maven_origin = maven_.origin();
    services_.http = [] { return net::build_http_client(net::HttpClientSettings{5s, 5s, {}}); };
    services_.host = platform::kLinuxPlatform;
  }

  const Services& services() const { return services_; }
  Services& services() { return services_; }
  FakeHttpServer& maven() { return maven_; }
  const fs::path& app_data() const { return app_data_.path(); }
  const storage::LauncherPaths& paths() const { return paths_; }
  const fs::path& root() const { return paths_.root; }

  // runtime/java/current -> the machine's OpenJDK 17.
  void link_system_java() {
    std::optional<fs::path> home = runtime::testing::system_java17_home();
    if (!home) throw std::runtime_error("openjdk-17 is not installed (scripts/setup.sh installs it)");
    fs::create_directories(paths_.runtime / "java");
    fs::create_directory_symlink(*home, paths_.runtime / "java/current");
  }

  // runtime/java/current/bin/java as a shell script that answers -version
  // like a Java 17 and otherwise runs `body`.
  void install_script_java(std::string_view body) {
    runtime::testing::write_fake_java(paths_.runtime / "java/current/bin/java",
                                      "if [ \"$1\" = \"-version\" ]; then\n" +
                                          runtime::testing::java_version_script("17.0.12") + "\nexit 0\nfi\n" +
                                          std::string(body));
  }

  // The installer and its companion for one Forge version.
  void serve_installer(std::string_view forge_version, std::string jar, std::string sha1_body) {
    const std::string path = installer_url_path(forge_version);
    maven_.script("GET", path, {FakeResponse::ok(std::move(jar), "application/java-archive")});
    maven_.script("GET", path + ".sha1", {FakeResponse::ok(std::move(sha1_body), "text/plain")});
  }
  void serve_fake_installer(std::string_view forge_version) {
    std::string jar = fake_installer_jar();
    std::string sha1 = sha1_of(jar);
    serve_installer(forge_version, std::move(jar), std::move(sha1));
  }

 private:
  TempFolder app_data_;
  storage::LauncherPaths paths_ = storage::launcher_paths_under(app_data_.path());
  FakeHttpServer maven_;
  Services services_ = quorvane::testing::services_in(app_data_.path());
};

}  // namespace quorvane::forge::testing
