#pragma once
// An installed main instance built at test time: the real 1.20.1 and Forge
// 47.4.0 version JSONs, a small real jar at every library path they name (the
// jars of Forge's module path named as their modules), the fake game's entry
// classes in the version jar and in BootstrapLauncher's jar, the asset index,
// the machine's OpenJDK 17 in the launcher's runtime place, the Forge
// installation recorded in instance.json, and a stored session.

#include <filesystem>
#include <string>
#include <string_view>

#include "documents/command_arguments.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::launch::testing {

namespace fs = std::filesystem;

inline constexpr std::string_view kForgeVersionId = "1.20.1-forge-47.4.0";
inline constexpr std::string_view kStoredToken = "eyJ0eXAiOiJKV1Qi.stored-minecraft-token.sig";
inline constexpr std::string_view kPlayerUuid = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// tests/fixtures/minecraft/{name}
fs::path minecraft_fixture(std::string_view name);

class LaunchFixture {
 public:
  LaunchFixture();

  // runtime/java/current leads to the machine's OpenJDK 17.
  void install_java();
  // versions/1.20.1 (JSON and a jar holding the fake vanilla entry class),
  // the asset index and every library of the vanilla JSON.
  void install_vanilla();
  // versions/1.20.1-forge-47.4.0 and every library of the Forge JSON.
  void install_forge_files();
  // instance.json records the Forge installation (versionId given).
  void record_forge(std::string_view version_id = kForgeVersionId);
  // auth_session.json with kStoredToken.
  void seed_session();
  // Everything above.
  void install_all();

  // A version JSON of our own under versions/{id}/{id}.json.
  void write_version_json(std::string_view id, std::string_view json);

  documents::LaunchPreparationRequest request() const;

  const fs::path& root() const { return scratch_.path(); }
  const fs::path& user_temp() const { return user_temp_; }
  const storage::LauncherPaths& paths() const { return paths_; }
  const Services& services() const { return services_; }
  Services& services() { return services_; }

 private:
  quorvane::testing::TempFolder scratch_{"qv-launch"};
  fs::path app_data_ = scratch_ / "appdata";
  fs::path user_temp_ = scratch_ / "tmp";
  storage::LauncherPaths paths_;
  Services services_;
};

}  // namespace quorvane::launch::testing
