#pragma once
// A data folder of its own per test, a clock the test moves, and skin images
// of any size (their header is all the library reads).

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "services/services.hpp"
#include "storage/layout.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::skins::testing {

namespace fs = std::filesystem;
using quorvane::testing::read_bytes;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

// The bytes of a PNG whose header says width × height, padded to `size`.
inline std::string png_of(std::uint32_t width, std::uint32_t height, std::size_t size = 64) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  bytes.resize(std::max(size, bytes.size()), '\0');
  return bytes;
}

// One data folder, the services pointed at it, and a clock at a fixed time.
struct SkinFolder {
  TempFolder app_data{"qskins"};
  std::shared_ptr<std::chrono::system_clock::time_point> now =
      std::make_shared<std::chrono::system_clock::time_point>(std::chrono::milliseconds(1'700'000'000'000));
  Services services = [this] {
    Services s = quorvane::testing::services_in(app_data.path());
    s.clock = [now = now] { return *now; };
    return s;
  }();
  storage::LauncherPaths paths = storage::launcher_paths_under(app_data.path());

  void advance(std::chrono::milliseconds by) { *now += by; }
  // A file outside the data folder, as a player would pick it.
  fs::path picked(const std::string& name, const std::string& bytes) {
    fs::create_directories(app_data / "picked");
    const fs::path path = app_data / "picked" / name;
    write_bytes(path, bytes);
    return path;
  }
  fs::path in_skins(const std::string& name, const std::string& bytes) {
    fs::create_directories(paths.skinsDir);
    write_bytes(paths.skinsDir / name, bytes);
    return paths.skinsDir / name;
  }
};

inline ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace quorvane::skins::testing
