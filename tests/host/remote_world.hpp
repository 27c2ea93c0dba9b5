#pragma once
// Every service a fresh machine's launcher talks to, on 127.0.0.1: the
// Microsoft sign-in chain, a Java runtime, the official files, Forge and the
// server's content, enough for the launcher program to sign a player in,
// prepare, install the modpack and start the game (the launch suites' fake
// game stands for Forge's BootstrapLauncher). The launcher learns where they
// are from this process's environment, which it inherits.

#include <chrono>
#include <string>
#include <string_view>

#include "fakes/fake_http_server.hpp"
#include "minecraft/vanilla/vanilla_mirror.hpp"
#include "support/scratch.hpp"

namespace quorvane::testing::launcher {

inline constexpr std::string_view kClientId = "5e3ce6c0-2b1f-4285-8d4b-75ee78787346";
inline constexpr std::string_view kPlayerName = "Alexandrine";
// Where the adoptium fake serves the Java package.
inline constexpr std::string_view kJavaPackageName = "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz";
inline const std::string kJavaPackagePath = "/binary/" + std::string(kJavaPackageName);

struct RemoteWorld {
  fakes::FakeHttpServer login;
  fakes::FakeHttpServer xbox;
  fakes::FakeHttpServer xsts;
  fakes::FakeHttpServer minecraft;
  fakes::FakeHttpServer adoptium;
  fakes::FakeHttpServer forge;
  fakes::FakeHttpServer content;
  // The vanilla suite's small mirror of the official files (every library,
  // a slice of the asset objects), all on one server.
  fakes::FakeHttpServer minecraft_files;
  minecraft::testing::VanillaMirror vanilla{minecraft_files};
  std::string authorization_code = "M.C507_BAY.2.U.play-through-code-0001";

  // The Java package's answer is held back for `java_package_delay`, so that
  // a test can see the window mid-installation.
  explicit RemoteWorld(std::chrono::seconds java_package_delay = std::chrono::seconds(0));

 private:
  void serve_accounts();
  void serve_java_runtime(std::chrono::seconds package_delay);
  void serve_content();
  void serve_forge();
};

// The launcher's remote settings in this process's environment pointed at
// `world` (and its client id at kClientId), restored at the end.
class SettingsPointedAt {
 public:
  explicit SettingsPointedAt(const RemoteWorld& world);

 private:
  ScopedEnv env_;
};

}  // namespace quorvane::testing::launcher
