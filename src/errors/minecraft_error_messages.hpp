/*
 * Declares the functions that turn a failed game-side step into a MinecraftErrorPayload, grouped
 * by stage from version checks to launch. The parameter types tell what is required: a plain path
 * or std::string has to be supplied, while an OptionalPath or OptionalText may be std::nullopt.
 * Where the system reported the failure, an overload or builder takes the std::error_code and
 * makes the details from it. The fields of an installer run are gathered in ForgeInstallerRun
 * before its builder is called. The result is a plain value for the caller to return or serialize.
 */
#pragma once
// One builder per failure wording of the game side. The caller picks the
// builder and supplies what it knows; the builder fixes the code, the French
// headline and which fields are filled. Fields not mentioned stay absent.
//
// Borrowed texts (std::string_view) are copied; owned texts (std::string) are
// taken over. A "_text" or "_owned" twin differs only in that respect.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "documents/json/error.hpp"
#include "errors/minecraft_error.hpp"

namespace quorvane::minecraft {

using OptionalPath = std::optional<std::filesystem::path>;
using OptionalText = std::optional<std::string>;

// ---- instance and versions -------------------------------------------------

MinecraftErrorPayload invalid_forge_version_error(std::string_view version);
// Both arguments describe the instance as found; the expected loader and version are fixed in the
// builder.
MinecraftErrorPayload unsupported_instance_error(std::string_view loader, std::string_view minecraft_version);
// The message becomes the whole headline, so pass a finished sentence.
MinecraftErrorPayload instance_state_invalid_error(std::string_view message, OptionalPath path, OptionalText details);
// The headline covers an unknown id and an invalid version alike; details can say which.
MinecraftErrorPayload version_resolution_error(std::string_view version_id, OptionalText details);
// For a version file that is not there; one that is there but cannot be parsed belongs to the next
// builder.
MinecraftErrorPayload version_json_missing_error(const std::filesystem::path& path, std::string details);
MinecraftErrorPayload version_json_invalid_error(const std::filesystem::path& path, const json::JsonError& error);
// The first argument completes a headline that ends in a full stop, so pass it without one: "id
// absent" gives "... sont invalides: id absent."
MinecraftErrorPayload official_version_metadata_error(std::string_view what, std::string details);

// ---- vanilla files -----------------------------------------------------------

MinecraftErrorPayload vanilla_dependency_resolution_error(std::string_view message, OptionalPath path,
                                                          OptionalText details);
// For details the caller only borrows; with a std::string at hand, the next builder saves the
// copy.
MinecraftErrorPayload vanilla_file_download_error_text(std::string_view kind_name, std::string_view url,
                                                       const std::filesystem::path& target, std::string_view details);
MinecraftErrorPayload vanilla_file_download_error(std::string_view kind_name, std::string_view url,
                                                  const std::filesystem::path& target, std::string details);
MinecraftErrorPayload vanilla_file_write_error(const std::filesystem::path& path, const std::error_code& error);
// The same with the system error already written as text.
MinecraftErrorPayload vanilla_file_write_error(const std::filesystem::path& path, std::string system_error);
MinecraftErrorPayload vanilla_file_replace_error_text(const std::filesystem::path& path, std::string_view details);
// Shares vanillaFileWriteFailed with the write errors, so code that tests for it catches both.
MinecraftErrorPayload vanilla_file_replace_error(const std::filesystem::path& path, std::string details);
// The kind is shown to the user in the headline; the path is not.
MinecraftErrorPayload vanilla_file_validation_error(const std::filesystem::path& path, std::string_view kind_name,
                                                    std::string details);

// ---- Java runtime --------------------------------------------------------------

MinecraftErrorPayload java_runtime_missing_error(const std::filesystem::path& runtime_dir,
                                                 const std::vector<std::filesystem::path>& searched);
// Sets no path, so put whatever identifies the failed request in details.
MinecraftErrorPayload java_runtime_api_error(std::string details);
// The destination is stored as the path even though the download failed, so the path may name a
// file that does not exist.
MinecraftErrorPayload java_runtime_download_error(std::string_view url, const std::filesystem::path& destination,
                                                  std::string details);
MinecraftErrorPayload java_runtime_write_error(const std::filesystem::path& path, const std::error_code& error);
// Takes finished text, unlike the write error, which converts a std::error_code itself.
MinecraftErrorPayload java_runtime_replace_error(const std::filesystem::path& path, std::string details);
// Another install (another launcher's, or another command of this one)
// still holds `lock_file` after the wait: nothing was written.
MinecraftErrorPayload java_runtime_install_busy_error(const std::filesystem::path& lock_file);
MinecraftErrorPayload java_runtime_checksum_error(const std::filesystem::path& destination, std::string details);
MinecraftErrorPayload java_runtime_extract_error(const std::filesystem::path& path, std::string details);
// Pass std::nullopt for an output that was not captured; an empty string is still written to the
// JSON.
MinecraftErrorPayload java_runtime_validation_error(std::string_view message, const std::filesystem::path& path,
                                                    OptionalText stdout_text, OptionalText stderr_text,
                                                    OptionalText details);

// ---- Forge installer -------------------------------------------------------------

// What an installer run knows when it fails.
struct ForgeInstallerRun {
  // Fills two payload fields, path and installerJarPath.
  std::filesystem::path installerJarPath;
  std::filesystem::path javaExecutablePath;
  std::filesystem::path targetDir;
  std::filesystem::path currentDir;
  // Serialized as a JSON array in this order, one element per argument.
  std::vector<std::string> command;
  // Absent means no exit status is known, which is not the same as a present 0.
  std::optional<std::int32_t> exitCode;
  OptionalText stdoutText;
  OptionalText stderrText;
  // Becomes the payload's details; the headline is passed separately as the builder's message.
  OptionalText details;
};

MinecraftErrorPayload forge_installer_download_error(std::string_view url, const std::filesystem::path& installer,
                                                     std::string details);
// Hands over to the overload below once the system error is text, so both give the same headline.
MinecraftErrorPayload forge_installer_write_error(const std::filesystem::path& path, const std::error_code& error);
MinecraftErrorPayload forge_installer_write_error(const std::filesystem::path& path, std::string details);
MinecraftErrorPayload forge_installer_replace_error(const std::filesystem::path& path, std::string details);
MinecraftErrorPayload forge_installer_checksum_error(const std::filesystem::path& installer, std::string details);
// The run is taken by value: pass it with std::move to spare a copy of its paths and outputs.
MinecraftErrorPayload forge_installer_execution_error(std::string_view message, ForgeInstallerRun run);
MinecraftErrorPayload forge_installer_execution_error_owned(std::string message, ForgeInstallerRun run);
// Takes the one path to report as missing; further ones fit only in details.
MinecraftErrorPayload forge_installation_verification_error(const std::filesystem::path& missing, std::string details);

// ---- modpack and personal content ----------------------------------------------

MinecraftErrorPayload modpack_manifest_download_error(std::string_view manifest_url, std::string details);
// For a manifest that cannot be read; one that reads but breaks a rule fits
// modpack_manifest_invalid_error, whose headline is free.
MinecraftErrorPayload modpack_manifest_parse_error(std::string_view manifest_url, std::string details);
MinecraftErrorPayload modpack_manifest_invalid_error(std::string_view message, OptionalText details);
MinecraftErrorPayload modpack_directory_scan_error(const std::filesystem::path& folder, std::string details);
MinecraftErrorPayload modpack_file_download_error(std::string_view url, const std::filesystem::path& target,
                                                  std::string details);
MinecraftErrorPayload modpack_file_write_error(const std::filesystem::path& path, const std::error_code& error);
MinecraftErrorPayload modpack_file_replace_error(const std::filesystem::path& path, std::string details);
MinecraftErrorPayload modpack_file_validation_error(const std::filesystem::path& path, std::string details);
// Path may be std::nullopt when no file can be named; the message is then all that identifies the
// problem.
MinecraftErrorPayload user_mods_invalid_file_error(OptionalPath path, std::string_view message, OptionalText details);
MinecraftErrorPayload user_mods_invalid_file_error_owned(OptionalPath path, std::string message,
                                                         OptionalText details);
MinecraftErrorPayload user_mods_file_write_error(const std::filesystem::path& path, const std::error_code& error);
// Message, path and details are all the caller's; the builder adds only the code.
MinecraftErrorPayload user_mods_sync_error(std::string_view message, OptionalPath path, OptionalText details);

// ---- launch ------------------------------------------------------------------------

MinecraftErrorPayload launch_configuration_missing_error(std::string_view message, OptionalPath path,
                                                         OptionalText details);
MinecraftErrorPayload launch_library_missing_error(const std::filesystem::path& library, std::string details);
MinecraftErrorPayload natives_extraction_error(const std::filesystem::path& path, std::string details);
// The name goes in bare, without the dollar sign and braces, which the headline adds itself.
MinecraftErrorPayload placeholder_resolution_error(std::string_view name, std::string_view source,
                                                   std::optional<std::string_view> extra);
// The command is stored whole in the payload and serialized with it, so every argument passed here
// shows up in the error's JSON.
MinecraftErrorPayload game_launch_error(std::string_view message, const std::filesystem::path& java_executable,
                                        const std::filesystem::path& working_dir, std::vector<std::string> command,
                                        OptionalText details);

}  // namespace quorvane::minecraft
