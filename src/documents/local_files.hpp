#pragma once
// The launcher's own files: config.json and instance.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "documents/json/record.hpp"

namespace quorvane::documents {

using json::field;
using json::Presence;
using json::Written;

// The nine data folders, stored in config.json as `paths`.
struct DirectoryLayout {
  std::filesystem::path root;
  std::filesystem::path accounts;
  std::filesystem::path instances;
  std::filesystem::path runtime;
  std::filesystem::path assets;
  std::filesystem::path libraries;
  std::filesystem::path versions;
  std::filesystem::path temp;
  std::filesystem::path logs;
  friend bool operator==(const DirectoryLayout&, const DirectoryLayout&) = default;
};

// config.json in the data root.
struct GlobalConfig {
  std::string launcherName;
  std::uint32_t configVersion = 0;
  std::string mainInstanceId;
  bool discordRichPresenceEnabled = true;
  DirectoryLayout paths;
  friend bool operator==(const GlobalConfig&, const GlobalConfig&) = default;
};

// The Forge installation recorded in instance.json after a verified install.
struct ForgeInstallationState {
  bool installed = false;
  std::optional<std::string> versionId;
  std::optional<std::filesystem::path> installerJarPath;
  std::optional<std::filesystem::path> javaExecutablePath;
  std::optional<std::filesystem::path> minecraftRoot;
  std::optional<std::filesystem::path> librariesDir;
  std::optional<std::filesystem::path> versionsDir;
  friend bool operator==(const ForgeInstallationState&, const ForgeInstallationState&) = default;
};

// instance.json of the main instance.
struct InstanceConfig {
  std::string id;
  std::string name;
  std::string minecraftVersion;
  std::string loader;
  std::string forgeVersion;
  std::filesystem::path localPath;
  std::filesystem::path gamePath;
  std::optional<std::string> lastUsedAt;
  std::optional<ForgeInstallationState> forgeInstallation;
  friend bool operator==(const InstanceConfig&, const InstanceConfig&) = default;
};

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct Record<documents::DirectoryLayout> {
  using T = documents::DirectoryLayout;
  static constexpr std::string_view name = "DirectoryLayout";
  static constexpr auto fields = std::tuple{
      field("root", &T::root),           field("accounts", &T::accounts),   field("instances", &T::instances),
      field("runtime", &T::runtime),     field("assets", &T::assets),       field("libraries", &T::libraries),
      field("versions", &T::versions),   field("temp", &T::temp),           field("logs", &T::logs),
  };
};

template <>
struct Record<documents::GlobalConfig> {
  using T = documents::GlobalConfig;
  static constexpr std::string_view name = "GlobalConfig";
  static constexpr auto fields = std::tuple{
      field("launcherName", &T::launcherName),
      field("configVersion", &T::configVersion),
      field("mainInstanceId", &T::mainInstanceId),
      field("discordRichPresenceEnabled", &T::discordRichPresenceEnabled, Presence::Default),
      field("paths", &T::paths),
  };
};

template <>
struct Record<documents::ForgeInstallationState> {
  using T = documents::ForgeInstallationState;
  static constexpr std::string_view name = "ForgeInstallationState";
  static constexpr auto fields = std::tuple{
      field("installed", &T::installed, Presence::Default),
      field("versionId", &T::versionId, Presence::Default, Written::OmitWhenAbsent),
      field("installerJarPath", &T::installerJarPath, Presence::Default, Written::OmitWhenAbsent),
      field("javaExecutablePath", &T::javaExecutablePath, Presence::Default, Written::OmitWhenAbsent),
      field("minecraftRoot", &T::minecraftRoot, Presence::Default, Written::OmitWhenAbsent),
      field("librariesDir", &T::librariesDir, Presence::Default, Written::OmitWhenAbsent),
      field("versionsDir", &T::versionsDir, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::InstanceConfig> {
  using T = documents::InstanceConfig;
  static constexpr std::string_view name = "InstanceConfig";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("minecraftVersion", &T::minecraftVersion),
      field("loader", &T::loader),
      field("forgeVersion", &T::forgeVersion, Presence::Default),
      field("localPath", &T::localPath),
      field("gamePath", &T::gamePath),
      field("lastUsedAt", &T::lastUsedAt, Presence::Default),
      field("forgeInstallation", &T::forgeInstallation, Presence::Default, Written::OmitWhenAbsent),
  };
};

}  // namespace quorvane::json
