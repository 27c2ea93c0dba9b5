#pragma once
// The bodies of the two runtime commands of the page.

#include "documents/command_replies.hpp"
#include "errors/minecraft_error.hpp"
#include "services/services.hpp"

namespace quorvane::runtime {

// Prepares the data folders, then answers what is installed.
minecraft::MinecraftResult<documents::LauncherJavaRuntimeState> get_launcher_java_runtime_state(
    const Services& services);

// Reports the preparing stage first (and leaves it so: the page moves the
// presence on), prepares the data folders, then installs.
minecraft::MinecraftResult<documents::JavaRuntimeInstallResult> install_launcher_java_runtime(
    const Services& services);

}  // namespace quorvane::runtime
