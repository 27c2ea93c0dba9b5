#pragma once
// Another launcher stopped while it holds the configuration files' lock (held
// in a debugger, suspended from its terminal): the test program started again
// takes ".config.lock" in the data folder under the application-data folder
// named by its first argument, tells the test "held", and waits until it is
// killed.

#include <unistd.h>

#include <string_view>

#include "storage/config_files.hpp"
#include "support/other_launcher_steps.hpp"

namespace quorvane::storage::testing {

inline constexpr std::string_view kConfigurationHeldLine = "held";

inline const quorvane::testing::OtherLauncherStep kHoldConfigurationFiles{
    "hold-configuration-files", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      const LauncherPaths paths = launcher_paths_under(arguments.at(0));
      auto held = ConfigurationFilesLock::acquire(paths, paths.configFile);
      if (!held) return false;
      quorvane::testing::tell_test(kConfigurationHeldLine);
      for (;;) ::pause();
    }};

}  // namespace quorvane::storage::testing
