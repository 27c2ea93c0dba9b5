/*
 * Turns the group of a failed download into the error payload of the caller concerned, with one
 * function each for the Java runtime, the Forge installer and modpack files. The functions differ
 * in which groups they report apart and which they fold into a general error. Diagnostics are
 * moved into the payload, and the URL goes only into download errors.
 */
#include "download/download_failure.hpp"

#include "errors/minecraft_error_messages.hpp"

namespace quorvane::download {

namespace fs = std::filesystem;
using Group = DownloadFailureGroup;

minecraft::MinecraftErrorPayload java_runtime_download_failure_error(Group group, std::string_view url,
                                                          const fs::path& destination, std::string diagnostics) {
  switch (group) {
    case Group::localWrite:
      return minecraft::java_runtime_replace_error(destination, std::move(diagnostics));
    case Group::checksum:
      return minecraft::java_runtime_checksum_error(destination, std::move(diagnostics));
    // A failed content check is reported as a download error, URL included; only a checksum
    // mismatch has its own error here.
    case Group::transfer:
    case Group::contentCheck:
      break;
  }
  return minecraft::java_runtime_download_error(url, destination, std::move(diagnostics));
}

minecraft::MinecraftErrorPayload forge_installer_download_failure_error(Group group, std::string_view url,
                                                             const fs::path& installer, std::string diagnostics) {
  // A checksum mismatch is not told apart here and becomes a download error.
  if (group == Group::localWrite) return minecraft::forge_installer_replace_error(installer, std::move(diagnostics));
  return minecraft::forge_installer_download_error(url, installer, std::move(diagnostics));
}

minecraft::MinecraftErrorPayload modpack_file_download_failure_error(Group group, std::string_view url, const fs::path& target,
                                                          std::string diagnostics) {
  switch (group) {
    case Group::transfer:
      return minecraft::modpack_file_download_error(url, target, std::move(diagnostics));
    case Group::localWrite:
      return minecraft::modpack_file_replace_error(target, std::move(diagnostics));
    // Both kinds of failed check share the validation error, which names the target but not the
    // URL.
    case Group::contentCheck:
    case Group::checksum:
      break;
  }
  return minecraft::modpack_file_validation_error(target, std::move(diagnostics));
}

}  // namespace quorvane::download
