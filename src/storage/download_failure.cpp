/*
 * Picks the error payload for a failed download from its failure group and from what was being
 * fetched. The three functions share the groups but merge them differently, and the one returned
 * last covers the groups without a payload of their own.
 */
#include "storage/download_failure.hpp"

#include "storage/minecraft_error_messages.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;
using Group = DownloadFailureGroup;

MinecraftErrorPayload java_runtime_download_failure_error(Group group, std::string_view url,
                                                          const fs::path& destination, std::string diagnostics) {
  switch (group) {
    case Group::localWrite:
      return java_runtime_replace_error(destination, std::move(diagnostics));
    case Group::checksum:
      return java_runtime_checksum_error(destination, std::move(diagnostics));
    // Both groups leave the switch for the general download error, which also carries the URL.
    case Group::transfer:
    case Group::contentCheck:
      break;
  }
  return java_runtime_download_error(url, destination, std::move(diagnostics));
}

MinecraftErrorPayload forge_installer_download_failure_error(Group group, std::string_view url,
                                                             const fs::path& installer, std::string diagnostics) {
  // Only a failed local write is told apart; a checksum or content failure is reported as a
  // download error, like a broken transfer.
  if (group == Group::localWrite) return forge_installer_replace_error(installer, std::move(diagnostics));
  return forge_installer_download_error(url, installer, std::move(diagnostics));
}

MinecraftErrorPayload modpack_file_download_failure_error(Group group, std::string_view url, const fs::path& target,
                                                          std::string diagnostics) {
  switch (group) {
    case Group::transfer:
      return modpack_file_download_error(url, target, std::move(diagnostics));
    case Group::localWrite:
      return modpack_file_replace_error(target, std::move(diagnostics));
    // Here a wrong checksum and wrong content share the validation error, which names the target
    // but not the URL.
    case Group::contentCheck:
    case Group::checksum:
      break;
  }
  return modpack_file_validation_error(target, std::move(diagnostics));
}

}  // namespace quorvane::storage
