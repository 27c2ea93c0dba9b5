#pragma once
// Scratch folders, environment overrides and whole-file helpers shared by the
// test suites.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

namespace fs = std::filesystem;

// A fresh, empty folder, removed with everything in it at the end. Keep the
// prefix short where Unix socket paths are made inside it.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "quorvane") : TempFolder(prefix, fs::temp_directory_path()) {}
  // The same in `base` in place of the temporary folder.
  TempFolder(std::string_view prefix, const fs::path& base) {
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // QUORVANE_KEEP_SCRATCH=1 leaves the folder in place, for sweeps over
  // everything a run wrote (tests/reliability/secrets_sweep.sh).
  ~TempFolder() {
    if (const char* keep = std::getenv("QUORVANE_KEEP_SCRATCH"); keep != nullptr && std::string_view(keep) == "1") {
      return;
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets or clears environment variables for the life of the object: one given
// to the constructor, more through set(); restored in reverse order.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, std::optional<std::string> value) { set(name, std::move(value)); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
      if (saved->old) {
        ::setenv(saved->name.c_str(), saved->old->c_str(), 1);
      } else {
        ::unsetenv(saved->name.c_str());
      }
    }
  }

  void set(const char* name, std::optional<std::string> value) {
    Saved saved{name, std::nullopt};
    if (const char* old = std::getenv(name)) saved.old = old;
    saved_.push_back(std::move(saved));
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> old;
  };
  std::vector<Saved> saved_;
};

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace quorvane::testing
