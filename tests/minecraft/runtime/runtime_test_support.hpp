#pragma once
// Fake Java executables, data folders and the machine's own OpenJDK 17 for
// the runtime suites.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "storage/layout.hpp"
#include "support/scratch.hpp"

namespace quorvane::runtime::testing {

namespace fs = std::filesystem;
using quorvane::testing::read_bytes;
using quorvane::testing::ScopedEnv;
using quorvane::testing::TempFolder;
using quorvane::testing::write_bytes;

// A shell script standing for a Java executable, with every parent folder.
inline void write_fake_java(const fs::path& path, std::string_view body) {
  fs::create_directories(path.parent_path());
  write_bytes(path, std::string("#!/bin/sh\n") + std::string(body) + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// What a Java of that version prints on standard error.
inline std::string java_version_script(std::string_view version) {
  return "echo 'openjdk version \"" + std::string(version) +
         "\" 2024-10-15' >&2\n"
         "echo 'OpenJDK Runtime Environment Temurin (build " +
         std::string(version) + ")' >&2";
}

// The data folders under a scratch application-data folder.
inline storage::LauncherPaths paths_under(const fs::path& app_data) { return storage::launcher_paths_under(app_data); }

// The machine's OpenJDK 17 home (scripts/setup.sh installs it), if any.
inline std::optional<fs::path> system_java17_home() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/jvm", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("java-17-openjdk-") && fs::is_regular_file(entry.path() / "bin" / "java")) return entry.path();
  }
  return std::nullopt;
}

// Runs `body` on a thread that has lost the right to read any folder whatever
// its mode (the suites run as root, who otherwise reads everything). Threads
// keep their own capabilities, so the rest of the process is untouched.
inline void run_without_read_override(const std::function<void()>& body) {
  std::thread worker([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capget, &header, data);
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    ::syscall(SYS_capset, &header, data);
    body();
  });
  worker.join();
}

}  // namespace quorvane::runtime::testing
