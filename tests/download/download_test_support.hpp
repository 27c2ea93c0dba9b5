#pragma once
// Scratch folders and file helpers for the download suites.

#include <stdexcept>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "minecraft/download/file_hasher.hpp"

namespace quorvane::download::testing {

namespace fs = std::filesystem;

// A fresh, empty folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvane-download-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
