#include "host/remote_world.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "archive/archive.hpp"
#include "archive/archive_builder.hpp"
#include "auth/service_answers.hpp"
#include "minecraft/launch/fake_game.hpp"
#include "minecraft/runtime/runtime_test_support.hpp"
#include "support/digests.hpp"

namespace quorvane::testing::launcher {

namespace {

namespace fs = std::filesystem;
namespace auth = quorvane::auth::testing;
namespace game = quorvane::launch::testing;
using fakes::FakeResponse;

// The Forge suite's fake installer jar with, under "maven/", a small real jar
// at every library path of the Forge 47.4.0 profile (the launch suites' fake
// game as BootstrapLauncher): the installer writes them below the libraries,
// moved to the version it installs, after its own two jars.
std::string installer_with_libraries() {
  TempFolder scratch;
  const fs::path content = scratch.path() / "content";
  fs::create_directories(content);
  if (auto extracted = quorvane::archive::extract_archive(QUORVANE_FAKE_FORGE_INSTALLER_JAR, content); !extracted) {
    throw std::runtime_error("the fake Forge installer cannot be read: " + quorvane::archive::describe(extracted.error()));
  }
  game::write_version_libraries(fs::path(QUORVANE_SOURCE_DIR) / "tests/fixtures/minecraft/forge-1.20.1-forge-47.4.0.json",
                                content / "maven");
  std::vector<TestEntry> entries;
  for (const auto& entry : fs::recursive_directory_iterator(content)) {
    if (entry.is_regular_file()) {
      entries.push_back({fs::relative(entry.path(), content).generic_string(), read_bytes(entry.path())});
    }
  }
  // The manifest first, where jar readers look for it.
  std::ranges::stable_partition(entries, [](const TestEntry& entry) { return entry.name.starts_with("META-INF/"); });
  write_archive(scratch.path() / "installer.jar", Container::zip, entries);
  return read_bytes(scratch.path() / "installer.jar");
}

// A small zip standing for a jar.
std::string small_jar(std::string_view name) {
  TempFolder scratch;
  write_archive(scratch.path() / "a.jar", Container::zip,
                {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nCreated-By: " + std::string(name) + "\n"}});
  return read_bytes(scratch.path() / "a.jar");
}

}  // namespace

RemoteWorld::RemoteWorld(std::chrono::seconds java_package_delay) {
  serve_accounts();
  serve_java_runtime(java_package_delay);
  serve_forge();
  serve_content();
}

// The authorize page shows itself for a moment, then sends the login window
// to the desktop redirect address with the code, as Microsoft does once the
// player has signed in.
void RemoteWorld::serve_accounts() {
  const std::string redirect = "https://login.live.com/oauth20_desktop.srf?code=" + authorization_code;
  login.script("GET", "/oauth20_authorize.srf",
               {FakeResponse::ok("<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                                 "<title>Connexion</title></head><body style=\"font:16px sans-serif;padding:40px\">"
                                 "<h1>Compte Microsoft</h1><p>Connexion de " + std::string(kPlayerName) +
                                     "...</p><script>setTimeout(() => location.replace('" + redirect +
                                     "'), 4000);</script></body></html>",
                                 "text/html; charset=utf-8")});
  login.script("POST", "/oauth20_token.srf", {FakeResponse::json(auth::microsoft_token_answer())});
  xbox.script("POST", "/user/authenticate", {FakeResponse::json(auth::xbox_answer(auth::kXboxUserToken))});
  xsts.script("POST", "/xsts/authorize", {FakeResponse::json(auth::xbox_answer(auth::kXstsToken))});
  minecraft.script("POST", "/authentication/login_with_xbox",
                   {FakeResponse::json(auth::minecraft_login_answer())});
  // No skin: the page draws the initial, and nothing is fetched from outside.
  minecraft.script("GET", "/minecraft/profile",
                   {FakeResponse::json(R"({"id":")" + std::string(auth::kProfileId) + R"(","name":")" +
                                       std::string(kPlayerName) + R"(","skins":[],"capes":[]})")});
}

// A Temurin-like JRE whose `java` is the machine's OpenJDK 17 (scripts/setup.sh
// installs it): it answers the version check and runs the Forge installer
// and the game for real.
void RemoteWorld::serve_java_runtime(std::chrono::seconds package_delay) {
  const auto system_java = quorvane::runtime::testing::system_java17_home();
  if (!system_java) throw std::runtime_error("openjdk-17 is not installed (scripts/setup.sh installs it)");
  const std::string top = "jdk-17.0.13+11-jre/";
  TempFolder scratch;
  write_archive(scratch.path() / "jre.tar.gz", Container::tarGz,
                {
                    {top, "", EntryType::folder, 0755},
                    {top + "bin/java", "#!/bin/sh\nexec '" + (*system_java / "bin/java").string() + "' \"$@\"\n",
                     EntryType::file, 0755},
                    {top + "release", "JAVA_VERSION=\"17.0.13\"\n"},
                });
  const std::string package = read_bytes(scratch.path() / "jre.tar.gz");
  const std::string& path = kJavaPackagePath;
  adoptium.script("GET", "/v3/assets/latest/17/hotspot",
                  {FakeResponse::json(R"([{"binary":{"package":{"name":")" + std::string(kJavaPackageName) +
                                      R"(","link":")" + adoptium.url(path) + R"(","checksum_link":")" +
                                      adoptium.url(path + ".sha256.txt") + R"(","size":)" +
                                      std::to_string(package.size()) +
                                      R"(}},"version":{"major":17,"semver":"17.0.13+11"}}])")});
  FakeResponse held_back = FakeResponse::ok(package, "application/x-gzip");
  held_back.delayBeforeHead = package_delay;
  adoptium.script("GET", path, {std::move(held_back)});
  adoptium.script("GET", path + ".sha256.txt",
                  {FakeResponse::ok(sha256_of(package) + "  " + std::string(kJavaPackageName) + "\n",
                                    "text/plain")});
}

// The server's content: the launcher's own release (the one running, so no
// update) and a modpack of three mods.
void RemoteWorld::serve_content() {
  content.script("GET", "/quorvane/launcher/latest.json",
                 {FakeResponse::json(R"({"version":"1.2.0","notes":"","pub_date":"2026-12-01","platforms":{}})")});
  std::string files;
  for (std::string_view mod : {"create-0.5.1.jar", "jei-15.2.0.jar", "quorvane-core-2.4.0.jar"}) {
    const std::string bytes = small_jar(mod);
    content.script("GET", "/quorvane/files/mods/" + std::string(mod), {FakeResponse::ok(bytes, "application/java-archive")});
    if (!files.empty()) files += ",";
    files += R"({"path":"mods/)" + std::string(mod) + R"(","sha256":")" + sha256_of(bytes) +
             R"(","size":)" + std::to_string(bytes.size()) + "}";
  }
  content.script("GET", "/quorvane/manifests/stable.json",
                 {FakeResponse::json(R"({"manifestVersion":1,"packName":"Quorvane","packVersion":"2.4.0",)"
                                     R"("channel":"stable","minecraftVersion":"1.20.1","forgeVersion":"47.4.10",)"
                                     R"("baseUrl":")" + content.url("/quorvane/files/") + R"(","files":[)" + files +
                                     "]}")});
}

// The Forge Maven with the Forge suite's fake installer (a Java program that
// writes what the real one writes), carrying every library of its profile
// so that the installed game can be launched.
void RemoteWorld::serve_forge() {
  const std::string jar = installer_with_libraries();
  const std::string path = "/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar";
  forge.script("GET", path, {FakeResponse::ok(jar, "application/java-archive")});
  forge.script("GET", path + ".sha1", {FakeResponse::ok(sha1_of(jar), "text/plain")});
}

SettingsPointedAt::SettingsPointedAt(const RemoteWorld& world) {
  env_.set("QUORVANE_MICROSOFT_LOGIN_ORIGIN", world.login.origin());
  env_.set("QUORVANE_MICROSOFT_CLIENT_ID", std::string(kClientId));
  env_.set("QUORVANE_XBOX_USER_AUTH_ORIGIN", world.xbox.origin());
  env_.set("QUORVANE_XSTS_ORIGIN", world.xsts.origin());
  env_.set("QUORVANE_MINECRAFT_SERVICES_ORIGIN", world.minecraft.origin());
  env_.set("QUORVANE_ADOPTIUM_API_ORIGIN", world.adoptium.origin());
  env_.set("QUORVANE_FORGE_MAVEN_ORIGIN", world.forge.origin());
  env_.set("QUORVANE_CONTENT_ORIGIN", world.content.origin());
  env_.set("QUORVANE_VERSION_MANIFEST_ORIGIN", world.minecraft_files.origin());
  env_.set("QUORVANE_LIBRARIES_ORIGIN", world.minecraft_files.url("/libraries"));
  env_.set("QUORVANE_ASSETS_ORIGIN", world.minecraft_files.origin());
}

}  // namespace quorvane::testing::launcher
