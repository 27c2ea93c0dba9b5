#pragma once
// A data folder in a scratch folder, the mirror on a fake server, and the
// services pointed at both: what the install tests share.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"
#include "minecraft/vanilla/vanilla_mirror.hpp"
#include "platform/files.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft::testing {

namespace fs = std::filesystem;

class InstallFolder {
 public:
  explicit InstallFolder(fakes::FakeHttpServer& server) {
    fs::create_directories(app_data());
    services.application_data_dir = app_data();
    services.settings.version_manifest_origin = server.origin();
    services.settings.libraries_origin = server.url("/libraries");
    services.settings.assets_origin = server.origin();
    services.http = [] { return net::build_http_client(net::default_http_client_settings()); };
  }

  fs::path app_data() const { return temp_.path() / "appdata"; }
  const fs::path& scratch() const { return temp_.path(); }
  storage::LauncherPaths paths() const { return storage::launcher_paths_under(app_data()); }
  fs::path local(const MirrorFile& file) const { return paths().root / file.relativePath; }
  fs::path cache_file() const { return paths().temp / "vanilla-validation-cache.json"; }

  Services services;

 private:
  quorvane::testing::TempFolder temp_{"qv-vanilla"};
};

// Every ".part-" file below `folder`.
inline std::vector<fs::path> part_files_below(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find(".part-") != std::string::npos) found.push_back(it->path());
  }
  return found;
}

// The lines written on stderr while `run` ran.
template <class Run>
std::string stderr_of(Run&& run) {
  ::testing::internal::CaptureStderr();
  run();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace quorvane::minecraft::testing
