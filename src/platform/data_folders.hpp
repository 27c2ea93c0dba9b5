#pragma once
// Where the user's application data and temporary files live on this host.

#include <filesystem>
#include <optional>

namespace quorvane::platform {

// The per-user application-data folder: APPDATA when set (tests set it), else
// XDG_DATA_HOME, else $HOME/.local/share. None when nothing resolves.
std::optional<std::filesystem::path> application_data_dir();

// The temporary folder: TEMP, TMP, TMPDIR, else /tmp.
std::filesystem::path temp_dir();

}  // namespace quorvane::platform
