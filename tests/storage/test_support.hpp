#pragma once
// Small helpers shared by the storage suites: a scratch folder per test,
// file ages, folder listings, environment overrides.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "support/scratch.hpp"

namespace quorvane::storage::testing {

using quorvane::testing::read_bytes;
using quorvane::testing::ScopedEnv;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

namespace fs = std::filesystem;




// Moves the last-modification time of `path` to `age` before now.
inline void set_age(const fs::path& path, std::chrono::system_clock::duration age) {
  const auto when = std::chrono::system_clock::now() - age;
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The error of a result, or none on success (any value type).
template <class T, class E>
std::optional<E> error_of(const std::expected<T, E>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Permission bits of a path (links not followed).
inline unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace quorvane::storage::testing
