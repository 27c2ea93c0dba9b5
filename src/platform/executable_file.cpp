/*
 * Finds the program file of this process and checks, without changing anything, whether it could
 * be replaced in place, giving the reason as text when not.
 */
#include "platform/executable_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quorvane::platform {

std::optional<std::filesystem::path> running_executable_path() {
  // An empty APPIMAGE counts as unset, so the lookup then goes on to /proc/self/exe.
  if (const char* image = std::getenv("APPIMAGE"); image != nullptr && *image != '\0') return image;
  std::error_code ec;
  auto resolved = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return resolved;
}

std::expected<void, std::string> check_replaceable_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec) return std::unexpected(file.string() + ": " + ec.message());
  if (!std::filesystem::is_regular_file(status)) return std::unexpected(file.string() + " is not a regular file");
  // A bare name such as "launcher" has no parent path, and its folder is then the working folder.
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return std::unexpected(folder.string() + ": " + std::error_code(errno, std::system_category()).message());
  }
  return {};
}

}  // namespace quorvane::platform
