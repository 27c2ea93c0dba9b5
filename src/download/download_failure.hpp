#pragma once
// Which game-side error a failed verified download becomes, per downloading
// caller. The failure kinds group into: the transfer failed (network, HTTP
// status), the local write failed (file access, final replace), the content
// failed a check (Content-Length, expected size, ZIP signature), and the
// checksum did not match, which some callers report apart.

#include <filesystem>
#include <string>
#include <string_view>

#include "errors/minecraft_error.hpp"

namespace quorvane::download {

enum class DownloadFailureGroup { transfer, localWrite, contentCheck, checksum };

// Groups a download failure kind. Works with any enumeration that names the
// eight kinds Network, HttpStatus, Io, Replace, ContentLengthMismatch,
// SizeMismatch, ChecksumMismatch and ZipSignatureMissing.
template <class Kind>
constexpr DownloadFailureGroup download_failure_group(Kind kind) {
  switch (kind) {
    case Kind::Network:
    case Kind::HttpStatus:
      return DownloadFailureGroup::transfer;
    case Kind::Io:
    case Kind::Replace:
      return DownloadFailureGroup::localWrite;
    case Kind::ChecksumMismatch:
      return DownloadFailureGroup::checksum;
    case Kind::ContentLengthMismatch:
    case Kind::SizeMismatch:
    case Kind::ZipSignatureMissing:
      break;
  }
  return DownloadFailureGroup::contentCheck;
}

// The Java runtime package: download, replace or checksum error.
minecraft::MinecraftErrorPayload java_runtime_download_failure_error(DownloadFailureGroup group, std::string_view url,
                                                          const std::filesystem::path& destination,
                                                          std::string diagnostics);
// The Forge installer: download error except for the local write (replace error).
minecraft::MinecraftErrorPayload forge_installer_download_failure_error(DownloadFailureGroup group, std::string_view url,
                                                             const std::filesystem::path& installer,
                                                             std::string diagnostics);
// A modpack file: download, replace, or validation error for any failed check.
minecraft::MinecraftErrorPayload modpack_file_download_failure_error(DownloadFailureGroup group, std::string_view url,
                                                          const std::filesystem::path& target,
                                                          std::string diagnostics);

}  // namespace quorvane::download
