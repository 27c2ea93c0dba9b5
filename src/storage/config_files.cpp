#include "storage/config_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "documents/json/record.hpp"
#include "documents/json/text_reader.hpp"
#include "storage/atomic_write.hpp"
#include "storage/folders.hpp"
#include "storage/io_error.hpp"

namespace quorvane::storage {

namespace fs = std::filesystem;

namespace {

json::Writer::Style style_of(ConfigForm form) {
  return form == ConfigForm::File ? json::Writer::Style::Pretty : json::Writer::Style::Compact;
}


std::expected<std::string, std::error_code> read_utf8_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code error = last_os_error();
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!json::is_valid_utf8(text)) return std::unexpected(make_error_code(FileLayerError::invalidUtf8));
  return text;
}

template <class T>
StorageResult<T> read_record_file(const fs::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return std::unexpected(file_read_error(file, text.error()));
  auto record = json::read_json_record<T>(std::string_view(*text));
  if (!record) return std::unexpected(json_parse_error(file, record.error()));
  return std::move(*record);
}

template <class T>
StorageResult<void> write_record_file(const fs::path& file, const T& record) {
  auto text = json::write_json(record, json::Writer::Style::Pretty);
  if (!text) return std::unexpected(json_serialize_error(file, text.error()));
  if (auto written = write_file_atomically(file, *text); !written) {
    return std::unexpected(file_write_error(file, written.error()));
  }
  return {};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void normalise_global_config(GlobalConfig& config, const LauncherPaths& paths) {
  if (is_blank(config.launcherName)) config.launcherName = kDefaultLauncherName;
  if (config.configVersion == 0) config.configVersion = kDefaultConfigVersion;
  if (is_blank(config.mainInstanceId)) config.mainInstanceId = kMainInstanceId;
  config.paths = clone_directory_layout(paths);
}

void normalise_instance_config(InstanceConfig& instance, const LauncherPaths& paths) {
  instance.id = kMainInstanceId;
  instance.minecraftVersion = kMinecraftVersion;
  instance.loader = kLoader;
  if (is_blank(instance.name)) instance.name = kDefaultInstanceName;
  if (is_blank(instance.forgeVersion)) instance.forgeVersion = kDefaultForgeVersion;
  instance.localPath = paths.mainInstanceDir;
  instance.gamePath = paths.gameDir;
}

StorageResult<void> create_instance_folders(const LauncherPaths& paths) {
  for (const fs::path* folder : {&paths.mainInstanceDir, &paths.gameDir, &paths.modsDir, &paths.userModsDir,
                                 &paths.gameConfigDir, &paths.resourcePacksDir, &paths.shaderPacksDir,
                                 &paths.savesDir, &paths.gameLogsDir}) {
    if (auto made = create_folder_chain(*folder); !made) {
      return std::unexpected(directory_creation_error(*folder, made.error()));
    }
  }
  return {};
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock_configuration_files() {
  static std::recursive_mutex mutex;
  return std::unique_lock(mutex);
}

json::Result<std::string> serialize_global_config(const GlobalConfig& config, ConfigForm form) {
  return json::write_json(config, style_of(form));
}

json::Result<std::string> serialize_directory_layout(const documents::DirectoryLayout& layout, ConfigForm form) {
  return json::write_json(layout, style_of(form));
}

json::Result<std::string> serialize_instance_config(const InstanceConfig& instance, ConfigForm form) {
  return json::write_json(instance, style_of(form));
}

bool is_blank(std::string_view text) {
  // Decodes UTF-8 (texts here come from the JSON reader, so well formed); any
  // byte that is not part of a white-space character makes the text non-blank.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t length = 1;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size()) {
      c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((b0 & 0xF0) == 0xE0 && i + 2 < text.size()) {
      c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      length = 3;
    } else {
      return false;  // four-byte characters hold no white space
    }
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

GlobalConfig default_global_config(const LauncherPaths& paths) {
  GlobalConfig config;
  config.launcherName = kDefaultLauncherName;
  config.configVersion = kDefaultConfigVersion;
  config.mainInstanceId = kMainInstanceId;
  config.discordRichPresenceEnabled = true;
  config.paths = clone_directory_layout(paths);
  return config;
}

InstanceConfig default_instance_config(const LauncherPaths& paths) {
  InstanceConfig instance;
  instance.id = kMainInstanceId;
  instance.name = kDefaultInstanceName;
  instance.minecraftVersion = kMinecraftVersion;
  instance.loader = kLoader;
  instance.forgeVersion = kDefaultForgeVersion;
  instance.localPath = paths.mainInstanceDir;
  instance.gamePath = paths.gameDir;
  return instance;
}

StorageResult<InstanceConfig> read_instance_config(const fs::path& file) { return read_record_file<InstanceConfig>(file); }

StorageResult<GlobalConfig> read_global_config(const fs::path& file) { return read_record_file<GlobalConfig>(file); }

StorageResult<void> write_instance_config(const fs::path& file, const InstanceConfig& instance) {
  const auto lock = lock_configuration_files();
  return write_record_file(file, instance);
}

StorageResult<void> write_global_config(const fs::path& file, const GlobalConfig& config) {
  const auto lock = lock_configuration_files();
  return write_record_file(file, config);
}

StorageResult<GlobalConfig> load_or_create_global_config(const LauncherPaths& paths) {
  const auto lock = lock_configuration_files();
  if (!path_exists(paths.configFile)) {
    GlobalConfig defaults = default_global_config(paths);
    if (auto written = write_global_config(paths.configFile, defaults); !written) {
      return std::unexpected(std::move(written.error()));
    }
    return defaults;
  }
  auto config = read_global_config(paths.configFile);
  if (!config) return config;
  normalise_global_config(*config, paths);
  if (auto written = write_global_config(paths.configFile, *config); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return config;
}

StorageResult<InstanceConfig> load_or_create_main_instance(const LauncherPaths& paths) {
  if (auto made = create_instance_folders(paths); !made) return std::unexpected(std::move(made.error()));
  const auto lock = lock_configuration_files();
  if (!path_exists(paths.mainInstanceConfigFile)) {
    InstanceConfig defaults = default_instance_config(paths);
    if (auto written = write_instance_config(paths.mainInstanceConfigFile, defaults); !written) {
      return std::unexpected(std::move(written.error()));
    }
    return defaults;
  }
  auto instance = read_instance_config(paths.mainInstanceConfigFile);
  if (!instance) return instance;
  normalise_instance_config(*instance, paths);
  if (auto written = write_instance_config(paths.mainInstanceConfigFile, *instance); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return instance;
}

}  // namespace quorvane::storage
