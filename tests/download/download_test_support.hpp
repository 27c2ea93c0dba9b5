#pragma once
// Scratch folders and file helpers for the download suites.

#include <stdexcept>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "download/file_hasher.hpp"
#include "support/scratch.hpp"

namespace quorvane::download::testing {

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

inline std::string digest_of(std::string_view bytes, ChecksumAlgorithm algorithm = ChecksumAlgorithm::Sha256) {
  FileHasher hasher(algorithm);
  update_file_hasher(hasher, bytes);
  return finish_file_hasher_hex(std::move(hasher));
}

}  // namespace quorvane::download::testing
