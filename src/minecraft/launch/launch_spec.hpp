#pragma once
// Everything a launch needs, gathered and checked in one synchronous
// preparation: the player's session, the launcher's Java, the main instance's
// recorded Forge version and its version chain, the classpath and natives, and
// the final argument lists.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "documents/command_arguments.hpp"
#include "errors/minecraft_error.hpp"
#include "minecraft/instance/main_instance.hpp"
#include "services/services.hpp"

namespace quorvane::launch {

using documents::LaunchPreparationRequest;
using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

struct LaunchSpec {
  std::filesystem::path java_executable_path;
  std::string main_class;
  std::vector<std::string> jvm_args;   // the version JSONs' JVM arguments, then -Xmx when asked
  std::vector<std::string> game_args;
  std::vector<std::string> full_args;  // jvm_args, main_class, game_args: what follows the executable
  std::vector<std::filesystem::path> classpath_entries;
  std::string classpath;               // the entries joined with the host's separator
  std::filesystem::path working_directory;
  std::string version_id;
  std::string version_name;
  std::string version_type;
  std::filesystem::path game_directory;
  std::filesystem::path version_jar_path;
  std::vector<std::filesystem::path> version_json_paths;
  std::filesystem::path assets_root;
  std::string asset_index_name;
  std::filesystem::path libraries_directory;
  std::filesystem::path natives_directory;
  bool show_launch_console = false;
  // The data folder's temp folder, where the game's argument file is written.
  std::filesystem::path temp_directory;
  // The values no log line or displayed argument may show (the access token,
  // the user properties).
  std::vector<std::string> secrets;
};

// One preparation at a time empties and refills the natives folder: the launch
// holds this from its preparation until its game is recorded, so a readiness
// check never empties the folder under a game that is about to start.
class NativesFolderLock {
 public:
  NativesFolderLock();
  // Lets go before the end of the holder's scope (once the game is recorded).
  void release();

 private:
  std::unique_lock<std::mutex> lock_;
};

// Prepares the launch of the main instance (the Forge profile recorded in
// instance.json), stopping at the first failure. While a game runs, its
// natives folder is checked instead of being emptied and refilled.
MinecraftResult<LaunchSpec> prepare_launch_spec(const Services& services, LaunchPreparationRequest request,
                                                const minecraft::MainInstance& main, const NativesFolderLock& held);
// The same after opening the main instance (the readiness check).
MinecraftResult<LaunchSpec> prepare_launch_spec(const Services& services, LaunchPreparationRequest request,
                                                const NativesFolderLock& held);

// The readiness command: the launch's refusal of linked game and mod folders,
// then a whole preparation whose result is dropped.
MinecraftResult<void> validate_main_instance_launch_readiness(const Services& services,
                                                              LaunchPreparationRequest request);

}  // namespace quorvane::launch
