#pragma once
// Scratch folders and file helpers for the download suites.

#include <stdexcept>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/digests.hpp"
#include "support/scratch.hpp"

namespace quorvane::download::testing {

using quorvane::testing::digest_of;
using quorvane::testing::sha1_of;
using quorvane::testing::sha256_of;
using quorvane::testing::TempFolder;
inline constexpr auto& read_file = quorvane::testing::read_bytes;
inline constexpr auto& write_file = quorvane::testing::write_bytes;

namespace fs = std::filesystem;



// Names in `folder` of the ".part-" siblings of downloads.
inline std::vector<std::string> part_siblings(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".part-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace quorvane::download::testing
