/*
 * Builds on disk, inside a scratch folder, what a launch needs, so that tests can run the
 * launcher's own code against it. The constructor prepares the storage and fills paths_ and
 * services_, and the install steps then write through those two. The steps can be called singly,
 * so a test can leave one out or replace it. A step that finds its input missing throws, which
 * fails the test before its own checks begin.
 */
#include "launch_fixture.hpp"

#include <stdexcept>

#include "fake_game.hpp"
#include "storage/storage_commands.hpp"

namespace quorvane::launch::testing {

namespace {

using quorvane::testing::write_bytes;

}  // namespace

fs::path minecraft_fixture(std::string_view name) {
  return fs::path(QUORVANE_SOURCE_DIR) / "tests/fixtures/minecraft" / name;
}

LaunchFixture::LaunchFixture() {
  fs::create_directories(app_data_);
  fs::create_directories(user_temp_);
  services_.user_temp_dir = user_temp_;
  services_.host = platform::kLinuxPlatform;
  services_.application_data_dir = app_data_;
  paths_ = storage::launcher_paths_under(app_data_);
  // Storage is initialised last because it works from services_, whose folders have to be set by
  // then.
  if (!storage::initialize_launcher_storage(services_)) throw std::runtime_error("storage could not be prepared");
}

void LaunchFixture::install_java() {
  auto home = system_java17_home();
  if (!home) throw std::runtime_error("OpenJDK 17 is not installed");
  fs::create_directories(paths_.runtime / "java");
  // Creating the link throws if it already exists, so this step runs once per fixture.
  fs::create_directory_symlink(*home, paths_.runtime / "java/current");
}

void LaunchFixture::install_vanilla() {
  const fs::path folder = paths_.versions / "1.20.1";
  fs::create_directories(folder);
  fs::copy_file(minecraft_fixture("1.20.1.json"), folder / "1.20.1.json", fs::copy_options::overwrite_existing);
  write_fake_game_jar(folder / "1.20.1.jar", kVanillaMainClass);
  fs::create_directories(paths_.assets / "indexes");
  fs::copy_file(minecraft_fixture("5.json"), paths_.assets / "indexes/5.json", fs::copy_options::overwrite_existing);
  // The JSON must be copied first: it names the library paths to fill.
  write_version_libraries(folder / "1.20.1.json", paths_.libraries);
}

void LaunchFixture::install_forge_files() {
  const fs::path folder = paths_.versions / kForgeVersionId;
  fs::create_directories(folder);
  const fs::path json = folder / (std::string(kForgeVersionId) + ".json");
  fs::copy_file(minecraft_fixture("forge-1.20.1-forge-47.4.0.json"), json, fs::copy_options::overwrite_existing);
  write_version_libraries(json, paths_.libraries);
}

// The id is stored unchecked, so tests can record a bad one such as '../..' or a plain '1.20.1'.
// An earlier record is replaced whole.
void LaunchFixture::record_forge(std::string_view version_id) {
  auto instance = storage::ensure_main_instance(services_);
  if (!instance) throw std::runtime_error("instance.json could not be read");
  documents::ForgeInstallationState forge;
  forge.installed = true;
  forge.versionId = std::string(version_id);
  forge.minecraftRoot = paths_.root;
  forge.librariesDir = paths_.libraries;
  forge.versionsDir = paths_.versions;
  instance->forgeInstallation = forge;
  if (!storage::save_main_instance_config(services_, *instance)) {
    throw std::runtime_error("instance.json could not be written");
  }
}

// The two access tokens differ on purpose: tests look for kStoredToken, so a launch that passed on
// access_token instead would be noticed.
void LaunchFixture::seed_session() {
  write_bytes(paths_.authSessionFile,
              "{\"username\":\"Player\",\"uuid\":\"" + std::string(kPlayerUuid) +
                  "\",\"access_token\":\"microsoft-token\",\"minecraft_access_token\":\"" + std::string(kStoredToken) +
                  "\",\"refresh_token\":\"refresh\",\"expires_at\":4102444800000,\"token_type\":\"Bearer\"}");
  fs::permissions(paths_.authSessionFile, fs::perms::owner_read | fs::perms::owner_write);
}

void LaunchFixture::install_all() {
  install_java();
  install_vanilla();
  install_forge_files();
  record_forge();
  seed_session();
}

void LaunchFixture::write_version_json(std::string_view id, std::string_view json) {
  const fs::path folder = paths_.versions / id;
  fs::create_directories(folder);
  write_bytes(folder / (std::string(id) + ".json"), json);
}

// authAccessToken stays unset, so the token has to come from the stored session. The 4096 here
// comes out as -Xmx4096M.
documents::LaunchPreparationRequest LaunchFixture::request() const {
  documents::LaunchPreparationRequest request;
  request.authPlayerName = "Player";
  request.authUuid = std::string(kPlayerUuid);
  request.maxMemoryMb = 4096;
  return request;
}

}  // namespace quorvane::launch::testing
