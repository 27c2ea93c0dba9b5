/*
 * Picks per-user folders from environment variables, taking the first one that holds a non-empty
 * value.
 */
#include "platform/data_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace quorvane::platform {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset: with TEMP="" and TMP="/var/t", temp_dir() returns /var/t
  // rather than an empty path.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> application_data_dir() {
  if (auto dir = env_path("APPDATA")) return dir;
  if (auto dir = env_path("XDG_DATA_HOME")) return dir;
  if (auto home = env_path("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    if (auto dir = env_path(name)) return *dir;
  }
  return "/tmp";
}

}  // namespace quorvane::platform
